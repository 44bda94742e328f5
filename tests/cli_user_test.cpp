// parafold-cli run by an ordinary user, whom the system holds to the permission bits that root
// passes by: what the output's permissions become, and the faults that only such a user meets.
// Needs root to make the user; skips with the reason elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "cli_runner.h"
#include "reference_join.h"
#include "temp_dir.h"

namespace parafold {
namespace {

namespace fs = std::filesystem;
using test::ChildSetup;
using test::RunCli;

// A user made for this run, removed afterwards, and a copy of parafold-cli it may run wherever
// the build is.
class OrdinaryUser {
 public:
  OrdinaryUser() : name_("parafold-t" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
      why_ = "making a user takes root";
      return;
    }
    const std::string add =
        "useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " + name_;
    const passwd* entry = std::system(add.c_str()) == 0 ? ::getpwnam(name_.c_str()) : nullptr;
    if (entry == nullptr) {
      why_ = "useradd failed";
      return;
    }
    made_ = true;
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    char folder[] = "/tmp/parafold-cli-XXXXXX";
    folder_ = ::mkdtemp(folder);
    fs::permissions(folder_, fs::perms(0755));
    fs::copy_file(PARAFOLD_CLI, folder_ / "parafold-cli");
    // A temporary folder mounted noexec, say, would fail every test for another reason.
    if (const test::Outcome run = RunCli({"--version"}, As()); run.status != 0) {
      why_ = "the user cannot run parafold-cli: " + run.err.substr(0, run.err.find('\n'));
    }
  }
  ~OrdinaryUser() {
    if (made_) std::system(("userdel " + name_).c_str());
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  const std::string& why() const { return why_; }  // why there is no such user
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs parafold-cli as this user, with no other groups, under `umask`.
  ChildSetup As(int umask = 022) const {
    return {.runner = {"setpriv", "--reuid=" + std::to_string(uid_),
                       "--regid=" + std::to_string(gid_), "--clear-groups", "--"},
            .program = (folder_ / "parafold-cli").string(),
            .umask = umask};
  }

  void Own(const fs::path& path) const { ASSERT_EQ(::lchown(path.c_str(), uid_, gid_), 0) << path; }

 private:
  std::string name_;
  std::string why_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  fs::path folder_;
};

class CliUserTest : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { user_ = new OrdinaryUser; }
  static void TearDownTestSuite() {
    delete user_;
    user_ = nullptr;
  }
  void SetUp() override {
    TempDirTest::SetUp();
    if (!user_->why().empty()) GTEST_SKIP() << "no ordinary user: " << user_->why();
    user_->Own(dir_);
  }

  // A file of the user's with the given permission bits.
  fs::path Make(const std::string& name, const std::string& text, unsigned mode) const {
    const fs::path path = Write(name, text);
    user_->Own(path);
    fs::permissions(path, fs::perms(mode));
    return path;
  }

  static unsigned ModeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : ~0u;
  }

  static OrdinaryUser* user_;
};

OrdinaryUser* CliUserTest::user_ = nullptr;

// The output's permission bits are the source's, narrowed by the umask and by those of an
// earlier output it replaces: a private text never becomes readable by others.
TEST_F(CliUserTest, OutputIsNoMoreOpenThanTheSourceOrWhatItReplaces) {
  constexpr unsigned kNone = ~0u;
  struct Row {
    unsigned source;
    int umask;
    unsigned earlier;
    unsigned expected;
  } rows[] = {
      {0600, 022, kNone, 0600},
      {0640, 022, kNone, 0640},
      {0644, 022, kNone, 0644},
      {0600, 077, kNone, 0600},
      {0640, 077, kNone, 0600},
      {0644, 077, kNone, 0600},
      {0644, 022, 0600, 0600},
      {0640, 022, 0600, 0600},
      {0600, 022, 0400, 0400},
      {0644, 022, 0640, 0640},
      {0644, 077, 0640, 0600},
      {0600, 022, 0644, 0600},  // a more open earlier output opens nothing
  };
  for (const Row& row : rows) {
    const std::string what = "source " + std::to_string(row.source) + " umask " +
                             std::to_string(row.umask) + " earlier " + std::to_string(row.earlier);
    const fs::path source = Make("paper.txt", "A\r\nb", row.source);
    fs::remove(Path("paper_lines_removed.txt"));
    if (row.earlier != kNone) Make("paper_lines_removed.txt", "earlier", row.earlier);

    const test::Outcome outcome = RunCli({source.string()}, user_->As(row.umask));

    EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.err;
    EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n") << what;
    EXPECT_EQ(ModeOf(Path("paper_lines_removed.txt")), row.expected) << std::oct << what;
    EXPECT_EQ(ModeOf(source), row.source) << what;
  }
  EXPECT_THAT(Names(), ::testing::ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

// An earlier output that its owner made read-only is still replaced (the folder allows it), and
// the result stays read-only.
TEST_F(CliUserTest, ReadOnlyEarlierOutputIsReplacedAndStaysReadOnly) {
  const fs::path source = Make("paper.txt", "A\r\nb", 0644);
  Make("paper_lines_removed.txt", "earlier", 0444);
  const test::Outcome outcome = RunCli({source.string()}, user_->As());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
  EXPECT_EQ(ModeOf(Path("paper_lines_removed.txt")), 0444u);
}

// An earlier output its owner cannot read is replaced like any other, and the run still tells
// the outputs it wrote apart without reading them: the result, as closed as the earlier one, is
// listed, and a later FILE with the same output is refused.
TEST_F(CliUserTest, UnreadableEarlierOutputIsReplacedAndListed) {
  const fs::path source = Make("paper.txt", "A\r\nb", 0644);
  const fs::path other = Make("paper.csv", "C\r\nd", 0644);
  Make("paper_lines_removed.txt", "earlier", 0200);
  const test::Outcome outcome = RunCli({source.string(), other.string()}, user_->As());
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, Path("paper_lines_removed.txt").string() + "\n");
  EXPECT_THAT(outcome.err, ::testing::HasSubstr("was written from"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
  EXPECT_EQ(ModeOf(Path("paper_lines_removed.txt")), 0200u);
}

// A user who may start no further process or thread still gets a large file converted: the
// pass's second thread cannot start, and one thread does all the work.
TEST_F(CliUserTest, LargeFileIsConvertedWhenNoSecondThreadCanStart) {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) < 2) {
    GTEST_SKIP() << "one processor: the pass never starts a second thread";
  }
  test::ChildSetup limited = user_->As();
  // LeakSanitizer's check at exit needs a thread of its own, which the limit forbids too.
  limited.runner.insert(limited.runner.end(),
                        {"prlimit", "--nproc=1:1", "--", "env", "ASAN_OPTIONS=detect_leaks=0"});
  test::ChildSetup shell = limited;
  shell.program = "/bin/sh";
  if (RunCli({"-c", "/bin/true & wait"}, shell).status == 0) {
    GTEST_SKIP() << "the limit of one process does not hold this user back here";
  }
  std::string text;
  for (int line = 0; text.size() < (4 << 20); ++line) {
    text += (line % 9 == 0 ? "Words " : "words ") + std::to_string(line) + "\r\n";
  }
  const fs::path source = Make("paper.txt", text, 0644);

  const test::Outcome outcome = RunCli({source.string()}, limited);

  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(Read(Path("paper_lines_removed.txt")) == test::JoinFilePlainly(text));
}

struct UserFault {
  const char* name;
  // Prepares the folder and returns the source; `user` owns the folder to begin with.
  std::function<fs::path(const fs::path& dir, const OrdinaryUser& user)> setUp;
  std::function<std::string(const fs::path& source)> message;  // after "parafold-cli: "
};

void PrintTo(const UserFault& fault, std::ostream* out) { *out << fault.name; }

fs::path KeepAs(const OrdinaryUser* user, const fs::path& path, const std::string& text,
                unsigned mode) {
  std::ofstream(path, std::ios::binary) << text;
  if (user != nullptr) user->Own(path);
  fs::permissions(path, fs::perms(mode));
  return path;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

const UserFault kUserFaults[] = {
    {
        .name = "UnreadableSource",
        .setUp =
            [](const fs::path& dir, const OrdinaryUser& user) {
              KeepAs(&user, dir / "paper_lines_removed.txt", "earlier", 0644);
              return KeepAs(&user, dir / "paper.txt", "A\r\nb", 0200);
            },
        .message =
            [](const fs::path& source) {
              return "Cannot open " + Quoted(source) + " for reading: Permission denied";
            },
    },
    {
        .name = "FolderTakesNoNewFile",
        .setUp =
            [](const fs::path& dir, const OrdinaryUser& user) {
              KeepAs(&user, dir / "paper_lines_removed.txt", "earlier", 0644);
              const fs::path source = KeepAs(&user, dir / "paper.txt", "A\r\nb", 0644);
              fs::permissions(dir, fs::perms(0555));
              return source;
            },
        .message =
            [](const fs::path& source) {
              return "Cannot create " + Quoted(source.parent_path() / "paper_lines_removed.txt") +
                     ": Permission denied";
            },
    },
    {
        // A shared folder such as /tmp: anyone may add files, but only a file's owner may
        // remove or replace it.
        .name = "StickySharedFolderWithAnotherUsersOutput",
        .setUp =
            [](const fs::path& dir, const OrdinaryUser& user) {
              KeepAs(nullptr, dir / "paper_lines_removed.txt", "root's", 0644);
              const fs::path source = KeepAs(&user, dir / "paper.txt", "A\r\nb", 0644);
              ::chown(dir.c_str(), 0, 0);
              fs::permissions(dir, fs::perms(01777));
              return source;
            },
        .message =
            [](const fs::path& source) {
              return "Cannot replace " + Quoted(source.parent_path() / "paper_lines_removed.txt") +
                     ": Operation not permitted";
            },
    },
};

class CliUserFault : public CliUserTest, public ::testing::WithParamInterface<UserFault> {};

TEST_P(CliUserFault, IsReportedAndLosesNothing) {
  const fs::path source = GetParam().setUp(dir_, *user_);
  const auto before = Snapshot();
  const test::Outcome outcome = RunCli({source.string()}, user_->As());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "parafold-cli: " + GetParam().message(source) + "\n");
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, CliUserFault, ::testing::ValuesIn(kUserFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parafold
