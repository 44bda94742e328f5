#pragma once

#include <getopt.h>

#include <optional>
#include <string>
#include <vector>

namespace parafold::command_line {

// An argument left after the options.
struct Operand {
  std::string text;
  bool afterEndOfOptions = false;  // given after "--", where even "-" is a name
};

// An option getopt_long did not take.
struct BadOption {
  std::string argument;       // the whole argument it was in: "--bogus", "-sx", "--null=yes"
  char letter = 0;            // an unknown short option's letter; 0 for a long option
  bool takesNoValue = false;  // a known long option given a value ("--null=yes")

  // What GNU tools say: "invalid option -- 'x'", "option '--null' doesn't allow an argument",
  // "unrecognized option '--bogus'".
  std::string GnuMessage() const;
};

struct ScannedArguments {
  // What getopt_long returned for each option, in the order given, up to the first bad one.
  std::vector<int> options;
  // The first option not taken; the scan stops there, so what follows is not looked at.
  std::optional<BadOption> bad;
  // The other arguments, in their order (options may stand among them), when nothing was bad.
  std::vector<Operand> operands;
};

// Runs getopt_long over `arguments` (those after the program's name, as UTF-8) with
// `shortOptions` and `longOptions` (ended by an entry of zeros), silently and afresh on each
// call. None of the options may take a value.
ScannedArguments ScanArguments(const std::vector<std::string>& arguments, const char* shortOptions,
                               const option* longOptions);

}  // namespace parafold::command_line
