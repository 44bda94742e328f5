#pragma once

#include <string>
#include <string_view>

namespace parafold::win32 {

// UTF-8, as the window logic speaks it, to the UTF-16 that Windows takes.
std::wstring Widen(std::string_view text);

}  // namespace parafold::win32
