/*
 * Writes UTF-8 text to a C stream. On Windows, when the stream is a console, PrintToConsole turns
 * the text into UTF-16 and writes it with WriteConsoleW. Everywhere else, or when that write is
 * not taken, the bytes go out unchanged through fwrite. ReportFailure builds its line from three
 * Print calls.
 */
#include "cli/console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <string>

#include "conversion/base/utf16.h"
#endif

namespace parafold::cli {

namespace {

#ifdef _WIN32
// Returns false when the handle is invalid or GetConsoleMode fails on it (a pipe or a file), so
// Print falls back to fwrite. The fflush first lets bytes already buffered in the stream come out
// ahead of the console write.
bool PrintToConsole(std::FILE* stream, std::string_view text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  const std::wstring wide = parafold::Utf16FromUtf8(text);
  std::fflush(stream);
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
#endif

}  // namespace

void Print(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  if (PrintToConsole(stream, text)) return;
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
}

void ReportFailure(std::string_view message) {
  Print(stderr, "parafold-cli: ");
  Print(stderr, message);
  Print(stderr, "\n");
}

}  // namespace parafold::cli
