#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "conversion/join/join_options.h"

namespace parafold::cli {

// What the command line asks for.
struct Options {
  enum class Action { kConvertFiles, kConvertStandardStreams, kShowHelp, kShowVersion };
  Action action = Action::kConvertStandardStreams;
  JoinOptions join;
  bool nullTerminatedNames = false;  // -0: each printed name ends with NUL, not a newline
  std::vector<std::filesystem::path> files;
};

// A command line that cannot be carried out; `message` says why.
struct UsageError {
  std::string message;
};

// Parses the arguments after the program's name, given as UTF-8. Options may stand before,
// between or after the FILEs; after "--" every argument is a FILE, "-" included.
std::variant<Options, UsageError> ParseArguments(const std::vector<std::string>& arguments);

extern const char* const kHelpText;
std::string VersionText();

}  // namespace parafold::cli
