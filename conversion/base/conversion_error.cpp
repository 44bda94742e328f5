/*
 * Builds the text of ConversionError and its refusal subclasses, and reads the thread's last
 * system error. The general constructor composes its message from operation, path and code; each
 * refusal passes a Refusal, which becomes an error_code through make_error_code, with a fuller
 * message of its own.
 */
#include "conversion/base/conversion_error.h"

#include <cerrno>

#include "conversion/base/quoted_path.h"
#include "conversion/base/refusal.h"

#ifdef _WIN32
#include <windows.h>

#include "conversion/base/windows_error.h"
#endif

namespace parafold {

namespace {

// kVerbs is indexed by the Operation's value, so it needs one verb per enumerator, in the enum's
// order. For kOpen, paper.txt and ENOENT this gives: Cannot open 'paper.txt' for reading: No such
// file or directory.
std::string Compose(Operation operation, const std::filesystem::path& path, std::error_code code) {
  static constexpr const char* kVerbs[] = {"open", "create", "read", "write", "replace", "convert"};
  std::string message = "Cannot ";
  message += kVerbs[static_cast<int>(operation)];
  message += ' ';
  message += QuotedPath(path);
  if (operation == Operation::kOpen) message += " for reading";
  message += ": ";
  message += code.message();
  return message;
}

}  // namespace

// The base class is initialized first, so Compose reads `path` before it is moved into path_.
ConversionError::ConversionError(Operation operation, std::filesystem::path path,
                                 std::error_code code)
    : std::runtime_error(Compose(operation, path, code)),
      operation_(operation),
      path_(std::move(path)),
      code_(code) {}

ConversionError::ConversionError(Operation operation, std::filesystem::path path,
                                 std::error_code code, const std::string& message)
    : std::runtime_error(message), operation_(operation), path_(std::move(path)), code_(code) {}

// The protected constructor sets no operation or path, so operation() stays kOpen and path() is
// empty.
NoFileChosenError::NoFileChosenError()
    : ConversionError("No file was chosen.", Refusal::kNoFileChosen) {}

OutputWrittenInThisRunError::OutputWrittenInThisRunError(std::filesystem::path source,
                                                         const std::filesystem::path& output,
                                                         const std::filesystem::path& earlier)
    : ConversionError(Operation::kConvert, source, Refusal::kOutputWrittenInThisRun,
                      "Cannot convert " + QuotedPath(source) + ": its output " +
                          QuotedPath(output) + " was written from " + QuotedPath(earlier) +
                          " in this run") {}

InputIsOutputError::InputIsOutputError(std::filesystem::path source)
    : ConversionError(Operation::kConvert, source, Refusal::kInputIsOutput,
                      QuotedPath(source) + ": input file is output file") {}

// errno and GetLastError are read as they stand, so this must run right after the failing call,
// before another call overwrites them.
std::error_code LastSystemError() noexcept {
#ifdef _WIN32
  return {static_cast<int>(::GetLastError()), WindowsCategory()};
#else
  return {errno, std::generic_category()};
#endif
}

}  // namespace parafold
