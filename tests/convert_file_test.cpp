#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"
#include "conversion/conversion_batch.h"
#include "conversion/files/replacement_file.h"
#include "conversion/join/restore_text.h"
#include "conversion/output_path.h"
#include "convert_alone.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace parafold {
namespace {

using test::ConvertAlone;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Property;
using ::testing::Throws;
using ::testing::ThrowsMessage;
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

// The message is built from the operation, the quoted path and the code's own text.
TEST(ConversionError, MessageNamesTheOperationTheFileAndTheReason) {
  const auto noEntry = std::make_error_code(std::errc::no_such_file_or_directory);
  struct Row {
    ConversionError error;
    std::string message;
  } rows[] = {
      {{Operation::kOpen, "a b.txt", noEntry},
       "Cannot open 'a b.txt' for reading: " + noEntry.message()},
      {{Operation::kCreate, "x", Refusal::kNoFreeTemporaryName},
       "Cannot create 'x': No free temporary name in its folder"},
      {{Operation::kRead, "x", noEntry}, "Cannot read 'x': " + noEntry.message()},
      {{Operation::kWrite, "standard output", noEntry},
       "Cannot write 'standard output': " + noEntry.message()},
      {{Operation::kReplace, "new\nline", Refusal::kSourceIsItsOwnOutput},
       "Cannot replace 'new'$'\\n''line': It is the source itself, reached through a link"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error.what(), row.message);
  EXPECT_STREQ(NoFileChosenError().what(), "No file was chosen.");
  const OutputWrittenInThisRunError again("b\nc.csv", "b_lines_removed.txt", "b.txt");
  EXPECT_STREQ(again.what(),
               "Cannot convert 'b'$'\\n''c.csv': its output 'b_lines_removed.txt' was written "
               "from 'b.txt' in this run");
  EXPECT_EQ(again.operation(), Operation::kConvert);
  EXPECT_EQ(again.path(), "b\nc.csv");
  EXPECT_EQ(again.code(), Refusal::kOutputWrittenInThisRun);
}

class ConvertFileTest : public test::TempDirTest {};

TEST_F(ConvertFileTest, WritesJoinedTextBesideTheSource) {
  const fs::path source = Write("paper.txt", "The cat\r\nsat.\r\n");
  EXPECT_EQ(ConvertAlone(source), Path("paper_lines_removed.txt"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nThe catsat.\r\n");
  EXPECT_EQ(Read(source), "The cat\r\nsat.\r\n");
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

TEST_F(ConvertFileTest, HandlesNamesInAnyScript) {
  const fs::path source = Write(fs::path(u8"論文.txt"), "A\nb");
  EXPECT_EQ(ConvertAlone(source), Path(fs::path(u8"論文_lines_removed.txt")));
  EXPECT_EQ(Read(Path(fs::path(u8"論文_lines_removed.txt"))), "\r\nAb\r\n");
}

TEST_F(ConvertFileTest, ReplacesAnEarlierOutput) {
  Write("paper_lines_removed.txt", "an earlier, longer result that must go away entirely");
  ConvertAlone(Write("paper.txt", "x"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "x\r\n");
}

TEST_F(ConvertFileTest, EmptyPathTouchesNoFile) {
  EXPECT_THAT([] { ConvertAlone(fs::path()); },
              ThrowsMessage<ConversionError>(::testing::StrEq("No file was chosen.")));
  EXPECT_TRUE(Names().empty());
}

// A conversion that fails: what it was doing, to which file, and why.
struct Failure {
  const char* name;
  // Prepares the folder and returns the source to convert.
  std::function<fs::path(const fs::path& dir)> setUp;
  Operation operation;
  // The file the error names, given the source.
  std::function<fs::path(const fs::path& source)> file;
  std::error_condition code;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

fs::path Keep(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

fs::path TheSource(const fs::path& source) { return source; }
fs::path TheOutput(const fs::path& source) { return OutputPathFor(source); }
[[maybe_unused]] std::error_condition Is(Refusal refusal) {
  return {static_cast<int>(refusal), RefusalCategory()};
}

const Failure kFailures[] = {
    {
        .name = "SourceMissing",
        .setUp =
            [](const fs::path& dir) {
              Keep(dir / "paper_lines_removed.txt", "earlier");
              return dir / "paper.txt";
            },
        .operation = Operation::kOpen,
        .file = TheSource,
        .code = std::errc::no_such_file_or_directory,
    },
    {
        .name = "SourceIsAFolder",
        .setUp =
            [](const fs::path& dir) {
              fs::create_directory(dir / "notes.d");
              Keep(dir / "notes_lines_removed.txt", "earlier");
              return dir / "notes.d";
            },
        .operation = Operation::kOpen,
        .file = TheSource,
        .code = std::errc::is_a_directory,
    },
    {
        .name = "FolderAtTheOutputPath",
        .setUp =
            [](const fs::path& dir) {
              fs::create_directory(dir / "paper_lines_removed.txt");
              Keep(dir / "paper_lines_removed.txt/kept.txt", "earlier");
              return Keep(dir / "paper.txt", "A");
            },
        .operation = Operation::kReplace,
        .file = TheOutput,
#ifdef _WIN32
        .code = std::errc::permission_denied,
#else
        .code = std::errc::is_a_directory,
#endif
    },
#ifndef _WIN32
    {
        // Nothing stands at the output path, so it is not a replacement that fails.
        .name = "OutputNameTooLong",
        .setUp =
            [](const fs::path& dir) { return Keep(dir / (std::string(250, 'n') + ".txt"), "A"); },
        .operation = Operation::kCreate,
        .file = TheOutput,
        .code = std::errc::filename_too_long,
    },
    {
        // /proc takes no new files, even from root; its files can still be read. The system's
        // "No such file or directory" would mislead: the folder is there.
        .name = "OutputFolderTakesNoNewFiles",
        .setUp = [](const fs::path&) { return fs::path("/proc/version"); },
        .operation = Operation::kCreate,
        .file = TheOutput,
        .code = Is(Refusal::kFolderHoldsNoFiles),
    },
    {
        // Replacing the output would replace the only copy of the source's text.
        .name = "SourceIsALinkToItsOutput",
        .setUp =
            [](const fs::path& dir) {
              Keep(dir / "paper_lines_removed.txt", "Original\r\ntext\r\n");
              fs::create_symlink("paper_lines_removed.txt", dir / "paper.txt");
              return dir / "paper.txt";
            },
        .operation = Operation::kReplace,
        .file = TheOutput,
        .code = Is(Refusal::kSourceIsItsOwnOutput),
    },
    {
        // The same, with the output named through another path to the folder.
        .name = "SourceIsALinkToItsOutputInAFolderLink",
        .setUp =
            [](const fs::path& dir) {
              Keep(dir / "paper_lines_removed.txt", "Original\r\ntext\r\n");
              fs::create_symlink("paper_lines_removed.txt", dir / "paper.txt");
              fs::create_directory_symlink(".", dir / "alias");
              return dir / "alias/paper.txt";
            },
        .operation = Operation::kReplace,
        .file = TheOutput,
        .code = Is(Refusal::kSourceIsItsOwnOutput),
    },
    {
        // A link to the output, kept in another folder that links back.
        .name = "SourceLinksToItsOutputThroughAnotherFolder",
        .setUp =
            [](const fs::path& dir) {
              fs::create_directory(dir / "a");
              fs::create_directory_symlink("a", dir / "b");
              Keep(dir / "a/paper_lines_removed.txt", "Original\r\ntext\r\n");
              fs::create_symlink("../b/paper_lines_removed.txt", dir / "a/paper.txt");
              return dir / "a/paper.txt";
            },
        .operation = Operation::kReplace,
        .file = TheOutput,
        .code = Is(Refusal::kSourceIsItsOwnOutput),
    },
#endif
};

class ConvertFileFailure : public ConvertFileTest, public ::testing::WithParamInterface<Failure> {};

// Each failure leaves the source, an earlier output and the rest of the folder as they were,
// and no temporary file.
TEST_P(ConvertFileFailure, IsReportedAndChangesNothing) {
  const Failure& failure = GetParam();
  const fs::path source = failure.setUp(dir_);
  const auto before = Snapshot();
  EXPECT_THAT([&] { ConvertAlone(source); },
              Throws<ConversionError>(
                  AllOf(Property("operation", &ConversionError::operation, failure.operation),
                        Property("path", &ConversionError::path, failure.file(source)),
                        Property("code", &ConversionError::code, Eq(failure.code)))));
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Failures, ConvertFileFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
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
    ConvertAlone(source);
    EXPECT_EQ(Read(source), text) << (hard ? "hard link" : "symlink");
    EXPECT_FALSE(fs::is_symlink(Path("paper_lines_removed.txt")));
    EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
    EXPECT_EQ(fs::hard_link_count(source), 1u);
    EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
  }
}

// p.txt -> p_lines_removed.txt -> real.txt: the link at the output path is replaced like any
// other, real.txt keeps its text, and p.txt shows the result from then on. Nothing is lost.
TEST_F(ConvertFileTest, ChainThroughTheOutputReplacesOnlyTheLink) {
  Write("real.txt", "A\r\nb\r\n");
  fs::create_symlink("real.txt", Path("p_lines_removed.txt"));
  fs::create_symlink("p_lines_removed.txt", Path("p.txt"));
  ConvertAlone(Path("p.txt"));
  EXPECT_EQ(Read(Path("real.txt")), "A\r\nb\r\n");
  EXPECT_FALSE(fs::is_symlink(Path("p_lines_removed.txt")));
  EXPECT_EQ(Read(Path("p.txt")), "\r\nAb\r\n");
  // Converting p.txt again would now replace the only copy of the result: refused.
  EXPECT_THAT([&] { ConvertAlone(Path("p.txt")); },
              ThrowsMessage<ConversionError>(::testing::HasSubstr("It is the source itself")));
}

// A folder whose path is longer than the system takes in one piece (PATH_MAX) once the file
// name is added: the source is named relative to it, as by a user inside it, and through a
// short link to it.
TEST_F(ConvertFileTest, OwnOutputIsRefusedWhateverThePathLength) {
  struct WorkingFolder {
    fs::path start = fs::current_path();
    ~WorkingFolder() { fs::current_path(start); }
  } restore;
  fs::current_path(dir_);
  fs::path deep;  // relative to dir_, so that a link can name it
  while ((dir_ / deep).native().size() < 4080) {
    const std::size_t left = 4080 - (dir_ / deep).native().size();
    deep /= std::string(std::min<std::size_t>(200, std::max<std::size_t>(left, 2)), 'd');
    fs::create_directory(deep.filename());  // one step at a time, as the whole path is too long
    fs::current_path(deep.filename());
  }
  std::ofstream("q_lines_removed.txt", std::ios::binary) << "Only\r\ncopy\r\n";
  fs::create_symlink("q_lines_removed.txt", "q.txt");
  fs::create_directory_symlink(deep, dir_ / "short");
  for (const fs::path& source : {fs::path("q.txt"), dir_ / "short/q.txt"}) {
    EXPECT_THAT([&] { ConvertAlone(source); },
                Throws<ConversionError>(
                    Property(&ConversionError::code, Eq(Is(Refusal::kSourceIsItsOwnOutput)))))
        << source;
    EXPECT_EQ(Read("q_lines_removed.txt"), "Only\r\ncopy\r\n") << source;
  }
  EXPECT_THAT(NamesIn("."), ElementsAre("q.txt", "q_lines_removed.txt"));
}

// ConvertFile's pass runs into a ReplacementFile: a read failure after several buffers were
// written must leave the earlier output and take the partial one away.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::size_t good) : good_(good) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    if (good_ == 0) {
      throw ConversionError(Operation::kRead, "/x/paper.txt",
                            std::make_error_code(std::errc::io_error));
    }
    const std::size_t count = std::min(buffer.size(), good_);
    std::fill_n(buffer.data(), count, 'a');
    good_ -= count;
    return count;
  }

 private:
  std::size_t good_;
};

TEST_F(ConvertFileTest, ReadFailureMidPassKeepsEarlierOutput) {
  Write("paper_lines_removed.txt", "earlier");
  {
    const File original = File::OpenForReading(Write("paper.txt", ""));
    ReplacementFile replacement(Path("paper_lines_removed.txt"), original);
    FailingSource source(3 * kDefaultBufferSize + 5);
    EXPECT_THROW(JoinContinuationLines(source, replacement.file()), ConversionError);
  }
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}
#endif

}  // namespace
}  // namespace parafold
