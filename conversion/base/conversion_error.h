#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace parafold {

// What was being done to a file when a conversion stopped.
enum class Operation { kOpen, kCreate, kRead, kWrite, kReplace, kConvert };

// Why a conversion stopped: the operation, the file (by the path the user knows it by) and the
// reason, as a code of the system (errno, or a Windows error) or one of Parafold's refusals.
// what() is the whole message, ready to be shown as it is:
//   Cannot open 'paper.txt' for reading: No such file or directory
class ConversionError : public std::runtime_error {
 public:
  ConversionError(Operation operation, std::filesystem::path path, std::error_code code);

  Operation operation() const noexcept { return operation_; }
  const std::filesystem::path& path() const noexcept { return path_; }
  std::error_code code() const noexcept { return code_; }

 protected:
  ConversionError(const std::string& message, std::error_code code)
      : std::runtime_error(message), code_(code) {}
  // A refusal whose message says more than its code's text.
  ConversionError(Operation operation, std::filesystem::path path, std::error_code code,
                  const std::string& message);

 private:
  Operation operation_ = Operation::kOpen;
  std::filesystem::path path_;
  std::error_code code_;
};

// The empty source path: nothing was chosen, so no file is touched.
class NoFileChosenError : public ConversionError {
 public:
  NoFileChosenError();
};

// A later source whose output was written from an earlier one in the same run (paper.txt and
// paper.csv): converting it would replace that result, so it is refused.
//   Cannot convert 'paper.csv': its output 'paper_lines_removed.txt' was written from
//   'paper.txt' in this run
class OutputWrittenInThisRunError : public ConversionError {
 public:
  OutputWrittenInThisRunError(std::filesystem::path source, const std::filesystem::path& output,
                              const std::filesystem::path& earlier);
};

// A source that is the very file the run's own output stream writes to (`parafold-cli f.txt >>
// f.txt`): the stream would write into the text being read, so it is refused, as cat says it:
//   'f.txt': input file is output file
class InputIsOutputError : public ConversionError {
 public:
  explicit InputIsOutputError(std::filesystem::path source);
};

// The calling thread's last system error: errno, or GetLastError on Windows.
std::error_code LastSystemError() noexcept;

}  // namespace parafold
