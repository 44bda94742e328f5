#pragma once

// The streaming call's two ends over Python's binary file objects: anything with read(size)
// (a file opened "rb", io.BytesIO, gzip.open, a socket's makefile) and anything with write(b).
// The conversion runs without the GIL; each read or write takes it for the call alone, from
// whichever thread the pass calls it on. An exception raised by the object reaches the caller
// of the conversion as it was raised.

#include <pybind11/pybind11.h>

#include "parafold/byte_stream.h"

namespace parafold::python {

class PythonSource final : public ByteSource {
 public:
  explicit PythonSource(pybind11::handle file);
  ~PythonSource() override;
  std::size_t ReadSome(std::span<char> buffer) override;

 private:
  pybind11::object read_;
};

class PythonSink final : public ByteSink {
 public:
  explicit PythonSink(pybind11::handle file);
  ~PythonSink() override;
  void WriteAll(std::span<const char> bytes) override;

 private:
  pybind11::object write_;
};

}  // namespace parafold::python
