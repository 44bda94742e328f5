/*
 * Turns the command-line arguments into Options or a UsageError. ScanArguments splits them into
 * options and operands by the short and long tables, ParseArguments maps each option to a setting,
 * and then the operands are sorted into FILEs and '-'. The file also holds the help text and
 * builds the version text.
 */
#include "cli/options.h"

#include "command_line/getopt_adapter.h"
#include "parafold/version.h"

namespace parafold::cli {

const char* const kHelpText =
    "Usage: parafold-cli [OPTION]... FILE...\n"
    "  or:  parafold-cli [OPTION]... -\n"
    "Join every line that starts with a lowercase letter a-z onto the line before\n"
    "it, repairing text whose sentences were cut into short lines (as text from\n"
    "PDF is).\n"
    "\n"
    "Each FILE is converted into a new file beside it, named as FILE without its\n"
    "extension followed by \"_lines_removed.txt\" (an earlier result is replaced), and\n"
    "that name is printed. FILE itself is never changed. With no FILE, or when FILE\n"
    "is -, read standard input and write the result to standard output.\n"
    "\n"
    "  -s, --space       put one space at each join, unless the line so far is\n"
    "                      empty or ends with a space, a tab or a hyphen (for text\n"
    "                      whose lines have no space at their end, as pdftotext\n"
    "                      writes it)\n"
    "  -p, --paragraphs  restore paragraphs, for text from PDF: also join lines\n"
    "                      that start with a lowercase letter of any script, lines\n"
    "                      that run on past a full line, words split by a hyphen at\n"
    "                      a line end (the hyphen kept or dropped as the text and\n"
    "                      the spelling dictionary show the word; dropped where\n"
    "                      neither can tell, as when no dictionary is installed);\n"
    "                      implies -s\n"
    "      --lf          end every line written with LF, not CR LF\n"
    "  -0, --null        end each printed name with a NUL byte, not a newline\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "Lines end with CR, LF or CR LF; every line written ends with CR LF (LF with\n"
    "--lf). The bytes are never re-encoded; UTF-16 (after a byte order mark, or\n"
    "recognised without one) is read and written as UTF-16. A printed name that\n"
    "holds a newline, another control character or bytes that are not UTF-8 is\n"
    "quoted as a shell would read it, unless -0 is given.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 on a usage\n"
    "error.\n";

std::string VersionText() {
  return std::string("parafold-cli (Parafold) ") + kVersion + "\n" + kCopyrightNotice;
}

namespace {

// Starting at 256 keeps these values apart from any short option's character code: 256, 257 and
// 258.
enum LongOnly : int { kHelpOption = 256, kVersionOption, kLineFeedsOption };

// No colons, so no short option takes an argument.
constexpr const char* kShortOptions = "sp0";
// The table ends with an all-zero entry, which getopt_long needs in order to find its end.
constexpr option kLongOptions[] = {
    {"space", no_argument, nullptr, 's'},
    {"paragraphs", no_argument, nullptr, 'p'},
    {"null", no_argument, nullptr, '0'},
    {"lf", no_argument, nullptr, kLineFeedsOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

std::variant<Options, UsageError> ParseArguments(const std::vector<std::string>& arguments) {
  const command_line::ScannedArguments scanned =
      command_line::ScanArguments(arguments, kShortOptions, kLongOptions);
  Options options;
  // Options are applied in scanned order. Repeating one changes nothing, and none clears a
  // setting.
  for (const int option : scanned.options) {
    switch (option) {
      case 's':
        options.join.spaceAtJoins = true;
        break;
      case 'p':
        options.join.paragraphs = true;
        // -p implies -s here, and no later option can turn spaces off again.
        options.join.spaceAtJoins = true;
        break;
      case '0':
        options.nullTerminatedNames = true;
        break;
      case kLineFeedsOption:
        options.join.lineFeeds = true;
        break;
      case kHelpOption:
      case kVersionOption:
        // Either one answers at once, as the GNU tools do; the rest of the line is not read.
        options.action =
            option == kHelpOption ? Options::Action::kShowHelp : Options::Action::kShowVersion;
        // This returns before scanned.bad is looked at, so a bad option does not turn help or
        // version into a usage error.
        return options;
    }
  }
  if (scanned.bad) return UsageError{scanned.bad->GnuMessage()};

  int standardStreams = 0;
  for (const command_line::Operand& operand : scanned.operands) {
    // A "-" after "--" is a file named "-", not the standard streams.
    if (operand.text == "-" && !operand.afterEndOfOptions) {
      ++standardStreams;
    } else {
      // The arguments are UTF-8, which a path made from char8_t takes as such on every system.
      options.files.emplace_back(std::u8string(operand.text.begin(), operand.text.end()));
    }
  }
  // Two or more "-" are refused, e.g. "parafold-cli - -".
  if (standardStreams > 1) return UsageError{"'-' may be given only once"};
  if (standardStreams == 1 && !options.files.empty()) {
    return UsageError{"'-' converts standard input and takes no FILE beside it"};
  }
  // With no operands at all, standard input goes to standard output, as with a single "-".
  options.action = options.files.empty() ? Options::Action::kConvertStandardStreams
                                         : Options::Action::kConvertFiles;
  return options;
}

}  // namespace parafold::cli
