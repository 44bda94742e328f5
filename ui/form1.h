#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/join/join_options.h"
#include "ui/toolkit.h"

namespace parafold::ui {

// The main window's behaviour, apart from any toolkit: the user browses for a file, then
// converts it once; the program ends after the result or the failure has been shown. The
// "Restore paragraphs" choice is the user's, kept from one run to the next.
class Form1 {
 public:
  explicit Form1(Toolkit& toolkit) : toolkit_(toolkit) {}

  // Once the window's controls exist: Check1 shows the choice kept from the last run, unchecked
  // when there is none.
  void Load();
  // "Restore paragraphs" clicked: its new state is kept for the next run. It cannot fail.
  void Check1Click();

  // "Browse": asks for a file and remembers it; cancelling keeps the last choice.
  void Command1Click();
  // A file given from outside, on the command line or dropped on the window: taken exactly as
  // if it had been chosen with Browse. Nothing is converted until Remove is pressed.
  void OpenFile(const std::filesystem::path& file);
  // Whether a drop of `files` is taken: one file is, several or none are not.
  static bool AcceptsDrop(std::span<const std::filesystem::path> files) noexcept;
  // A drop onto the window: takes its one file with OpenFile; any other drop changes nothing.
  void Drop(std::span<const std::filesystem::path> files);
  // "Remove extra new lines": converts the file last chosen with Browse (never what was typed
  // into Text1), shows where the result went or why it failed, and ends the program.
  void Command2Click();

  const std::filesystem::path& FileName() const noexcept { return fileName_; }
  // How Remove joins lines: as the command line's -p when Check1 is checked, else the plain rule.
  JoinOptions ConversionOptions() const;

 private:
  Toolkit& toolkit_;
  std::filesystem::path fileName_;
};

// What the window's command line asks for: `parafold [FILE]`.
struct WindowCommandLine {
  enum class Action { kShowWindow, kShowHelp, kShowVersion, kUsageError };
  Action action = Action::kShowWindow;
  // The FILE given, made absolute against the folder the program was started in.
  std::optional<std::filesystem::path> file;
  // For kUsageError, what was wrong.
  std::string error;
};

// Parses the arguments after the program's name, given as UTF-8. At most one FILE; "--" ends
// the options.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

// The texts of --help and --version, and what a usage error says, for the program `program`.
std::string WindowHelpText(std::string_view program);
std::string WindowVersionText(std::string_view program);
std::string WindowUsageErrorText(std::string_view program, std::string_view error);

}  // namespace parafold::ui
