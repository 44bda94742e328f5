#include "ui/form1.h"

#include <getopt.h>

#include <algorithm>
#include <exception>
#include <string>

#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/convert_file.h"
#include "parafold/version.h"

namespace parafold::ui {

namespace {
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
}  // namespace

void Form1::Command1Click() {
  std::optional<std::filesystem::path> chosen = toolkit_.ShowOpenFileDialog(kOpenFileFilters);
  if (chosen) OpenFile(*chosen);
}

void Form1::OpenFile(const std::filesystem::path& file) {
  fileName_ = file;
  toolkit_.SetText1(fileName_);
}

bool Form1::AcceptsDrop(std::span<const std::filesystem::path> files) noexcept {
  return files.size() == 1 && !files.front().empty();
}

void Form1::Drop(std::span<const std::filesystem::path> files) {
  if (AcceptsDrop(files)) OpenFile(files.front());
}

void Form1::Command2Click() {
  std::string report;
  try {
    // The window waits for the conversion, so a source that could keep it waiting forever (a
    // FIFO without a writer, a terminal) is refused: no text file is one.
    const std::filesystem::path output = ConvertFile(fileName_, {}, Sources::kRegularFilesOnly);
    toolkit_.ShowMessage(DisplayPath(output) + std::string(kCompletionSuffix));
    toolkit_.EndProgram(kSucceeded);
    return;
  } catch (const NoFileChosenError&) {
    report = kNoFileChosenText;
  } catch (const std::exception& failure) {
    report = failure.what();
  }
  toolkit_.ShowFailure(report);
  toolkit_.EndProgram(kFailed);
}

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  enum : int { kHelpOption = 256, kVersionOption };
  static constexpr option kLongOptions[] = {
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  std::vector<char*> argv = {const_cast<char*>("parafold")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  WindowCommandLine result;
  opterr = 0;
  optind = 0;
  for (;;) {
    const int previous = optind;
    const int option = getopt_long(argc, argv.data(), "", kLongOptions, nullptr);
    if (option == -1) break;
    if (option == kHelpOption || option == kVersionOption) {
      // Either one answers at once; the rest of the line is not looked at.
      result.action = option == kHelpOption ? WindowCommandLine::Action::kShowHelp
                                            : WindowCommandLine::Action::kShowVersion;
      return result;
    }
    result.action = WindowCommandLine::Action::kUsageError;
    result.error =
        "unrecognized option '" + std::string(argv[std::max(previous, optind - 1)]) + "'";
    return result;
  }
  if (argc - optind > 1) {
    result.action = WindowCommandLine::Action::kUsageError;
    result.error = "only one FILE can be opened at a time";
    return result;
  }
  if (argc - optind == 1) {
    // UTF-8, which a path made from char8_t takes as such on every system.
    const std::string_view name = argv[optind];
    const std::filesystem::path file(std::u8string(name.begin(), name.end()));
    // An empty name stays empty: the window then has nothing chosen, as when started without.
    if (!file.empty()) result.file = std::filesystem::absolute(file);
  }
  return result;
}

std::string WindowHelpText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name + " [OPTION]... [FILE]\n" +
         "Open the Parafold window, which joins every line of a text file that starts with a\n"
         "lowercase letter a-z onto the line before it, repairing text whose sentences were cut\n"
         "into short lines (as text from PDF is).\n"
         "\n"
         "Browse chooses the file; \"Remove extra new lines\" writes the result beside it, named\n"
         "as the file without its extension followed by \"_lines_removed.txt\", and says where\n"
         "it was saved. The file itself is never changed. With FILE, the window opens with FILE\n"
         "chosen as if with Browse, as it does when a file is dropped on it; nothing is\n"
         "converted until \"Remove extra new lines\" is pressed.\n"
         "\n"
         "      --help       display this help and exit\n"
         "      --version    output version information and exit\n"
         "\n"
         "Exit status: 0 when the file was converted or the window was closed, 1 when the\n"
         "conversion failed, 2 on a usage error.\n";
}

std::string WindowVersionText(std::string_view program) {
  return std::string(program) + " (Parafold) " + kVersion + "\n" + kCopyrightNotice;
}

std::string WindowUsageErrorText(std::string_view program, std::string_view error) {
  const std::string name(program);
  return name + ": " + std::string(error) + "\nUsage: " + name + " [OPTION]... [FILE]\n" + "Try '" +
         name + " --help' for more information.\n";
}

}  // namespace parafold::ui
