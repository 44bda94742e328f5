#include "ui/form1.h"

#include <exception>
#include <string>

#include "command_line/getopt_adapter.h"
#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/base/refusal.h"
#include "conversion/conversion_batch.h"
#include "parafold/version.h"

namespace parafold::ui {

namespace {
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
}  // namespace

void Form1::Load() {
  bool restore = false;
  try {
    restore = toolkit_.RememberedRestoreParagraphs();
  } catch (const std::exception&) {
    // Whatever keeps the choice, the window starts as on a first run.
  }
  toolkit_.SetCheck1Value(restore);
}

void Form1::Check1Click() {
  try {
    toolkit_.RememberRestoreParagraphs(toolkit_.Check1Value());
  } catch (const std::exception&) {
    // Not worth a message: the box still works for this run.
  }
}

JoinOptions Form1::ConversionOptions() const {
  if (!toolkit_.Check1Value()) return {};
  return {.spaceAtJoins = true, .paragraphs = true};
}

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
    ConversionBatch batch(std::span(&fileName_, 1), ConversionOptions(),
                          {.sources = Sources::kRegularFilesOnly});
    const ConversionResult result = batch.Convert(0);
    if (!result.failure) {
      toolkit_.ShowMessage(DisplayPath(result.output) + std::string(kCompletionSuffix));
      toolkit_.EndProgram(kSucceeded);
      return;
    }
    report = result.failure->code() == Refusal::kNoFileChosen ? std::string(kNoFileChosenText)
                                                              : result.failure->what();
  } catch (const std::exception& failure) {
    report = failure.what();  // no memory left, or the like: nothing escapes into the toolkit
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
  const command_line::ScannedArguments scanned =
      command_line::ScanArguments(arguments, "", kLongOptions);

  WindowCommandLine result;
  if (!scanned.options.empty()) {
    // Either one answers at once; the rest of the line is not looked at.
    result.action = scanned.options.front() == kHelpOption
                        ? WindowCommandLine::Action::kShowHelp
                        : WindowCommandLine::Action::kShowVersion;
    return result;
  }
  if (scanned.bad) {
    result.action = WindowCommandLine::Action::kUsageError;
    result.error = "unrecognized option '" + scanned.bad->argument + "'";
    return result;
  }
  if (scanned.operands.size() > 1) {
    result.action = WindowCommandLine::Action::kUsageError;
    result.error = "only one FILE can be opened at a time";
    return result;
  }
  if (scanned.operands.size() == 1) {
    // UTF-8, which a path made from char8_t takes as such on every system.
    const std::string& name = scanned.operands.front().text;
    const std::filesystem::path file(std::u8string(name.begin(), name.end()));
    // An empty name stays empty: the window then has nothing chosen, as when started without.
    if (!file.empty()) result.file = std::filesystem::absolute(file);
  }
  return result;
}

std::string WindowHelpText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name + " [OPTION]... [FILE]\n" +
         "Open the Parafold window, which joins every line of a text file that starts\n"
         "with a lowercase letter a-z onto the line before it, repairing text whose\n"
         "sentences were cut into short lines (as text from PDF is).\n"
         "\n"
         "Browse chooses the file; \"Remove extra new lines\" writes the result beside it,\n"
         "named as the file without its extension followed by \"_lines_removed.txt\", and\n"
         "says where it was saved. The file itself is never changed. With FILE, the\n"
         "window opens with FILE chosen as if with Browse, as it does when a file is\n"
         "dropped on it; nothing is converted until \"Remove extra new lines\" is pressed.\n"
         "\n"
         "With \"Restore paragraphs\" checked, lines are joined as parafold-cli -p\n"
         "joins them: paragraphs are restored, with a space at each join. The box is\n"
         "unchecked on the first start and stays as the user left it from one run to the\n"
         "next.\n"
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
