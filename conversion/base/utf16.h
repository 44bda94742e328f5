#pragma once

#include <string>
#include <string_view>

namespace parafold {

// UTF-8 and the UTF-16 that Windows speaks. Text that is not valid in its encoding (a lone
// surrogate in a file name, say) gets U+FFFD in its place. Windows only.
std::wstring Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace parafold
