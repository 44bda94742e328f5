#include "python_streams.h"

#include <cstring>

namespace py = pybind11;

namespace parafold::python {

namespace {

// The bound method `name` of `file`, or a TypeError that says what the call takes.
py::object Method(py::handle file, const char* name, const char* what) {
  if (!py::hasattr(file, name)) {
    throw py::type_error(std::string("restore_stream needs ") + what + " with a " + name +
                         "() method, not " +
                         std::string(py::str(py::type::of(file).attr("__name__"))));
  }
  return file.attr(name);
}

}  // namespace

PythonSource::PythonSource(py::handle file)
    : read_(Method(file, "read", "a binary file object to read from")) {}

// The references are let go with the GIL held, whatever thread ends the stream's life.
PythonSource::~PythonSource() {
  py::gil_scoped_acquire gil;
  read_ = py::object();
}

std::size_t PythonSource::ReadSome(std::span<char> buffer) {
  py::gil_scoped_acquire gil;
  // A copy of what read() returns rather than readinto() on a view of the buffer: a file object
  // may keep what it is given, and the buffer is reused.
  py::object data = read_(buffer.size());
  if (data.is_none()) {
    throw py::value_error(
        "restore_stream: read() returned None (a non-blocking file with no data yet)");
  }
  if (!PyBytes_Check(data.ptr()) && !PyByteArray_Check(data.ptr())) {
    throw py::type_error("restore_stream: read() must return bytes, not " +
                         std::string(py::str(py::type::of(data).attr("__name__"))));
  }
  py::buffer_info bytes = py::buffer(data).request();
  auto size = static_cast<std::size_t>(bytes.size);
  if (size > buffer.size()) {
    throw py::value_error("restore_stream: read() returned more bytes than were asked for");
  }
  if (size > 0) std::memcpy(buffer.data(), bytes.ptr, size);
  return size;
}

PythonSink::PythonSink(py::handle file)
    : write_(Method(file, "write", "a binary file object to write to")) {}

PythonSink::~PythonSink() {
  py::gil_scoped_acquire gil;
  write_ = py::object();
}

void PythonSink::WriteAll(std::span<const char> bytes) {
  py::gil_scoped_acquire gil;
  // Bytes of their own, for the same reason as above. As shutil.copyfileobj does, a write()
  // that returns no count took everything; a raw file's count may be short of it.
  std::size_t written = 0;
  while (written < bytes.size()) {
    std::size_t left = bytes.size() - written;
    py::object count = write_(py::bytes(bytes.data() + written, left));
    if (count.is_none()) return;
    auto taken = count.cast<long long>();
    if (taken <= 0 || static_cast<unsigned long long>(taken) > left) {
      throw py::value_error("restore_stream: write() returned " + std::to_string(taken) + " for " +
                            std::to_string(left) + " bytes");
    }
    written += static_cast<std::size_t>(taken);
  }
}

}  // namespace parafold::python
