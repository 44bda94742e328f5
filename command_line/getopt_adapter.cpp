#include "command_line/getopt_adapter.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace parafold::command_line {

std::string BadOption::GnuMessage() const {
  if (letter != 0) return "invalid option -- '" + std::string(1, letter) + "'";
  if (takesNoValue) {
    return "option '" + argument.substr(0, argument.find('=')) + "' doesn't allow an argument";
  }
  return "unrecognized option '" + argument + "'";
}

ScannedArguments ScanArguments(const std::vector<std::string>& arguments, const char* shortOptions,
                               const option* longOptions) {
  std::vector<char*> argv = {const_cast<char*>("parafold")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  // getopt_long reorders argv; the arguments after "--" are known by their addresses.
  std::set<const char*> afterEndOfOptions;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--") continue;
    for (int j = i + 1; j < argc; ++j) afterEndOfOptions.insert(argv[j]);
    break;
  }

  ScannedArguments scanned;
  // The messages are the program's own, and the parser starts afresh on every call.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int previous = optind;
    const int option = getopt_long(argc, argv.data(), shortOptions, longOptions, nullptr);
    if (option == -1) break;
    if (option != '?') {
      scanned.options.push_back(option);
      continue;
    }
    // An unknown short option is in optopt; an unknown long one is the argument just read, and
    // a known one given a value leaves its own value in optopt.
    BadOption bad{.argument = argv[std::max(previous, optind - 1)]};
    if (bad.argument.rfind("--", 0) != 0) {
      bad.letter = static_cast<char>(optopt);
    } else {
      bad.takesNoValue = optopt != 0;
    }
    scanned.bad = std::move(bad);
    return scanned;
  }
  for (int i = optind; i < argc; ++i) {
    scanned.operands.push_back({argv[i], afterEndOfOptions.contains(argv[i])});
  }
  return scanned;
}

}  // namespace parafold::command_line
