// parafold-cli: the command-line converter.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "conversion/conversion_error.h"
#include "conversion/convert_file.h"
#include "conversion/file.h"
#include "conversion/line_joining.h"

namespace {

using parafold::cli::Options;
using parafold::cli::Print;
using parafold::cli::ReportFailure;

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

int ReportUsageError(std::string_view message) {
  ReportFailure(message);
  Print(stderr, "Try 'parafold-cli --help' for more information.\n");
  return kUsageError;
}

int ConvertStandardStreams(const Options& options) {
  parafold::File input = parafold::File::StandardInput();
  parafold::File output = parafold::File::StandardOutput();
  parafold::JoinContinuationLines(input, output, parafold::kDefaultBufferSize, options.join);
  return kSucceeded;
}

void PrintOutputName(const std::filesystem::path& output, const Options& options) {
  if (options.nullTerminatedNames) {
    std::string name = parafold::DisplayPath(output);
    Print(stdout, std::string_view(name.c_str(), name.size() + 1));
  } else {
    Print(stdout, parafold::DisplayPath(output) + "\n");
  }
  // The file is written, but whoever reads the names must not miss one unawares.
  if (std::fflush(stdout) != 0) {
    throw parafold::ConversionError("write", "standard output", "",
                                    parafold::LastSystemErrorText());
  }
}

int ConvertFiles(const Options& options) {
  int status = kSucceeded;
  for (const std::filesystem::path& file : options.files) {
    try {
      const std::filesystem::path output = parafold::ConvertFile(file, options.join);
      PrintOutputName(output, options);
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
  ReportFailure("Cannot write 'standard output': " + parafold::LastSystemErrorText());
  return kFailed;
}

int Run(const std::vector<std::string>& arguments) {
  const auto parsed = parafold::cli::ParseArguments(arguments);
  if (const auto* error = std::get_if<parafold::cli::UsageError>(&parsed)) {
    return ReportUsageError(error->message);
  }
  const Options& options = std::get<Options>(parsed);
  try {
    switch (options.action) {
      case Options::Action::kShowHelp:
        return PrintInfo(parafold::cli::kHelpText);
      case Options::Action::kShowVersion:
        return PrintInfo(parafold::cli::VersionText());
      case Options::Action::kConvertStandardStreams:
        return ConvertStandardStreams(options);
      case Options::Action::kConvertFiles:
        return ConvertFiles(options);
    }
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
  }
  return kFailed;
}

}  // namespace

#ifdef _WIN32
// The arguments as UTF-8, the form the option parser and the rest of the program take.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::u8string text = std::filesystem::path(argv[i]).u8string();
    arguments.emplace_back(text.begin(), text.end());
  }
  return Run(arguments);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
