// parafold-cli on file systems that the test mounts for real: a full disk, a bind mount, a FUSE
// file system without unnamed files; and what it asks of the disk before it replaces a file.
// Mounting takes root: each test skips with the reason where the machine does not allow it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
using ::testing::ElementsAre;

class CliFilesystemTest : public test::TempDirTest {
 protected:
  void TearDown() override {
    for (auto at = mounts_.rbegin(); at != mounts_.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
    TempDirTest::TearDown();
  }

  // Each returns false, with `why_` set, where the machine does not allow the mount.
  bool MountTmpfs(const fs::path& at, const std::string& options) {
    fs::create_directory(at);
    return Mounted(::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0, at, "tmpfs");
  }
  bool Bind(const fs::path& from, const fs::path& at) {
    fs::create_directory(at);
    return Mounted(::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0, at,
                   "bind mount");
  }
  bool MountBindfs(const fs::path& from, const fs::path& at, const std::string& options = "") {
    fs::create_directory(at);
    const std::string command = "bindfs " + (options.empty() ? "" : "-o " + options + " ") + "'" +
                                from.string() + "' '" + at.string() + "'";
    return Mounted(std::system(command.c_str()) == 0, at, "bindfs (FUSE)");
  }

  // See the tests of an ACL the output cannot hold.
  static void ExpectOutputForItsOwnerAlone(const fs::path& file);

  std::string why_;

 private:
  bool Mounted(bool done, const fs::path& at, const std::string& what) {
    if (done) {
      mounts_.push_back(at);
    } else {
      why_ = "cannot mount a " + what + " here";
    }
    return done;
  }

  std::vector<fs::path> mounts_;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Sets an ACL of `entries` named users (uids from 20000, each may read) on `file`, and one more
// entry that shuts the user `shutOut` out; false where the file system refuses it.
bool SetLongAcl(const fs::path& file, int entries, uid_t shutOut) {
  const fs::path list = file.string() + ".acl";
  {
    std::ofstream out(list);
    for (int i = 0; i < entries; ++i) out << "u:" << 20000 + i << ":r\n";
    out << "u:" << shutOut << ":-\n";
  }
  const bool done = Shell("setfacl -M '" + list.string() + "' '" + file.string() + "' 2>/dev/null");
  fs::remove(list);
  return done;
}

// The permission bits of `path`, and whether it carries an ACL beyond them.
unsigned ModeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
bool HasAcl(const fs::path& path) {
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// A real ENOSPC in the middle of the pass: the earlier output stays and nothing is left.
TEST_F(CliFilesystemTest, FullDiskKeepsTheEarlierOutput) {
  if (!MountTmpfs(Path("small"), "size=1m")) GTEST_SKIP() << why_;
  Write("small/paper_lines_removed.txt", "earlier");
  const fs::path source = Write("small/paper.txt", test::TextOfSize(700 << 10));
  const auto before = Snapshot();
  const Outcome outcome = RunCli({source.string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "parafold-cli: Cannot write " +
                             Quoted(Path("small/paper_lines_removed.txt")) +
                             ": No space left on device\n");
  EXPECT_EQ(Snapshot(), before);
}

// The output's room is asked for at once, as much as the source takes, and what the output did
// not use is given back: also where the disk has room for the output but not for that much.
TEST_F(CliFilesystemTest, RoomSetAsideForTheOutputIsGivenBack) {
  std::string text = "Title\n";  // joins into half its size
  while (text.size() < (5 << 19)) text += "x\n";
  const std::string expected = test::JoinFilePlainly(text);
  struct Case {
    const char* size;  // of the tmpfs, which holds the source too
    bool roomForSource;
  };
  for (const Case& c : {Case{"16m", true}, Case{"4m", false}}) {
    SCOPED_TRACE(c.size);
    const fs::path folder = Path(std::string("disk") + c.size);
    if (!MountTmpfs(folder, std::string("size=") + c.size)) GTEST_SKIP() << why_;
    const fs::path source = folder / "paper.txt";
    std::ofstream(source, std::ios::binary) << text;
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(folder.c_str(), &disk), 0);
    ASSERT_EQ(static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= text.size(),
              c.roomForSource);
    const Outcome outcome = RunCli({source.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const fs::path output = folder / "paper_lines_removed.txt";
    EXPECT_EQ(Read(output), expected);
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_LE(static_cast<std::uint64_t>(status.st_blocks) * 512, status.st_size + 4095);
  }
}

// A source ACL that the output's file system cannot hold (cp converts such sources too): the
// output falls back to the permission bits, giving everyone but its owner the least the source
// gives anyone but its owner. The ACL shuts the user 65534 out of a source the others may read,
// so the output is its owner's alone.
void CliFilesystemTest::ExpectOutputForItsOwnerAlone(const fs::path& file) {
  const Outcome outcome = RunCli({file.string()}, {.umask = 022});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const fs::path output = file.parent_path() / "paper_lines_removed.txt";
  EXPECT_EQ(Read(output), "\r\nAb\r\n");
  EXPECT_EQ(ModeOf(output), 0600u);
  EXPECT_FALSE(HasAcl(output));
  EXPECT_THAT(NamesIn(file.parent_path()), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

// 600 entries fit in tmpfs, not in the one block ext4 gives them: ENOSPC.
TEST_F(CliFilesystemTest, LongAclOnTmpfsFallsBackToNarrowerBitsOnDisk) {
  if (!MountTmpfs(Path("tm"), "size=1m")) GTEST_SKIP() << why_;
  const fs::path source = Write("tm/paper.txt", "A\r\nb");
  fs::permissions(source, fs::perms(0644));
  if (SetLongAcl(Write("probe.txt", ""), 600, 65534)) {
    GTEST_SKIP() << "this file system holds an ACL of 600 entries";
  }
  fs::remove(Path("probe.txt"));
  if (!SetLongAcl(source, 600, 65534)) GTEST_SKIP() << "tmpfs takes no ACL here";
  fs::create_directory(Path("disk"));
  fs::create_symlink("../tm/paper.txt", Path("disk/paper.txt"));
  ExpectOutputForItsOwnerAlone(Path("disk/paper.txt"));
}

// A FUSE file system that keeps extended attributes read-only.
TEST_F(CliFilesystemTest, ReadOnlyExtendedAttributesFallBackToNarrowerBits) {
  fs::create_directory(Path("real"));
  const fs::path source = Write("real/paper.txt", "A\r\nb");
  fs::permissions(source, fs::perms(0644));
  if (!SetLongAcl(source, 2, 65534)) GTEST_SKIP() << "this file system has no ACLs";
  if (!MountBindfs(Path("real"), Path("fuse"), "xattr-ro")) GTEST_SKIP() << why_;
  ExpectOutputForItsOwnerAlone(Path("fuse/paper.txt"));
}

// Where the output's access cannot be set (FUSE denies both the ACL and the chmod that would
// stand for it), the conversion fails rather than give more than the source: and the named
// temporary file, made before the failure, is removed with it, an earlier output kept.
TEST_F(CliFilesystemTest, FailedAccessStepLeavesNoTemporaryFile) {
  fs::create_directory(Path("real"));
  const fs::path source = Write("real/paper.txt", "A\r\nb");
  Write("real/paper_lines_removed.txt", "earlier");
  if (!SetLongAcl(source, 2, 65534)) GTEST_SKIP() << "this file system has no ACLs";
  if (!MountBindfs(Path("real"), Path("fuse"), "xattr-ro,chmod-deny")) GTEST_SKIP() << why_;
  if (const int probe = ::open(Path("fuse").c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
      probe >= 0) {
    ::close(probe);
    GTEST_SKIP() << "this FUSE file system has unnamed files";
  }
  const Outcome outcome = RunCli({Path("fuse/paper.txt").string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "parafold-cli: Cannot create " +
                             Quoted(Path("fuse/paper_lines_removed.txt")) +
                             ": Operation not permitted\n");
  // FUSE shows a file removed while open as .fuse_hidden* until the closing reaches it.
  for (int waited = 0; NamesIn(Path("real")).size() > 2 && waited < 10000; waited += 10) {
    ::usleep(10000);
  }
  EXPECT_THAT(NamesIn(Path("real")), ElementsAre("paper.txt", "paper_lines_removed.txt"));
  EXPECT_EQ(Read(Path("real/paper_lines_removed.txt")), "earlier");
}

// A sysfs file says it holds 4096 bytes and holds fewer, as a FUSE file can: the reads that end
// early end the file, since its size and time stay as they were (cat reads it so too).
TEST_F(CliFilesystemTest, FileShorterThanItsSizeIsReadToItsEnd) {
  fs::path found;
  std::string text;
  std::error_code error;
  for (const char* folder : {"/sys/kernel/mm/transparent_hugepage", "/sys/kernel", "/sys/power",
                             "/sys/module/kernel/parameters"}) {
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (!entry.is_regular_file(error) || fs::file_size(entry.path(), error) != 4096) continue;
      text = Read(entry.path());
      if (!text.empty() && text.size() < 4096) {
        found = entry.path();
        break;
      }
    }
    if (!found.empty()) break;
  }
  if (found.empty()) GTEST_SKIP() << "no readable sysfs file that holds less than its size here";
  fs::create_symlink(found, Path("sysfs.txt"));
  const fs::path output = Path("sysfs_lines_removed.txt");
  Outcome outcome = RunCli({Path("sysfs.txt").string()});
  EXPECT_EQ(outcome.status, 0) << found << ": " << outcome.err;
  EXPECT_EQ(Read(output), test::JoinFilePlainly(text)) << found;
  outcome = RunCli({"-p", Path("sysfs.txt").string()});
  EXPECT_EQ(outcome.status, 0) << found << ": " << outcome.err;
  EXPECT_FALSE(Read(output).empty());
}

// bm/p.txt links to ../bm2/p_lines_removed.txt, and bm2 is bm bound elsewhere: the link leads
// to the very entry at the output path, whose text would be lost in the replace.
TEST_F(CliFilesystemTest, OwnOutputThroughABindMountIsRefused) {
  fs::create_directory(Path("bm"));
  if (!Bind(Path("bm"), Path("bm2"))) GTEST_SKIP() << why_;
  Write("bm/p_lines_removed.txt", "Only\r\ncopy\r\n");
  fs::create_symlink("../bm2/p_lines_removed.txt", Path("bm/p.txt"));
  const Outcome outcome = RunCli({Path("bm/p.txt").string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "parafold-cli: Cannot replace " + Quoted(Path("bm/p_lines_removed.txt")) +
                             ": It is the source itself, reached through a link\n");
  EXPECT_EQ(Read(Path("bm/p_lines_removed.txt")), "Only\r\ncopy\r\n");
  EXPECT_THAT(NamesIn(Path("bm")), ElementsAre("p.txt", "p_lines_removed.txt"));
}

// Where the file system has no unnamed files (FUSE here, as exFAT or some network file systems),
// the output is written under a temporary name.
class CliNamedTemporaryTest : public CliFilesystemTest {
 protected:
  void SetUp() override {
    CliFilesystemTest::SetUp();
    fs::create_directory(Path("real"));
    if (!MountBindfs(Path("real"), Path("fuse"))) GTEST_SKIP() << why_;
    if (const int probe = ::open(Path("fuse").c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
        probe >= 0) {
      ::close(probe);
      GTEST_SKIP() << "this FUSE file system has unnamed files";
    }
  }

  // Waits until the folder under the mount holds `expected`: FUSE keeps a file removed while
  // open as .fuse_hidden* until the closing reaches it, a moment after the program ended.
  std::vector<std::string> SettledNames(const std::vector<std::string>& expected) const {
    for (int waited = 0; NamesIn(Path("real")) != expected && waited < 10000; waited += 10) {
      ::usleep(10000);
    }
    return NamesIn(Path("real"));
  }
};

// Every signal that would end the program from outside removes the temporary file before the
// program ends as that signal would end it.
TEST_F(CliNamedTemporaryTest, SignalsRemoveTheNamedTemporaryFile) {
  // The source is a FIFO, so that the pass is known to be under way when the signal comes.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  fs::create_symlink(Path("fifo"), Path("real/paper.txt"));
  Write("real/paper_lines_removed.txt", "earlier");
  const std::regex temporary(R"(\.parafold-[0-9a-f]{8}\.tmp)");

  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGPIPE, SIGPOLL, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    Cli cli({Path("fuse/paper.txt").string()});
    const int fifo = test::FeedFifo(Path("fifo"), 2 << 20);
    ASSERT_GE(fifo, 0) << "parafold-cli never read its source";
    bool named = false;  // the temporary file is there, under its name, while the pass runs
    for (int waited = 0; !named && waited < 10000; waited += 10) {
      for (const std::string& name : NamesIn(Path("real")))
        named |= std::regex_match(name, temporary);
      if (!named) ::usleep(10000);
    }
    EXPECT_TRUE(named) << "no named temporary file seen";

    cli.Signal(signal);
    ::close(fifo);
    EXPECT_EQ(cli.Wait().status, 128 + signal) << strsignal(signal);
    EXPECT_THAT(SettledNames({"paper.txt", "paper_lines_removed.txt"}),
                ElementsAre("paper.txt", "paper_lines_removed.txt"))
        << strsignal(signal);
    EXPECT_TRUE(Read(Path("real/paper_lines_removed.txt")) == "earlier") << strsignal(signal);
  }
}

// A write past the file-size limit (ulimit -f) fails with EFBIG like any failed write: reported,
// the temporary file removed, the earlier output kept, and the next FILE converted.
TEST_F(CliNamedTemporaryTest, FileSizeLimitIsReportedAndTheNextFileConverted) {
  Write("real/big_lines_removed.txt", "earlier");
  Write("real/big.txt", test::TextOfSize(4 << 20));
  Write("real/small.txt", "A\r\nb");
  const Outcome outcome = RunCli({Path("fuse/big.txt").string(), Path("fuse/small.txt").string()},
                                 {.fileSize = 1 << 20});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "parafold-cli: Cannot write " +
                             Quoted(Path("fuse/big_lines_removed.txt")) + ": File too large\n");
  EXPECT_EQ(outcome.out, Path("fuse/small_lines_removed.txt").string() + "\n");
  const std::vector<std::string> expected = {"big.txt", "big_lines_removed.txt", "small.txt",
                                             "small_lines_removed.txt"};
  EXPECT_EQ(SettledNames(expected), expected);
  EXPECT_EQ(Read(Path("real/big_lines_removed.txt")), "earlier");
  EXPECT_EQ(Read(Path("real/small_lines_removed.txt")), "\r\nAb\r\n");
}

// parafold-cli run under strace, which logs to `log` the flushes and renames it asks of the
// system. (LeakSanitizer will not run under a tracer, so a sanitized build runs without it here.)
test::ChildSetup Traced(const fs::path& log) {
  return {.runner = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o",
                     log.string(), "-e",
                     "trace=fsync,fdatasync,syncfs,sync_file_range,rename,renameat,renameat2"}};
}

// The flushes and renames in a log of Traced(), in order.
std::vector<std::string> FlushesAndRenamesIn(const fs::path& log) {
  std::vector<std::string> calls;
  std::ifstream in(log);
  const std::regex call(R"(^(?:\d+\s+)?(\w+)\()");
  for (std::string line; std::getline(in, line);) {
    // Which call of each kind the C library makes varies; what matters is flush, then rename.
    if (std::smatch match; std::regex_search(line, match, call)) {
      calls.push_back(match[1].str().starts_with("rename") ? "rename" : "flush");
    }
  }
  return calls;
}

// The flushes and renames of a conversion of `source`. Empty, with `why` set, where strace
// cannot trace it.
std::vector<std::string> FlushesAndRenames(const fs::path& source, const fs::path& log,
                                           std::string& why) {
  const Outcome outcome = RunCli({source.string()}, Traced(log));
  if (outcome.status != 0) {
    why = "strace cannot trace parafold-cli here: " + outcome.err.substr(0, outcome.err.find('\n'));
    return {};
  }
  return FlushesAndRenamesIn(log);
}

// An earlier output is flushed to disk before it is replaced, so that a crash right after
// cannot leave an empty file in its place; a new output needs no flush, since nothing can be
// lost there.
TEST_F(CliFilesystemTest, FlushesOnlyBeforeReplacingAnEarlierOutput) {
  const fs::path source = Write("paper.txt", "A\r\nb");
  std::string why;
  const std::vector<std::string> first = FlushesAndRenames(source, Path("first.log"), why);
  if (first.empty()) GTEST_SKIP() << why;
  EXPECT_THAT(first, ElementsAre("rename"));
  EXPECT_THAT(FlushesAndRenames(source, Path("second.log"), why), ElementsAre("flush", "rename"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
}

// Whether something stands at the output path is decided at the replace itself: an output
// saved there while the conversion ran (by another conversion, or by a user) is flushed over
// like any earlier output. The source is a FIFO, so the output is known to come mid-run.
TEST_F(CliFilesystemTest, FlushesBeforeReplacingAnOutputThatCameDuringTheRun) {
  std::string why;
  if (FlushesAndRenames(Write("probe.txt", "A"), Path("probe.log"), why).empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(::mkfifo(Path("paper.txt").c_str(), 0644), 0);
  Cli cli({Path("paper.txt").string()}, Traced(Path("run.log")));
  const int fifo = test::FeedFifo(Path("paper.txt"), 1 << 20);
  ASSERT_GE(fifo, 0) << "parafold-cli never read its source";
  Write("paper_lines_removed.txt", "saved meanwhile");
  ::close(fifo);
  const Outcome outcome = cli.Wait();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(FlushesAndRenamesIn(Path("run.log")), ElementsAre("flush", "rename"));
  EXPECT_EQ(fs::file_size(Path("paper_lines_removed.txt")),
            test::JoinFilePlainly(test::TextOfSize(1 << 20)).size());
}

}  // namespace
}  // namespace parafold
