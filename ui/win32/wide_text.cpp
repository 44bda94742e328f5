/*
 * Converts UTF-8 to Windows' UTF-16 in two calls: the first measures the result in wide
 * characters, and the second fills a string of that length.
 */
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace parafold::win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
  return result;
}

}  // namespace parafold::win32
