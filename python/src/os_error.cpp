#include "os_error.h"

#include <system_error>

namespace py = pybind11;

namespace parafold::python {

std::filesystem::path PathFromPython(py::handle path) {
  // os.fsencode takes str, bytes and os.PathLike, with the file system's encoding and error
  // handler, so that a name that is not UTF-8 comes back as the same bytes.
  py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
  return std::filesystem::path(std::string(encoded));
}

py::object PathToPython(const std::filesystem::path& path, bool asBytes) {
  py::bytes encoded(path.native());
  if (asBytes) return encoded;
  return py::module_::import("os").attr("fsdecode")(encoded);
}

void ThrowOsError(const ConversionError& error, bool bytesPath) {
  py::object filename = PathToPython(error.path(), bytesPath);
  std::error_code code = error.code();
  py::object exception;
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    exception = py::reinterpret_steal<py::object>(PyObject_CallFunction(
        PyExc_OSError, "isO", code.value(), code.message().c_str(), filename.ptr()));
  } else {
    py::object refused = py::module_::import("parafold").attr("RefusedError");
    exception = refused(py::none(), code.message(), filename);
  }
  if (!exception) throw py::error_already_set();
  // Python 3.11 and later show notes under the exception.
  if (py::hasattr(exception, "add_note")) exception.attr("add_note")(error.what());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace parafold::python
