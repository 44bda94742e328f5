// parafold-cli: the command-line converter.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/base/refusal.h"
#include "conversion/conversion_batch.h"
#include "conversion/files/file.h"
#include "conversion/join/join_kernels.h"
#include "conversion/join/restore_text.h"
#ifdef _WIN32
#include "conversion/base/utf16.h"
#else
#include "conversion/files/signal_cleanup.h"
#endif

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

// Whether standard input and output are one regular file. Where the system cannot tell (Wine
// gives a program started from a Unix shell handles that have no file identity) they are taken
// to be two: refusing there would refuse every conversion into a file.
bool AreOneFile(const parafold::File& input, const parafold::File& output) {
  try {
    const parafold::FileStatus in = input.Status(), out = output.Status();
    return in.regular && out.regular && in.identity == out.identity;
  } catch (const parafold::ConversionError&) {
    return false;
  }
}

// The regular file standard output writes to, if it is one (`parafold-cli f.txt >> f.txt`, or
// `1<>f.txt`): a FILE that is it would take in the output names, and is refused. Where the
// system cannot tell (see AreOneFile), nothing is refused.
std::optional<parafold::FileIdentity> StandardOutputFile() {
  try {
    const parafold::FileStatus status = parafold::File::StandardOutput().Status();
    if (status.regular) return status.identity;
  } catch (const parafold::ConversionError&) {
  }
  return std::nullopt;
}

// A bad PARAFOLD_KERNEL would fail every conversion alike, so it is said once, before any.
bool KernelIsUsable() {
  try {
    parafold::SelectedJoinKernel();
    return true;
  } catch (const std::runtime_error& failure) {
    ReportFailure(failure.what());
    return false;
  }
}

int ConvertStandardStreams(const Options& options) {
  parafold::File input = parafold::File::StandardInput();
  parafold::File output = parafold::File::StandardOutput();
  // Output appended to the file being read would be read again, without end, as cat knows.
  if (AreOneFile(input, output)) {
    ReportFailure("-: input file is output file");
    return kFailed;
  }
  if (!KernelIsUsable()) return kFailed;
  parafold::JoinContinuationLines(input, output, parafold::kDefaultBufferSize, options.join);
  return kSucceeded;
}

// A name is printed as it is, one to a line, unless it holds a newline, a terminal escape or
// another byte that quoting must write out; then it is printed quoted, as GNU tools quote it.
// With -0 every name is printed as it is, followed by a NUL.
void PrintOutputName(const std::filesystem::path& output, const Options& options) {
  if (options.nullTerminatedNames) {
    const std::string name = parafold::DisplayPath(output);
    Print(stdout, std::string_view(name.c_str(), name.size() + 1));
  } else {
    Print(stdout, parafold::QuotedPathIfNeeded(output) + "\n");
  }
  // The file is written, but whoever reads the names must not miss one unawares.
  if (std::fflush(stdout) != 0) {
    throw parafold::ConversionError(parafold::Operation::kWrite, "standard output",
                                    parafold::LastSystemError());
  }
}

// A FILE whose folder cannot hold its output (a pipe's name, as <(COMMAND) gives, or a file in
// /proc) can still be converted through the standard streams.
std::string StandardInputHint(const std::filesystem::path& source) {
  std::error_code error;
  const std::optional<parafold::FileStatus> status = parafold::StatusOf(source, error);
  if (status && status->regular) {
    return "convert it from standard input instead: parafold-cli < " +
           parafold::QuotedPath(source) + " > OUTPUT";
  }
  return "give its text on standard input instead: COMMAND | parafold-cli > OUTPUT";
}

int ConvertFiles(const Options& options) {
  if (!KernelIsUsable()) return kFailed;
  int status = kSucceeded;
  parafold::ConversionBatch batch(options.files, options.join,
                                  {.outputStream = StandardOutputFile()});
  for (std::size_t i = 0; i < batch.size(); ++i) {
    try {
      const parafold::ConversionResult result = batch.Convert(i);
      if (result.failure) {
        // An empty FILE names no file, as the system says; the window's "nothing chosen" is not
        // what a command line was given.
        ReportFailure(result.failure->code() == parafold::Refusal::kNoFileChosen
                          ? parafold::ConversionError(
                                parafold::Operation::kOpen, batch.source(i),
                                std::make_error_code(std::errc::no_such_file_or_directory))
                                .what()
                          : result.failure->what());
        if (result.failure->code() == parafold::Refusal::kFolderHoldsNoFiles) {
          ReportFailure(StandardInputHint(batch.source(i)));
        }
        status = kFailed;
        continue;
      }
      PrintOutputName(result.output, options);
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
  for (int i = 1; i < argc; ++i) arguments.push_back(parafold::Utf8FromUtf16(argv[i]));
  return Run(arguments);
}
#else
int main(int argc, char** argv) {
  parafold::RemoveTemporaryFileOnSignals();
  parafold::IgnoreFileSizeLimitSignal();
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
