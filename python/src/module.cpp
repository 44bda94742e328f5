// The extension parafold._parafold; the package parafold (__init__.py) puts it before its users.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "parafold/parafold.h"
#include "restorer.h"

namespace py = pybind11;
using parafold::RestoreStats;
using parafold::python::PythonOptions;
using parafold::python::PythonRestorer;

namespace {

// Always shows mode and line_ends, and shows language and threads only when they differ from the
// defaults. For example, join, lf, no language and 2 threads give parafold.Restorer(mode='join',
// line_ends='lf', threads=2).
std::string Repr(const PythonOptions& options) {
  std::string repr =
      "parafold.Restorer(mode='" + options.mode + "', line_ends='" + options.lineEnds + "'";
  if (options.language) repr += ", language='" + *options.language + "'";
  if (options.threads != 1) repr += ", threads=" + std::to_string(options.threads);
  return repr + ")";
}

PythonOptions MakeOptions(std::string mode, std::string lineEnds,
                          std::optional<std::string> language, int threads) {
  // An empty language becomes None, so language='' and language=None build the same Restorer and
  // both report None. The strings are otherwise passed through unchecked; the PythonRestorer
  // constructor validates them.
  if (language && language->empty()) language.reset();
  return {std::move(mode), std::move(lineEnds), std::move(language), threads};
}

}  // namespace

PYBIND11_MODULE(_parafold, m) {
  m.doc() = "Parafold's converter; use it through the package parafold.";
  // Read from the same constant that parafold_version and Version return.
  m.attr("__version__") = parafold::Version();

  // The fields are read-only copies of RestoreStats. stats on a Restorer returns a new value each
  // time, so a Stats object keeps the numbers of the document it was taken after.
  py::class_<RestoreStats>(m, "Stats", "What the last document restored gave.")
      .def_readonly("joins", &RestoreStats::joins, "Line ends taken out (joined, or a space).")
      .def_readonly("hyphens_dropped", &RestoreStats::hyphensDropped,
                    "Paragraphs: hyphens at a line end dropped at a join.")
      .def_readonly("hyphens_kept", &RestoreStats::hyphensKept,
                    "Paragraphs: hyphens at a line end kept at a join.")
      .def_property_readonly(
          "language",
          [](const RestoreStats& stats) -> std::optional<std::string> {
            // The core reports no language as an empty string; here it becomes None, and the repr
            // below shows it the same way.
            if (stats.language.empty()) return std::nullopt;
            return stats.language;
          },
          "Paragraphs: the spelling dictionary's language, given or guessed; None if none.")
      .def_readonly("dictionary_loaded", &RestoreStats::dictionaryLoaded,
                    "Paragraphs: whether a spelling dictionary was consulted.")
      .def("__repr__", [](const RestoreStats& stats) {
        // Builds a repr whose fields follow the Stats attribute names, with Python's True, False
        // and None spellings.
        return "parafold.Stats(joins=" + std::to_string(stats.joins) +
               ", hyphens_dropped=" + std::to_string(stats.hyphensDropped) +
               ", hyphens_kept=" + std::to_string(stats.hyphensKept) +
               ", language=" + (stats.language.empty() ? "None" : "'" + stats.language + "'") +
               ", dictionary_loaded=" + (stats.dictionaryLoaded ? "True" : "False") + ")";
      });

  // __call__ is bound to Restore, which takes a py::handle, so the choice between str and bytes
  // happens in Restore and not in pybind11's overload matching.
  py::class_<PythonRestorer>(m, "Restorer", R"(A reusable converter.

Restorer(*, mode="paragraphs", line_ends="lf", language=None, threads=1)

mode: "join" joins every line that starts with a-z onto the line before, with
nothing between them; "space" puts a space at each join (parafold-cli -s);
"paragraphs" restores paragraphs (parafold-cli -p).
line_ends: "lf", or "crlf" as parafold-cli writes them.
language: the spelling dictionary for words split at a line end ("en",
"de_DE"); None to guess it from each document.
threads: 2 lets a large document take a second thread.

It keeps its buffers and spelling dictionaries from one document to the next,
and a document gives the same result from a used Restorer as from a new one.
It converts with the GIL released; calls from several threads take turns, so
give each thread its own Restorer to convert side by side. Pickled, it keeps
its options only.)")
      .def(py::init([](std::string mode, std::string lineEnds, std::optional<std::string> language,
                       int threads) {
             // pybind11 raises the std::invalid_argument thrown by the PythonRestorer constructor
             // as ValueError, so a bad keyword fails at construction time, before any document is
             // given.
             return std::make_unique<PythonRestorer>(
                 MakeOptions(std::move(mode), std::move(lineEnds), std::move(language), threads));
           }),
           py::kw_only(), py::arg("mode") = "paragraphs", py::arg("line_ends") = "lf",
           py::arg("language") = py::none(), py::arg("threads") = 1)
      .def("__call__", &PythonRestorer::Restore, py::arg("text"),
           "Restores a whole document: str gives str, bytes give bytes (their encoding, UTF-8,\n"
           "8-bit or UTF-16 after a byte order mark, is read from their start and kept).")
      .def("restore_file", &PythonRestorer::RestoreFile, py::arg("path"),
           "Writes the restored text of the file at `path` into a new file beside it, as\n"
           "parafold-cli does (paper.txt gives paper_lines_removed.txt), and returns its path.\n"
           "The source is never changed, and a failure leaves no output behind: it raises\n"
           "OSError with the file name and the reason.")
      .def("restore_stream", &PythonRestorer::RestoreStream, py::arg("source"), py::arg("sink"),
           "Reads the binary file object `source` (read(size)) to its end and writes the\n"
           "restored text to `sink` (write(bytes)), in bounded memory.")
      .def_property_readonly("stats", &PythonRestorer::stats,
                             "Stats of the last document given to the Restorer or restore_stream.")
      .def_property_readonly("mode", [](PythonRestorer& r) { return r.options().mode; })
      .def_property_readonly("line_ends", [](PythonRestorer& r) { return r.options().lineEnds; })
      .def_property_readonly("language", [](PythonRestorer& r) { return r.options().language; })
      .def_property_readonly("threads", [](PythonRestorer& r) { return r.options().threads; })
      .def("__repr__", [](PythonRestorer& r) { return Repr(r.options()); })
      // Pickled as a call of parafold._restorer with its options, which any pickle protocol
      // can carry (a function of the extension cannot be pickled by name).
      .def("__reduce__", [](PythonRestorer& r) {
        // Unpickling calls parafold._restorer with the four options as positional arguments. A
        // language of None stays None, and an empty one has already become None. Stats and open
        // dictionaries are not carried over, so the new Restorer starts fresh.
        const PythonOptions& options = r.options();
        return py::make_tuple(
            py::module_::import("parafold").attr("_restorer"),
            py::make_tuple(options.mode, options.lineEnds, options.language, options.threads));
      });
}
