/*
 * Gives GetLastError codes a std::error_category. Its text is the system's own message as UTF-8,
 * and its common codes compare equal to the matching std::errc conditions.
 */
#include "conversion/base/windows_error.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "conversion/base/utf16.h"

namespace parafold {

namespace {

class WindowsCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the system allocates the text and stores its address
    // through the pointer passed, hence the cast of &text. The text is freed with LocalFree once
    // it is copied.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A code the system has no text for, 1234 say, reads "Error 1234".
    if (length == 0) return "Error " + std::to_string(code);
    std::string result = Utf8FromUtf16(std::wstring_view(text, length));
    ::LocalFree(text);
    // Trailing CR, LF and spaces are stripped so the text can end a message without breaking its
    // line.
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
      result.pop_back();
    }
    return result;
  }

  // This lets a code compare equal to a std::errc value: ERROR_PATH_NOT_FOUND then matches
  // no_such_file_or_directory, as ENOENT does.
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return std::errc::no_such_file_or_directory;
      case ERROR_ACCESS_DENIED:
        return std::errc::permission_denied;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_FILENAME_EXCED_RANGE:
        return std::errc::filename_too_long;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::device_or_resource_busy;
    }
    return {code, *this};
  }
};

}  // namespace

const std::error_category& WindowsCategory() noexcept {
  static const WindowsCategoryImpl category;
  return category;
}

}  // namespace parafold
