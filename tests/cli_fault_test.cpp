// Real faults met by parafold-cli, run as a child process: each must be reported on standard
// error with the file and the system's reason, end with status 1, and lose nothing: the source
// and an earlier output stay as they were and no file is added to or left in the folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "reference_join.h"
#include "temp_dir.h"

namespace parafold {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::Outcome;
using test::RunCli;

// A folder with the immutable flag takes no new entries and lets none be replaced, even for
// root. Returns false where the file system has no such flag.
bool SetImmutable(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

class CliFaultTest : public test::TempDirTest {
 protected:
  void TearDown() override {
    if (!locked_.empty()) SetImmutable(locked_, false);
    TempDirTest::TearDown();
  }

  fs::path locked_;
};

struct Fault {
  const char* name;
  // Prepares the folder and returns the argument given to parafold-cli.
  // A folder made immutable goes to `locked`, so that it can be cleared afterwards.
  std::function<fs::path(const fs::path& dir, fs::path& locked)> setUp;
  // The message after "parafold-cli: ", given the argument.
  std::function<std::string(const fs::path& arg)> message;
  test::ChildSetup limits = {};
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

const fs::path& Keep(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const Fault kFaults[] = {
    {
        .name = "SourceMissing",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              Keep(dir / "paper_lines_removed.txt", "earlier");
              return dir / "paper.txt";
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot open '" + arg.string() + "' for reading: No such file or directory";
            },
    },
    {
        // A name can neither break the message's line nor send the terminal an escape.
        .name = "SourceNameHoldsANewlineAndAnEscape",
        .setUp = [](const fs::path& dir, fs::path&) { return dir / "a\nb\x1b[2J.txt"; },
        .message =
            [](const fs::path& arg) {
              return "Cannot open '" + arg.parent_path().string() +
                     "/a'$'\\n''b'$'\\033''[2J.txt' for reading: No such file or directory";
            },
    },
    {
        .name = "SourceIsAFolder",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              fs::create_directory(dir / "notes.d");
              Keep(dir / "notes_lines_removed.txt", "earlier");
              return dir / "notes.d";
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot open '" + arg.string() + "' for reading: Is a directory";
            },
    },
    {
        // The output's folder is the source's, so it is there; /proc is a folder that has no
        // such file and takes no new ones.
        .name = "OutputFolderTakesNoNewFiles",
        .setUp = [](const fs::path&, fs::path&) { return fs::path("/proc/version"); },
        .message =
            [](const fs::path&) {
              return "Cannot create '/proc/version_lines_removed.txt': Its folder cannot hold "
                     "files\nparafold-cli: convert it from standard input instead: parafold-cli < "
                     "'/proc/version' > OUTPUT";
            },
    },
    {
        // A pipe's name, as `parafold-cli <(COMMAND)` gives it: /dev/fd holds no files.
        .name = "SourceIsAPipesName",
        .setUp =
            [](const fs::path&, fs::path&) {
              int ends[2];
              if (::pipe(ends) != 0 || ::write(ends[1], "A\nb", 3) != 3) return fs::path();
              ::close(ends[1]);
              return fs::path("/dev/fd/" + std::to_string(ends[0]));  // parafold-cli has it too
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot create '" + arg.string() +
                     "_lines_removed.txt': Its folder cannot hold files\nparafold-cli: give its "
                     "text on standard input instead: COMMAND | parafold-cli > OUTPUT";
            },
    },
    {
        .name = "OutputFolderIsImmutable",
        .setUp =
            [](const fs::path& dir, fs::path& locked) {
              fs::create_directory(dir / "locked");
              Keep(dir / "locked/paper_lines_removed.txt", "earlier");
              const fs::path source = Keep(dir / "locked/paper.txt", "A\r\nb");
              if (!SetImmutable(dir / "locked", true)) return fs::path();
              locked = dir / "locked";
              return source;
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot create '" + (arg.parent_path() / "paper_lines_removed.txt").string() +
                     "': Operation not permitted";
            },
    },
    {
        .name = "OutputPathIsAFolder",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              fs::create_directory(dir / "paper_lines_removed.txt");
              Keep(dir / "paper_lines_removed.txt/kept.txt", "earlier");
              return Keep(dir / "paper.txt", "A\r\nb");
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot replace '" + (arg.parent_path() / "paper_lines_removed.txt").string() +
                     "': Is a directory";
            },
    },
    {
        // Replacing the output would replace the source's only copy.
        .name = "SourceIsALinkToItsOutput",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              Keep(dir / "paper_lines_removed.txt", "earlier");
              fs::create_symlink("paper_lines_removed.txt", dir / "paper.txt");
              return dir / "paper.txt";
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot replace '" + (arg.parent_path() / "paper_lines_removed.txt").string() +
                     "': It is the source itself, reached through a link";
            },
    },
    {
        // A real EFBIG: the output grows past the child's file size limit in the middle of
        // the pass, after several buffers were written.
        .name = "WriteFailsMidPass",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              Keep(dir / "paper_lines_removed.txt", "earlier");
              return Keep(dir / "paper.txt", test::TextOfSize(4 << 20));
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot write '" + (arg.parent_path() / "paper_lines_removed.txt").string() +
                     "': File too large";
            },
        .limits = {.fileSize = 1 << 20},
    },
    {
        // A real EIO: the source opens, and reading it fails inside the pass, after the
        // temporary output was created. (The memory of a process has nothing mapped at 0.)
        .name = "ReadFailsInThePass",
        .setUp =
            [](const fs::path& dir, fs::path&) {
              Keep(dir / "paper_lines_removed.txt", "earlier");
              fs::create_symlink("/proc/self/mem", dir / "paper.txt");
              return dir / "paper.txt";
            },
        .message =
            [](const fs::path& arg) {
              return "Cannot read '" + arg.string() + "': Input/output error";
            },
    },
};

class CliFault : public CliFaultTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(CliFault, IsReportedAndLosesNothing) {
  const Fault& fault = GetParam();
  const fs::path arg = fault.setUp(dir_, locked_);
  if (arg.empty()) GTEST_SKIP() << "the system cannot make this fault here";
  const auto before = Snapshot();

  const Outcome outcome = RunCli({arg.string()}, fault.limits);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "parafold-cli: " + fault.message(arg) + "\n");
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, CliFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The fault stops only its own file: the next one is still converted.
TEST_F(CliFaultTest, WriteFailureStopsOnlyThatFile) {
  const fs::path big = Write("big.txt", test::TextOfSize(4 << 20));
  const fs::path small = Write("small.txt", "A\r\nb");
  const Outcome outcome = RunCli({big.string(), small.string()}, {.fileSize = 1 << 20});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Path("small_lines_removed.txt").string() + "\n");
  EXPECT_THAT(outcome.err, ::testing::StartsWith("parafold-cli: Cannot write '"));
  EXPECT_EQ(Read(Path("small_lines_removed.txt")), "\r\nAb\r\n");
  EXPECT_THAT(Names(), ::testing::ElementsAre("big.txt", "small.txt", "small_lines_removed.txt"));
}

// A conversion killed in the middle of its pass (power cut, kill -9, a closed terminal) gets no
// chance to clean up, so the unfinished output must be a file without a name. The source is a
// FIFO, so the pass is known to be under way, and to stay there, when the kill comes.
TEST_F(CliFaultTest, KilledMidPassLeavesNoFile) {
  const int probe = ::open(dir_.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no files without a name";
  ::close(probe);
  Write("paper_lines_removed.txt", "earlier");
  ASSERT_EQ(::mkfifo(Path("paper.txt").c_str(), 0644), 0);
  Cli cli({Path("paper.txt").string()});
  const int fifo = test::FeedFifo(Path("paper.txt"), 2 << 20);
  ASSERT_GE(fifo, 0) << "parafold-cli never read its source";
  cli.Kill();
  ::close(fifo);
  EXPECT_EQ(cli.Wait().status, 128 + SIGKILL);
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ::testing::ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

// Two sources with the same output name converted at once, each twice: every run succeeds, the
// output is one whole result, never a mix of the two, and no temporary file is left.
TEST_F(CliFaultTest, ConcurrentConversionsLeaveOneWholeResult) {
  std::string first = test::TextOfSize(3 << 20), second = first;
  for (char& c : second) c = c == 'S' ? 'W' : c == 'g' ? 'G' : c;
  const fs::path a = Write("paper.txt", first);
  const fs::path b = Write("paper.md", second);
  const std::string output = Path("paper_lines_removed.txt").string();
  const std::string joinedFirst = test::JoinFilePlainly(first);
  const std::string joinedSecond = test::JoinFilePlainly(second);
  ASSERT_NE(joinedFirst, joinedSecond);

  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Cli>> runs;
    for (const fs::path& source : {a, b, a, b}) {
      runs.push_back(std::make_unique<Cli>(std::vector<std::string>{source.string()}));
    }
    for (auto& run : runs) {
      const Outcome outcome = run->Wait();
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.out, output + "\n");
    }
    const std::string result = Read(output);
    EXPECT_TRUE(result == joinedFirst || result == joinedSecond)
        << "round " << round << ": a mixed result of " << result.size() << " bytes";
    EXPECT_THAT(Names(),
                ::testing::ElementsAre("paper.md", "paper.txt", "paper_lines_removed.txt"));
  }
  EXPECT_EQ(Read(a), first);
  EXPECT_EQ(Read(b), second);
}

// A source changed while it is read, for real: parafold-cli runs under strace, which holds back
// each read of the pass, and the test changes the source once the pass has begun. The result
// would be of a text that never existed whole, so it is refused, naming the file, and an
// earlier output stays.
struct SourceChange {
  const char* name;
  std::size_t size;      // of the source: 512 KiB and more is joined by two threads
  const char* readCall;  // the pass's reads, which strace slows down (with those listed)
  const char* begun;     // a line of strace's log once the pass is under way, as a regex
  std::function<void(const fs::path& source)> change;
};

void PrintTo(const SourceChange& change, std::ostream* out) { *out << change.name; }

void Resize(const fs::path& source, std::uintmax_t size) { fs::resize_file(source, size); }

const SourceChange kSourceChanges[] = {
    {
        .name = "TruncatedDuringTheThreadedPass",
        .size = 4 << 20,
        .readCall = "pread64",
        .begun = R"(pread64.*= \d{5,})",  // a chunk was read
        .change = [](const fs::path& source) { Resize(source, 300 << 10); },
    },
    {
        .name = "GrownDuringTheThreadedPass",
        .size = 4 << 20,
        .readCall = "pread64",
        .begun = R"(pread64.*= \d{5,})",
        .change =
            [](const fs::path& source) {
              std::ofstream(source, std::ios::binary | std::ios::app) << "More\r\ntext\r\n";
            },
    },
    {
        .name = "RewrittenInPlaceDuringTheThreadedPass",
        .size = 4 << 20,
        .readCall = "pread64",
        .begun = R"(pread64.*= \d{5,})",
        .change =
            [](const fs::path& source) {
              std::fstream(source, std::ios::binary | std::ios::in | std::ios::out) << "Rewritten";
            },
    },
    {
        // The one read of a small file comes after the cut: it ends before the size at the start.
        .name = "TruncatedBeforeTheStreamReads",
        .size = 200 << 10,
        .readCall = "read",
        // The file to write is made after the source's size at the start is taken.
        .begun = R"(openat\(.*(O_TMPFILE|\.parafold-))",
        .change = [](const fs::path& source) { Resize(source, 100 << 10); },
    },
    {
        // Cut before the read, and grown back to its size with its time set back once the read
        // has ended, before the pass looks at the file again (its looks are slowed too): the
        // size and time say nothing changed, yet there is text past where the reads ended.
        .name = "CutAndGrownBackWithTheTimeSetBack",
        .size = 200 << 10,
        .readCall = "read,fstat,newfstatat",
        .begun = R"(openat\(.*(O_TMPFILE|\.parafold-))",
        .change =
            [](const fs::path& source) {
              struct stat before {};
              ASSERT_EQ(::stat(source.c_str(), &before), 0);
              const std::string text = test::TextOfSize(200 << 10);
              Resize(source, 100 << 10);
              // The reads of what is left, in as many pieces as the pass asks for, then the
              // read of that same file that finds its end (and no other program's, as a
              // sanitizer's own reads at the start).
              const std::regex read(R"(\bread\((\d+), .*\) += (\d+)\b)");
              const std::regex opened(R"(\bopenat\(.*\) += (\d+)\b)");  // a descriptor anew
              bool end = false;
              for (int waited = 0; !end && waited < 10000; waited += 2) {
                std::ifstream in(source.parent_path() / "strace.log");
                std::map<std::string, long long> taken;  // bytes read from each descriptor open
                std::smatch match;
                for (std::string line; !end && std::getline(in, line);) {
                  if (std::regex_search(line, match, opened)) taken[match[1]] = 0;
                  if (!std::regex_search(line, match, read)) continue;
                  const long long count = std::stoll(match[2]);
                  end = count == 0 && taken[match[1]] == 100 << 10;
                  taken[match[1]] += count;
                }
                if (!end) ::usleep(2000);
              }
              ASSERT_TRUE(end) << "the reads never ended";
              std::ofstream(source, std::ios::binary | std::ios::in | std::ios::out) << text;
              const timespec times[2] = {before.st_atim, before.st_mtim};
              ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
            },
    },
};

class SourceChanged : public CliFaultTest, public ::testing::WithParamInterface<SourceChange> {};

TEST_P(SourceChanged, IsReportedAndKeepsTheEarlierOutput) {
  const SourceChange& change = GetParam();
  Write("paper_lines_removed.txt", "earlier");
  const fs::path source = Write("paper.txt", test::TextOfSize(change.size));
  const fs::path log = Path("strace.log");
  const std::string slowed = std::string("inject=") + change.readCall + ":delay_enter=100000";
  Cli cli({source.string()},
          {.runner = {"env", "ASAN_OPTIONS=detect_leaks=0", "PARAFOLD_THREADS=2", "strace", "-f",
                      "-qq", "-o", log.string(), "-e",
                      std::string("trace=openat,") + change.readCall, "-e", slowed}});
  const std::regex underWay(change.begun);
  bool begun = false;
  for (int waited = 0; !begun && waited < 10000; waited += 2) {
    std::ifstream in(log);
    for (std::string line; !begun && std::getline(in, line);) {
      begun = std::regex_search(line, underWay);
    }
    if (!begun) ::usleep(2000);
  }
  if (!begun) {
    const Outcome outcome = cli.Wait();
    GTEST_SKIP() << "strace cannot slow parafold-cli down here: "
                 << outcome.err.substr(0, outcome.err.find('\n'));
  }
  change.change(source);
  const Outcome outcome = cli.Wait();

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "parafold-cli: Cannot read '" + source.string() + "': File changed as we read it\n");
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(),
              ::testing::ElementsAre("paper.txt", "paper_lines_removed.txt", "strace.log"));
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceChanged, ::testing::ValuesIn(kSourceChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parafold
