#pragma once

#include <cstdio>
#include <string_view>

namespace parafold::cli {

// Writes UTF-8 `text` to `stream`: as it is to a pipe or a file, and on Windows as UTF-16 to a
// console, which shows that whatever its code page.
void Print(std::FILE* stream, std::string_view text);

// "parafold-cli: <message>" on standard error.
void ReportFailure(std::string_view message);

}  // namespace parafold::cli
