#include "conversion/conversion_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/base/refusal.h"
#include "temp_dir.h"

namespace parafold {
namespace {

using ::testing::ElementsAreArray;
namespace fs = std::filesystem;

class ConversionBatchTest : public test::TempDirTest {
 protected:
  // Converts `names` (in the temporary folder) in one batch: for each, the output's name or the
  // failure's message with the folder's path left out.
  std::vector<std::string> Run(const std::vector<std::string>& names,
                               const JoinOptions& options = {}) {
    std::vector<fs::path> sources;
    for (const std::string& name : names) sources.push_back(Path(name));
    ConversionBatch batch(sources, options);
    std::vector<std::string> outcomes;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const ConversionResult result = batch.Convert(i);
      EXPECT_EQ(result.failure.has_value(), result.output.empty()) << names[i];
      outcomes.push_back(result.failure ? WithoutFolder(result.failure->what())
                                        : result.output.filename().string());
    }
    return outcomes;
  }

  std::string WithoutFolder(std::string message) const {
    const std::string folder = DisplayPath(dir_ / "");
    for (std::size_t at; (at = message.find(folder)) != std::string::npos;) {
      message.erase(at, folder.size());
    }
    return message;
  }
};

// Within one run, a later source never replaces what an earlier one gave: it is refused, the
// first result stays, and the run goes on with the next source.
TEST_F(ConversionBatchTest, ALaterSourceNeverReplacesAnOutputOfThisRun) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> sources;
    std::vector<std::string> outcomes;
    std::string paperOutput;  // the text of paper_lines_removed.txt afterwards
  } cases[] = {
      {"same output from two sources",
       {{"paper.txt", "A\nb"}, {"paper.csv", "C\nd"}, {"other.txt", "E"}},
       {"paper.txt", "paper.csv", "other.txt"},
       {"paper_lines_removed.txt",
        "Cannot convert 'paper.csv': its output 'paper_lines_removed.txt' was written from "
        "'paper.txt' in this run",
        "other_lines_removed.txt"},
       "\r\nAb\r\n"},
      {"one source given twice",
       {{"paper.txt", "A\nb"}},
       {"paper.txt", "paper.txt"},
       {"paper_lines_removed.txt",
        "Cannot convert 'paper.txt': its output 'paper_lines_removed.txt' was written from "
        "'paper.txt' in this run"},
       "\r\nAb\r\n"},
      {"an output from before the run is replaced",
       {{"paper_lines_removed.txt", "earlier"}, {"paper.txt", "A\nb"}},
       {"paper.txt"},
       {"paper_lines_removed.txt"},
       "\r\nAb\r\n"},
      {"a failed source wrote nothing, so a later one may",
       {{"paper.csv", "C\nd"}},
       {"paper", "paper.csv"},  // a folder, made below
       {"Cannot open 'paper' for reading: " +
            std::make_error_code(std::errc::is_a_directory).message(),
        "paper_lines_removed.txt"},
       "\r\nCd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : c.files) Write(name, text);
    fs::create_directory(Path("paper"));
    EXPECT_THAT(Run(c.sources), ElementsAreArray(c.outcomes));
    EXPECT_EQ(Read(Path("paper_lines_removed.txt")), c.paperOutput);
    for (const std::string& source : c.sources) {
      if (c.files.contains(source)) {
        EXPECT_EQ(Read(Path(source)), c.files.at(source)) << source;
      }
    }
    for (const std::string& name : Names()) fs::remove_all(Path(name));
  }
}

#ifndef _WIN32
// The run knows its outputs by identity, not by name: through another path to the folder it is
// still the output written before.
TEST_F(ConversionBatchTest, OutputsAreKnownByIdentityNotByName) {
  Write("paper.txt", "A\nb");
  Write("paper.csv", "C\nd");
  fs::create_directory_symlink(".", Path("alias"));
  EXPECT_THAT(Run({"paper.txt", "alias/paper.csv"}),
              ElementsAreArray({"paper_lines_removed.txt",
                                "Cannot convert 'alias/paper.csv': its output "
                                "'alias/paper_lines_removed.txt' was written from 'paper.txt' "
                                "in this run"}));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
}

// The refusal that ReplacementFile makes reaches the front ends as a result like any other.
// (Wine makes no symbolic link; tests/win32/cli_files_test.sh has this case for Windows.)
TEST_F(ConversionBatchTest, ASourceThatIsItsOwnOutputIsRefused) {
  Write("paper_lines_removed.txt", "Only\r\ncopy\r\n");
  fs::create_symlink("paper_lines_removed.txt", Path("paper.txt"));
  const fs::path source = Path("paper.txt");
  ConversionBatch batch(std::span(&source, 1));
  const ConversionResult result = batch.Convert(0);
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(result.failure->code(), Refusal::kSourceIsItsOwnOutput);
  EXPECT_EQ(result.failure->path(), Path("paper_lines_removed.txt"));
  EXPECT_TRUE(result.output.empty());
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "Only\r\ncopy\r\n");
}
#endif

TEST_F(ConversionBatchTest, NothingChosenIsARefusalThatTouchesNoFile) {
  const fs::path nothing;
  ConversionBatch batch(std::span(&nothing, 1));
  const ConversionResult result = batch.Convert(0);
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(result.failure->code(), Refusal::kNoFileChosen);
  EXPECT_TRUE(Names().empty());
}

// The options reach the pass: the same source gives another text with a space at each join.
TEST_F(ConversionBatchTest, PassesItsOptionsToEveryConversion) {
  Write("a.txt", "it\nis");
  Write("b.txt", "so\nit\ngoes");
  EXPECT_THAT(Run({"a.txt", "b.txt"}, {.spaceAtJoins = true}),
              ElementsAreArray({"a_lines_removed.txt", "b_lines_removed.txt"}));
  EXPECT_EQ(Read(Path("a_lines_removed.txt")), "it is\r\n");
  EXPECT_EQ(Read(Path("b_lines_removed.txt")), "so it goes\r\n");
}

}  // namespace
}  // namespace parafold
