// parafold-cli's command line, parsed as getopt_long parses it on each system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace parafold::cli {
namespace {

namespace fs = std::filesystem;
using Action = Options::Action;

// One row of the table: the arguments handed to ParseArguments and the parse they must give, with
// FILE names expected in the order they were given.
struct Case {
  std::vector<std::string> arguments;
  Action action;
  bool space;
  bool paragraphs;  // -p, which puts spaces at joins too
  bool null;
  std::vector<fs::path> files;
  // Defaults to false, so only the rows that pass --lf need to set it.
  bool lineFeeds = false;
};

// Options may come before, between or after FILEs, short options may be bundled ("-s0", "-0p"),
// long ones may be abbreviated ("--sp", "--para"), and repeating -p changes nothing; "--" alone
// still means the standard streams.
TEST(CliOptions, OptionsStandAnywhereAndDashMeansStandardInput) {
  const std::vector<Case> cases = {
      {{}, Action::kConvertStandardStreams, false, false, false, {}},
      {{"-"}, Action::kConvertStandardStreams, false, false, false, {}},
      {{"-s"}, Action::kConvertStandardStreams, true, false, false, {}},
      {{"--space", "-"}, Action::kConvertStandardStreams, true, false, false, {}},
      {{"a.txt", "b.txt"}, Action::kConvertFiles, false, false, false, {"a.txt", "b.txt"}},
      {{"a.txt", "-s0", "b.txt"}, Action::kConvertFiles, true, false, true, {"a.txt", "b.txt"}},
      {{"--null", "a.txt", "--sp"}, Action::kConvertFiles, true, false, true, {"a.txt"}},
      {{"-p"}, Action::kConvertStandardStreams, true, true, false, {}},
      {{"a.txt", "--paragraphs"}, Action::kConvertFiles, true, true, false, {"a.txt"}},
      {{"--para", "-", "-s"}, Action::kConvertStandardStreams, true, true, false, {}},
      {{"-0p", "a.txt", "-p"}, Action::kConvertFiles, true, true, true, {"a.txt"}},
      // After "--" every argument is a FILE: a file named "-" or "-s".
      {{"-s", "--", "-", "-s"}, Action::kConvertFiles, true, false, false, {"-", "-s"}},
      {{"--", "-p"}, Action::kConvertFiles, false, false, false, {"-p"}},
      {{"--"}, Action::kConvertStandardStreams, false, false, false, {}},
      {{"論文.txt"}, Action::kConvertFiles, false, false, false, {fs::path(u8"論文.txt")}},
      {{"a.txt", "--help", "--bogus"}, Action::kShowHelp, false, false, false, {}},
      {{"--version", "-x"}, Action::kShowVersion, false, false, false, {}},
      {{"a.txt", "--lf"}, Action::kConvertFiles, false, false, false, {"a.txt"}, true},
      {{"-p", "--lf", "-"}, Action::kConvertStandardStreams, true, true, false, {}, true},
  };
  // SCOPED_TRACE names the failing row by its arguments, since every row runs inside this one
  // test.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto parsed = ParseArguments(c.arguments);
    // When the parse fails, the parser's own message is printed, so the failure says why.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.action, c.action);
    // Help and version rows stop after the action: their other fields are not compared, and --help
    // or --version wins even with a later unknown option such as --bogus or -x.
    if (c.action == Action::kShowHelp || c.action == Action::kShowVersion) continue;
    EXPECT_EQ(options.join.spaceAtJoins, c.space);
    EXPECT_EQ(options.join.paragraphs, c.paragraphs);
    EXPECT_EQ(options.nullTerminatedNames, c.null);
    // The non-ASCII row checks that such a name arrives as the same path.
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.join.lineFeeds, c.lineFeeds);
  }
}

// Messages use getopt_long's wording for bad options, plus two rules for '-': it may be given
// once, and never next to a FILE, whichever comes first.
TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"a.txt", "-x"}, "invalid option -- 'x'"},
      {{"-sx"}, "invalid option -- 'x'"},
      {{"--null=yes"}, "option '--null' doesn't allow an argument"},
      {{"--paragraphs=yes"}, "option '--paragraphs' doesn't allow an argument"},
      {{"-pq"}, "invalid option -- 'q'"},
      {{"-", "-"}, "'-' may be given only once"},
      {{"-", "a.txt"}, "'-' converts standard input and takes no FILE beside it"},
      {{"a.txt", "-"}, "'-' converts standard input and takes no FILE beside it"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto parsed = ParseArguments(arguments);
    // ASSERT ends the test here, before std::get could throw on a variant that holds Options.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message, message);
  }
}

// Only the opening usage lines of the help text and the version's prefix and licence are pinned
// down; the rest of both texts may change freely.
TEST(CliOptions, HelpInTheGnuFormAndVersionNamesTheLicence) {
  EXPECT_THAT(kHelpText, ::testing::StartsWith("Usage: parafold-cli [OPTION]... FILE...\n"
                                               "  or:  parafold-cli [OPTION]... -\n"));
  EXPECT_THAT(VersionText(), ::testing::StartsWith("parafold-cli (Parafold) "));
  EXPECT_THAT(VersionText(), ::testing::HasSubstr("License MIT"));
}

}  // namespace
}  // namespace parafold::cli
