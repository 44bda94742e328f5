#pragma once

#include <pybind11/pybind11.h>

#include "conversion/base/conversion_error.h"

namespace parafold::python {

// Raises `error` as Python's OSError: for a system error OSError(errno, strerror, filename),
// which Python turns into FileNotFoundError, PermissionError and so on; for a reason of
// Parafold's own (a source that changed while it was read) parafold.RefusedError, an OSError
// whose errno is None. Either way the filename is the file's path as given (str, or bytes
// where it was given as bytes) and a note holds Parafold's whole message:
//   Cannot open 'paper.txt' for reading: No such file or directory
[[noreturn]] void ThrowOsError(const ConversionError& error, bool bytesPath);

// A path from Python (str, bytes or os.PathLike) as the system takes it, and back.
std::filesystem::path PathFromPython(pybind11::handle path);
pybind11::object PathToPython(const std::filesystem::path& path, bool asBytes);

}  // namespace parafold::python
