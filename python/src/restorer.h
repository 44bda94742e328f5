#pragma once

// parafold.Restorer: one parafold::Restorer and the options it was made from, as Python sees
// them. Every conversion runs with the GIL let go, so that threads convert side by side.

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "parafold/parafold.h"

namespace parafold {
class DictionaryShelf;
}

namespace parafold::python {

// The keywords of parafold.Restorer and parafold.restore, as given.
struct PythonOptions {
  std::string mode = "paragraphs";
  std::string lineEnds = "lf";
  std::optional<std::string> language{};
  int threads = 1;
};

class PythonRestorer {
 public:
  // Throws ValueError (std::invalid_argument) for options that are not valid.
  explicit PythonRestorer(PythonOptions options);
  ~PythonRestorer();

  // str gives str (UTF-8 in and out); bytes or another buffer gives bytes, whose encoding is
  // read from their start as parafold-cli reads a file.
  pybind11::object Restore(pybind11::handle text);
  // Converts the file at `path` into a new file beside it, as parafold-cli does, and returns
  // the output's path (bytes for a bytes path). Raises OSError on failure.
  pybind11::object RestoreFile(pybind11::handle path);
  // Reads `source` (read(size)) to its end and writes the result to `sink` (write(bytes)).
  void RestoreStream(pybind11::handle source, pybind11::handle sink);

  RestoreStats stats();
  const PythonOptions& options() const noexcept { return options_; }

 private:
  // Holds the Restorer for one call: lets the GIL go first and then waits for the Restorer, so
  // that a thread waiting for it never holds the GIL that the thread converting may need to
  // call a file object. Calling the Restorer again from its own file object's read() or
  // write() raises RuntimeError rather than waiting for ever.
  class Busy {
   public:
    explicit Busy(PythonRestorer& restorer);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    PythonRestorer& restorer_;
    pybind11::gil_scoped_release release_;
    std::unique_lock<std::mutex> lock_;
  };

  PythonOptions options_;
  Restorer restorer_;
  // Files are converted by the core's own batch, as parafold-cli converts them: its dictionaries
  // stay open here from one file to the next, and its statistics are the last document's when
  // the last document was a file.
  std::unique_ptr<DictionaryShelf> fileDictionaries_;
  bool fileDictionaryLoaded_ = false;
  std::optional<RestoreStats> fileStats_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace parafold::python
