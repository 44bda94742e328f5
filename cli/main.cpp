// parafold-cli: the command-line converter.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_error.h"
#include "conversion/convert_file.h"
#include "conversion/file.h"
#include "conversion/line_joining.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "conversion/utf16.h"
#else
#include "conversion/signal_cleanup.h"
#endif

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kHelp =
    "Usage: parafold-cli FILE...\n"
    "       parafold-cli -\n"
    "\n"
    "Joins every line that starts with a lowercase letter a-z onto the line before it,\n"
    "repairing text whose sentences were cut into short lines (as text from PDF is).\n"
    "\n"
    "For each FILE, writes the result beside it, named as FILE without its extension\n"
    "followed by \"_lines_removed.txt\" (an earlier result is replaced), and prints\n"
    "that name. FILE itself is never changed. With -, reads standard input and writes\n"
    "the result to standard output.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 on a usage error.\n";

#ifdef _WIN32
// A console shows UTF-16 whatever its code page; pipes and files get the UTF-8 bytes.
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

int UsageError(std::string_view message) {
  ReportFailure(message);
  Print(stderr, "Try 'parafold-cli --help' for more information.\n");
  return kUsageError;
}

int ConvertStandardStreams() {
  parafold::File input = parafold::File::StandardInput();
  parafold::File output = parafold::File::StandardOutput();
  parafold::JoinContinuationLines(input, output);
  return kSucceeded;
}

int ConvertFiles(const std::vector<std::filesystem::path>& files) {
  int status = kSucceeded;
  for (const std::filesystem::path& file : files) {
    try {
      const std::filesystem::path output = parafold::ConvertFile(file);
      Print(stdout, parafold::DisplayPath(output) + "\n");
      // The file is written, but whoever reads the names must not miss one unawares.
      if (std::fflush(stdout) != 0) {
        throw parafold::ConversionError(parafold::Operation::kWrite, "standard output",
                                        parafold::LastSystemError());
      }
    } catch (const std::exception& failure) {
      ReportFailure(failure.what());
      status = kFailed;
    }
  }
  return status;
}

// --help and --version: what was asked for must arrive, or the status says it did not.
int PrintInfo(std::string_view text) {
  Print(stdout, text);
  if (std::fflush(stdout) == 0) return kSucceeded;
  ReportFailure(parafold::ConversionError(parafold::Operation::kWrite, "standard output",
                                          parafold::LastSystemError())
                    .what());
  return kFailed;
}

template <class Char>
int Run(int argc, Char** argv) {
#ifndef _WIN32
  parafold::RemoveTemporaryFileOnSignals();
#endif
  std::vector<std::filesystem::path> files;
  bool standardStreams = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::basic_string_view<Char> arg = argv[i];
    const std::string text = parafold::DisplayPath(std::filesystem::path(arg));
    if (!optionsEnded && text == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && text == "--help") {
      return PrintInfo(kHelp);
    } else if (!optionsEnded && text == "--version") {
      return PrintInfo("parafold-cli " PARAFOLD_VERSION "\n");
    } else if (!optionsEnded && text == "-") {
      standardStreams = true;
    } else if (!optionsEnded && text.size() > 1 && text[0] == '-') {
      return UsageError("unknown option '" + text + "'");
    } else {
      files.emplace_back(arg);
    }
  }
  if (standardStreams && !files.empty()) {
    return UsageError("'-' converts standard input and takes no FILE beside it");
  }
  if (!standardStreams && files.empty()) return UsageError("no FILE given");

  try {
    return standardStreams ? ConvertStandardStreams() : ConvertFiles(files);
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
    return kFailed;
  }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Run(argc, argv); }
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
