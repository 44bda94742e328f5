/*
 * Backs parafold.Restorer. It turns the Python option strings into RestorerOptions and accepts a
 * str, any buffer, a file path, or a pair of file objects. Each conversion runs inside a Busy
 * guard that lets the GIL go and then takes the object's mutex. Text and streams go through the
 * wrapped parafold::Restorer; files go through a ConversionBatch built for each call over the
 * shared fileDictionaries_ shelf. fileStats_ records which kind ran last: Restore and
 * RestoreStream reset it, RestoreFile sets it, and stats() returns it when set and otherwise the
 * Restorer's own stats.
 */
#include "restorer.h"

#include <array>
#include <filesystem>
#include <stdexcept>

#include "conversion/base/refusal.h"
#include "conversion/conversion_batch.h"
#include "conversion/text/spelling.h"
#include "conversion/text/spelling_shelf.h"
#include "library/options.h"
#include "os_error.h"
#include "python_streams.h"

namespace py = pybind11;

namespace parafold::python {

namespace {

// Each check throws std::invalid_argument, which reaches Python as ValueError. threads is checked
// while still an int, so -1 is refused rather than wrapping to a huge unsigned count.
RestorerOptions ToRestorerOptions(const PythonOptions& options) {
  RestorerOptions restorer;
  if (options.mode == "join") {
    restorer.mode = Mode::kJoin;
  } else if (options.mode == "space") {
    restorer.mode = Mode::kSpace;
  } else if (options.mode == "paragraphs") {
    restorer.mode = Mode::kParagraphs;
  } else {
    throw std::invalid_argument("mode must be 'join', 'space' or 'paragraphs', not '" +
                                options.mode + "'");
  }
  if (options.lineEnds == "lf") {
    restorer.lineEnds = LineEnds::kLf;
  } else if (options.lineEnds == "crlf") {
    restorer.lineEnds = LineEnds::kCrLf;
  } else {
    throw std::invalid_argument("line_ends must be 'lf' or 'crlf', not '" + options.lineEnds + "'");
  }
  if (options.threads < 1) {
    throw std::invalid_argument("threads must be 1 or more, not " +
                                std::to_string(options.threads));
  }
  restorer.threads = static_cast<unsigned>(options.threads);
  restorer.language = options.language.value_or("");
  return restorer;
}

// The owner of a Py_buffer for the length of a call.
class BufferView {
 public:
  explicit BufferView(py::handle object) {
    // PyBUF_SIMPLE asks for plain contiguous bytes. The Python error from a failed request is
    // cleared and replaced by a TypeError that names the type.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw py::type_error("restore takes str or bytes (or another bytes-like object), not " +
                           std::string(py::str(py::type::of(object).attr("__name__"))));
    }
  }
  // The buffer stays held until this destructor runs, so bytes() remains valid for the whole
  // conversion.
  ~BufferView() { PyBuffer_Release(&view_); }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;

  std::string_view bytes() const {
    return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// owner_ holds the id of the thread inside a Busy. If it is this thread, the call came from this
// Restorer's own read() or write(). Taking the mutex again would then never return, because
// std::mutex is not recursive.
std::thread::id CheckNotCalledFromItsOwnCall(const std::atomic<std::thread::id>& owner) {
  if (owner.load() == std::this_thread::get_id()) {
    throw std::runtime_error(
        "this Restorer is converting already: a file object's read() or write() called it "
        "again");
  }
  return std::this_thread::get_id();
}

}  // namespace

// The comma operator runs the check before restorer_ is bound. The members are then built in
// declaration order: release_ lets the GIL go, then lock_ waits for the mutex. owner_ is set only
// once the lock is held.
PythonRestorer::Busy::Busy(PythonRestorer& restorer)
    : restorer_((CheckNotCalledFromItsOwnCall(restorer.owner_), restorer)), lock_(restorer.mutex_) {
  restorer_.owner_ = std::this_thread::get_id();
}

// owner_ is cleared in the body, before the members are destroyed in reverse order: lock_ releases
// the mutex first, then release_ takes the GIL back.
PythonRestorer::Busy::~Busy() { restorer_.owner_ = std::thread::id(); }

// restorer_ is built from options_ after options_ has been moved in, which relies on the members'
// declaration order.
PythonRestorer::PythonRestorer(PythonOptions options)
    : options_(std::move(options)),
      restorer_(ToRestorerOptions(options_)),
      fileDictionaries_(std::make_unique<DictionaryShelf>([this](std::string_view language) {
        std::unique_ptr<Dictionary> dictionary = OpenDictionary(language);
        fileDictionaryLoaded_ = fileDictionaryLoaded_ || dictionary != nullptr;
        return dictionary;
      })) {}

PythonRestorer::~PythonRestorer() = default;

py::object PythonRestorer::Restore(py::handle text) {
  if (PyUnicode_Check(text.ptr())) {
    Py_ssize_t size = 0;
    // Kept by the str itself; ASCII text is UTF-8 already and is not copied.
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) throw py::error_already_set();
    std::string restored;
    {
      Busy busy(*this);
      // Reset so that stats() falls back to restorer_.stats() for this document.
      fileStats_.reset();
      restored = restorer_.Restore({utf8, static_cast<std::size_t>(size)});
    }
    // Decoded after Busy has ended, so with the GIL held again. Strict decoding raises if the
    // output is not valid UTF-8.
    PyObject* result =
        PyUnicode_DecodeUTF8(restored.data(), static_cast<Py_ssize_t>(restored.size()), "strict");
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
  }
  // Requested before Busy, while the GIL is still held, and kept until the method returns.
  BufferView view(text);
  std::string restored;
  {
    Busy busy(*this);
    fileStats_.reset();
    restored = restorer_.Restore(view.bytes());
  }
  return py::bytes(restored);
}

py::object PythonRestorer::RestoreFile(py::handle path) {
  // A bytes path gives a bytes output path and bytes filenames in OSError.
  bool bytesPath = PyBytes_Check(path.ptr());
  // The batch takes a list of sources, so the one path goes into a one-element array and
  // Convert(0) converts it.
  std::array<std::filesystem::path, 1> sources{PathFromPython(path)};
  ConversionResult result;
  {
    Busy busy(*this);
    // The same run as parafold-cli's for one FILE: what it refuses, and the output written
    // whole beside the source or not at all.
    ConversionBatch batch(sources, JoinOptionsOf(restorer_.options()), {}, fileDictionaries_.get());
    // Reset before the conversion so the flag covers only this file.
    fileDictionaryLoaded_ = false;
    result = batch.Convert(0);
    fileStats_ = RestoreStats{};  // a file that failed gave no text
    if (!result.failure) {
      fileStats_ = RestoreStats{.joins = result.stats.joins,
                                .hyphensDropped = result.stats.hyphensDropped,
                                .hyphensKept = result.stats.hyphensKept,
                                .language = result.stats.language,
                                .dictionaryLoaded = fileDictionaryLoaded_};
    }
  }
  if (result.failure) {
    // An empty path names no file, as the system and parafold-cli say it.
    if (result.failure->code() == Refusal::kNoFileChosen) {
      ThrowOsError(ConversionError(Operation::kOpen, sources[0],
                                   std::make_error_code(std::errc::no_such_file_or_directory)),
                   bytesPath);
    }
    // ThrowOsError never returns, so the return below runs only on success.
    ThrowOsError(*result.failure, bytesPath);
  }
  return PathToPython(result.output, bytesPath);
}

void PythonRestorer::RestoreStream(py::handle source, py::handle sink) {
  // Both are made before Busy, while the GIL is held, because they look up Python methods. Busy is
  // destroyed first, and their destructors then take the GIL themselves.
  PythonSource reader(source);
  PythonSink writer(sink);
  Busy busy(*this);
  fileStats_.reset();
  restorer_.Restore(reader, writer);
}

RestoreStats PythonRestorer::stats() {
  // Takes Busy so that it waits for a running conversion instead of reading stats that are being
  // written, and returns a copy.
  Busy busy(*this);
  return fileStats_ ? *fileStats_ : restorer_.stats();
}

}  // namespace parafold::python
