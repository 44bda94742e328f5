#pragma once

#include <system_error>

namespace parafold {

// Windows error codes (GetLastError). message() is the system's own text (FormatMessageW) as
// UTF-8; the common codes are also equivalent to their std::errc conditions.
const std::error_category& WindowsCategory() noexcept;

}  // namespace parafold
