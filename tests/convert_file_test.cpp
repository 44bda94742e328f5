#include "conversion/convert_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conversion/conversion_error.h"
#include "conversion/line_joining.h"
#include "conversion/output_path.h"
#include "conversion/quoted_path.h"
#include "conversion/replacement_file.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace parafold {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(OutputPathFor, CutsTheFileNameAtItsLastDot) {
  struct Row {
    fs::path source;
    fs::path expected;
  } rows[] = {
#ifdef _WIN32
      {.source = L"C:\\docs\\paper.txt", .expected = L"C:\\docs\\paper_lines_removed.txt"},
      {.source = L"C:\\docs\\paper.csv", .expected = L"C:\\docs\\paper_lines_removed.txt"},
      {.source = L"C:\\docs\\a.b.txt", .expected = L"C:\\docs\\a.b_lines_removed.txt"},
      {.source = L"C:\\old.notes\\paper", .expected = L"C:\\old.notes\\paper_lines_removed.txt"},
      {.source = L"C:/old.notes/paper", .expected = L"C:/old.notes/paper_lines_removed.txt"},
      {.source = L"C:\\docs\\paper", .expected = L"C:\\docs\\paper_lines_removed.txt"},
      {.source = L"C:\\docs\\paper_lines_removed.txt",
       .expected = L"C:\\docs\\paper_lines_removed_lines_removed.txt"},
      {.source = L"C:\\論文\\論文.txt", .expected = L"C:\\論文\\論文_lines_removed.txt"},
#else
      {.source = "/docs/paper.txt", .expected = "/docs/paper_lines_removed.txt"},
      {.source = "/docs/paper.csv", .expected = "/docs/paper_lines_removed.txt"},
      {.source = "/docs/a.b.txt", .expected = "/docs/a.b_lines_removed.txt"},
      {.source = "/home/u/old.notes/paper",
       .expected = "/home/u/old.notes/paper_lines_removed.txt"},
      {.source = "/docs/paper", .expected = "/docs/paper_lines_removed.txt"},
      {.source = "/docs/paper_lines_removed.txt",
       .expected = "/docs/paper_lines_removed_lines_removed.txt"},
      {.source = "/docs/.txt", .expected = "/docs/_lines_removed.txt"},
      {.source = "paper.TXT", .expected = "paper_lines_removed.txt"},
      {.source = "C:\\docs\\a.b", .expected = "C:\\docs\\a_lines_removed.txt"},  // '\' is text here
      {.source = "/論文/論文.txt", .expected = "/論文/論文_lines_removed.txt"},
#endif
  };
  for (const Row& row : rows) EXPECT_EQ(OutputPathFor(row.source), row.expected) << row.source;
}

TEST(OutputPathFor, EmptyPathMeansNoFileWasChosen) {
  EXPECT_THROW(OutputPathFor(fs::path()), NoFileChosenError);
}

class ConvertFileTest : public test::TempDirTest {};

TEST_F(ConvertFileTest, WritesJoinedTextBesideTheSource) {
  const fs::path source = Write("paper.txt", "The cat\r\nsat.\r\n");
  EXPECT_EQ(ConvertFile(source), Path("paper_lines_removed.txt"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nThe catsat.\r\n");
  EXPECT_EQ(Read(source), "The cat\r\nsat.\r\n");
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

TEST_F(ConvertFileTest, HandlesNamesInAnyScript) {
  const fs::path source = Write(fs::path(u8"論文.txt"), "A\nb");
  EXPECT_EQ(ConvertFile(source), Path(fs::path(u8"論文_lines_removed.txt")));
  EXPECT_EQ(Read(Path(fs::path(u8"論文_lines_removed.txt"))), "\r\nAb\r\n");
}

TEST_F(ConvertFileTest, ReplacesAnEarlierOutput) {
  Write("paper_lines_removed.txt", "an earlier, longer result that must go away entirely");
  ConvertFile(Write("paper.txt", "x"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "x\r\n");
}

TEST_F(ConvertFileTest, EmptyPathTouchesNoFile) {
  EXPECT_THROW(ConvertFile(fs::path()), NoFileChosenError);
}

// Each failure below names the file and the reason, leaves the source and an earlier output as
// they were, and leaves no temporary file.
TEST_F(ConvertFileTest, MissingSourceIsReportedAndEarlierOutputKept) {
  Write("paper_lines_removed.txt", "earlier");
  try {
    ConvertFile(Path("paper.txt"));
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_THAT(error.what(),
                HasSubstr("Cannot open " + QuotedPath(Path("paper.txt")) + " for reading: "));
    EXPECT_EQ(error.path(), Path("paper.txt"));
    EXPECT_FALSE(error.reason().empty());
  }
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ElementsAre("paper_lines_removed.txt"));
}

TEST_F(ConvertFileTest, FolderAsSourceIsRefused) {
  fs::create_directory(Path("notes.d"));
  Write("notes_lines_removed.txt", "earlier");
  try {
    ConvertFile(Path("notes.d"));
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.path(), Path("notes.d"));
    EXPECT_THAT(error.what(), HasSubstr("for reading: "));
  }
  EXPECT_EQ(Read(Path("notes_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ElementsAre("notes.d", "notes_lines_removed.txt"));
}

TEST_F(ConvertFileTest, FolderAtTheOutputPathIsKept) {
  const fs::path source = Write("paper.txt", "A");
  fs::create_directory(Path("paper_lines_removed.txt"));
  try {
    ConvertFile(source);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.path(), Path("paper_lines_removed.txt"));
    EXPECT_THAT(error.what(), HasSubstr("Cannot replace '"));
  }
  EXPECT_TRUE(fs::is_directory(Path("paper_lines_removed.txt")));
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

#ifndef _WIN32
TEST_F(ConvertFileTest, OutputThatCannotBeCreatedIsReported) {
  // /proc takes no new files, even from root; its files can still be read.
  if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc";
  try {
    ConvertFile("/proc/version");
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.path(), "/proc/version_lines_removed.txt");
    EXPECT_THAT(error.what(), HasSubstr("Cannot create '/proc/version_lines_removed.txt': "));
  }
}

TEST_F(ConvertFileTest, LinksAtTheOutputPathAreReplacedNotWrittenThrough) {
  const std::string text = "A\r\nb\r\n";
  const fs::path source = Write("paper.txt", text);
  for (const bool hard : {false, true}) {
    fs::remove(Path("paper_lines_removed.txt"));
    if (hard) {
      fs::create_hard_link(source, Path("paper_lines_removed.txt"));
    } else {
      fs::create_symlink(source, Path("paper_lines_removed.txt"));
    }
    ConvertFile(source);
    EXPECT_EQ(Read(source), text) << (hard ? "hard link" : "symlink");
    EXPECT_FALSE(fs::is_symlink(Path("paper_lines_removed.txt")));
    EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
    EXPECT_EQ(fs::hard_link_count(source), 1u);
    EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
  }
}

// A source that is a link to its own output path: replacing the output would replace the only
// copy of the source's text, so the conversion is refused before any file is touched. The same
// holds when the folder is reached through a link.
TEST_F(ConvertFileTest, SourceThatIsALinkToItsOwnOutputIsRefused) {
  const std::string text = "Original\r\ntext\r\n";
  Write("paper_lines_removed.txt", text);
  fs::create_symlink("paper_lines_removed.txt", Path("paper.txt"));
  fs::create_directory_symlink(".", Path("alias"));
  for (const fs::path& source : {Path("paper.txt"), Path("alias/paper.txt")}) {
    try {
      ConvertFile(source);
      ADD_FAILURE() << source << ": no error";
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.path(), OutputPathFor(source));
      EXPECT_THAT(error.what(), HasSubstr("Cannot replace '"));
    }
    EXPECT_EQ(Read(source), text) << source;
  }
  EXPECT_THAT(Names(), ElementsAre("alias", "paper.txt", "paper_lines_removed.txt"));
}

// A source that fails after handing out `good` bytes, as a disk with a bad sector does.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::size_t good) : good_(good) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    if (good_ == 0) throw ConversionError("read", "/x/paper.txt", "", "Input/output error");
    const std::size_t count = std::min(buffer.size(), good_);
    std::fill_n(buffer.data(), count, 'a');
    good_ -= count;
    return count;
  }

 private:
  std::size_t good_;
};

// ConvertFile's pass runs into a ReplacementFile: a read failure after several buffers were
// written must leave the earlier output and take the partial one away.
TEST_F(ConvertFileTest, ReadFailureMidPassKeepsEarlierOutput) {
  Write("paper_lines_removed.txt", "earlier");
  {
    ReplacementFile replacement(Path("paper_lines_removed.txt"));
    FailingSource source(3 * kDefaultBufferSize + 5);
    EXPECT_THROW(JoinContinuationLines(source, replacement.file()), ConversionError);
  }
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ElementsAre("paper_lines_removed.txt"));
}

TEST_F(ConvertFileTest, OutputGetsOrdinaryPermissions) {
  const mode_t previous = ::umask(022);
  ConvertFile(Write("paper.txt", "A"));
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat(Path("paper_lines_removed.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}
#endif

}  // namespace
}  // namespace parafold
