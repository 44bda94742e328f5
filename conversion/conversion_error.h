#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace parafold {

// Why a conversion stopped: what was tried, on which file, and the system's own reason.
// what() is the whole message, ready to be shown as it is.
class ConversionError : public std::runtime_error {
 public:
  // Message: Cannot <action> <QuotedPath(path)>[ <detail>]: <reason>
  ConversionError(std::string_view action, const std::filesystem::path& path,
                  std::string_view detail, std::string reason);

  const std::filesystem::path& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }

 protected:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}

 private:
  std::filesystem::path path_;
  std::string reason_;
};

// The empty source path: nothing was chosen, so no file is touched.
class NoFileChosenError : public ConversionError {
 public:
  NoFileChosenError() : ConversionError("No file was chosen.") {}
};

// A path as text for messages: UTF-8 on Windows, the file system's own bytes elsewhere.
std::string DisplayPath(const std::filesystem::path& path);

// The system's text for the calling thread's last error (errno, or GetLastError on Windows).
std::string LastSystemErrorText();

}  // namespace parafold
