// Who may read an output, beyond its nine permission bits: the source's ACL, its group, a setgid
// folder and a folder's default ACL. Real users and groups try to read the source and the output
// for real; whoever cannot read the source must not be able to read the output.
// Needs root (useradd, groupadd, chown) and a file system with ACLs; skips with the reason
// elsewhere.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"

namespace parafold {
namespace {

namespace fs = std::filesystem;
using test::ChildSetup;
using test::RunCli;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A group "team" and the users of the examples, made for this run and removed afterwards:
// carol and mallory are in team, bob and alice are not. Each user also has a group of its own.
class People {
 public:
  People() : suffix_(std::to_string(::getpid() % 100000)) {
    if (::geteuid() != 0) {
      why_ = "making users takes root";
      return;
    }
    if (!Shell("groupadd --system " + Group("team"))) {
      why_ = "groupadd failed";
      return;
    }
    groups_.push_back(Group("team"));
    for (const char* name : {"carol", "mallory", "bob", "alice"}) {
      const bool inTeam = name == std::string("carol") || name == std::string("mallory");
      const std::string add =
          "useradd --system --no-create-home --user-group --shell "
          "/usr/sbin/nologin " +
          (inTeam ? "-G " + Group("team") + " " : "") + User(name);
      if (!Shell(add)) {
        why_ = "useradd failed";
        return;
      }
      users_.push_back(User(name));
    }
    char folder[] = "/tmp/parafold-cli-XXXXXX";
    program_ = ::mkdtemp(folder);
    fs::permissions(program_, fs::perms(0755));
    fs::copy_file(PARAFOLD_CLI, program_ / "parafold-cli");
    if (const test::Outcome run = RunCli({"--version"}, As("carol")); run.status != 0) {
      why_ = "the users cannot run parafold-cli: " + run.err.substr(0, run.err.find('\n'));
    }
  }
  ~People() {
    for (const std::string& user : users_) Shell("userdel " + user);
    for (const std::string& group : groups_) Shell("groupdel " + group);
    std::error_code ignored;
    if (!program_.empty()) fs::remove_all(program_, ignored);
  }

  const std::string& why() const { return why_; }
  std::string User(const std::string& name) const { return "pf-" + name + suffix_; }
  std::string Group(const std::string& name) const { return User(name); }

  // Runs `program` as `name`, with that user's groups, under umask 022.
  ChildSetup As(const std::string& name, const std::string& program = "") const {
    return {.runner = {"setpriv", "--reuid=" + User(name), "--regid=" + User(name), "--init-groups",
                       "--"},
            .program = program.empty() ? (program_ / "parafold-cli").string() : program,
            .umask = 022};
  }

  bool CanRead(const std::string& name, const fs::path& path) const {
    return RunCli({path.string()}, As(name, "cat")).status == 0;
  }

 private:
  std::string suffix_;
  std::string why_;
  std::vector<std::string> users_;
  std::vector<std::string> groups_;
  fs::path program_;
};

class CliAccessTest : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { people_ = new People; }
  static void TearDownTestSuite() {
    delete people_;
    people_ = nullptr;
  }
  void SetUp() override {
    TempDirTest::SetUp();
    if (!people_->why().empty()) GTEST_SKIP() << "no users: " << people_->why();
    fs::permissions(dir_, fs::perms(0755));
    const fs::path probe = Write("probe", "");
    if (!Shell("setfacl -m u:" + people_->User("bob") + ":r '" + probe.string() +
               "' 2>/dev/null")) {
      GTEST_SKIP() << "this file system has no ACLs (setfacl failed)";
    }
    fs::remove(probe);
  }

  static People* people_;
};

People* CliAccessTest::people_ = nullptr;

struct AccessCase {
  const char* name;
  const char* converter;  // who runs parafold-cli
  // Makes the folder `dir/f` and the source `dir/f/paper.txt`, as root.
  std::function<void(const fs::path& folder, const People& people)> setUp;
  // Whether exactly those who read the source read the output; where not, the output may be
  // closer (it belongs to whoever converted it, and has a group only they could give it).
  bool sameReaders = true;
};

void PrintTo(const AccessCase& row, std::ostream* out) { *out << row.name; }

std::string Q(const fs::path& path) { return "'" + path.string() + "'"; }

void MakeSource(const fs::path& folder, const People& people, const std::string& owner,
                const std::string& group, unsigned mode) {
  const fs::path source = folder / "paper.txt";
  ASSERT_TRUE(Shell("printf 'A\\r\\nb' > " + Q(source)));
  ASSERT_TRUE(Shell("chown " + people.User(owner) + ":" + group + " " + Q(source)));
  fs::permissions(source, fs::perms(mode));
}

// The source carol:team 0644 in a folder `p` beside `folder`, carol's and `group`'s with `mode`,
// and a link to it at folder/paper.txt.
void LinkIntoFolderOf(const fs::path& folder, const People& people, const std::string& group,
                      unsigned mode) {
  const fs::path own = folder.parent_path() / "p";
  fs::create_directory(own);
  ASSERT_TRUE(Shell("chown " + people.User("carol") + ":" + people.Group(group) + " " + Q(own)));
  fs::permissions(own, fs::perms(mode));
  MakeSource(own, people, "carol", people.Group("team"), 0644);
  fs::create_symlink("../p/paper.txt", folder / "paper.txt");
  ASSERT_TRUE(Shell("chown -h " + people.User("carol") + " " + Q(folder / "paper.txt")));
}

const AccessCase kAccessCases[] = {
    {
        // Group readable by its mode bits (the mask), but the group entry itself reads nothing.
        .name = "SourceAclKeepsTheGroupOut",
        .converter = "carol",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown " + people.User("carol") + " " + Q(folder)));
              MakeSource(folder, people, "carol", people.Group("team"), 0640);
              ASSERT_TRUE(Shell("setfacl -m u:" + people.User("bob") + ":r,g::- " +
                                Q(folder / "paper.txt")));
            },
    },
    {
        // The same source converted by root, who may give the output any group.
        .name = "SourceAclConvertedByRoot",
        .converter = "",
        .setUp =
            [](const fs::path& folder, const People& people) {
              MakeSource(folder, people, "carol", people.Group("team"), 0640);
              ASSERT_TRUE(Shell("setfacl -m u:" + people.User("bob") + ":r,g::- " +
                                Q(folder / "paper.txt")));
            },
        .sameReaders = false,
    },
    {
        // A named user shut out of a source that others may read stays shut out.
        .name = "SourceAclShutsOneUserOut",
        .converter = "carol",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown " + people.User("carol") + " " + Q(folder)));
              MakeSource(folder, people, "carol", people.Group("carol"), 0644);
              ASSERT_TRUE(Shell("setfacl -m u:" + people.User("mallory") + ":- " +
                                Q(folder / "paper.txt")));
            },
    },
    {
        // A setgid folder gives new files its group, team; alice's source is hers and her
        // group's alone.
        .name = "SetgidFolderGroupGetsNothingExtra",
        .converter = "alice",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown root:" + people.Group("team") + " " + Q(folder)));
              fs::permissions(folder, fs::perms(02777));
              MakeSource(folder, people, "alice", people.Group("alice"), 0640);
            },
    },
    {
        // The source's group is one alice is not in, so she cannot give it to the output:
        // the folder's group then gets what the source gives others, nothing.
        .name = "SetgidFolderAndASourceGroupTheUserIsNotIn",
        .converter = "alice",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown root:" + people.Group("team") + " " + Q(folder)));
              fs::permissions(folder, fs::perms(02777));
              MakeSource(folder, people, "alice", people.Group("bob"), 0640);
            },
        .sameReaders = false,
    },
    {
        // The folder's default ACL would let mallory read every new file.
        .name = "FolderDefaultAclAddsNobody",
        .converter = "carol",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown " + people.User("carol") + " " + Q(folder)));
              MakeSource(folder, people, "carol", people.Group("carol"), 0640);
              ASSERT_TRUE(Shell("setfacl -d -m u:" + people.User("mallory") + ":r " + Q(folder)));
            },
    },
    {
        // A link in an open folder to a source in a folder only carol may enter: others may
        // read the source's bits, but cannot reach it, so they cannot read its output either.
        .name = "LinkIntoAPrivateFolder",
        .converter = "carol",
        .setUp = [](const fs::path& folder,
                    const People& people) { LinkIntoFolderOf(folder, people, "carol", 0700); },
    },
    {
        // The source's own folder lets its group, team, through: mallory may read the output.
        .name = "LinkIntoAFolderOfItsGroup",
        .converter = "carol",
        .setUp = [](const fs::path& folder,
                    const People& people) { LinkIntoFolderOf(folder, people, "team", 0750); },
    },
    {
        // A folder that lets everyone through takes nothing away.
        .name = "LinkIntoAnOpenFolder",
        .converter = "carol",
        .setUp = [](const fs::path& folder,
                    const People& people) { LinkIntoFolderOf(folder, people, "team", 0755); },
    },
    {
        // The plain case stays as it was: a source everyone reads gives an output everyone
        // reads, in a setgid folder too.
        .name = "PlainReadableSourceStaysReadable",
        .converter = "alice",
        .setUp =
            [](const fs::path& folder, const People& people) {
              ASSERT_TRUE(Shell("chown root:" + people.Group("team") + " " + Q(folder)));
              fs::permissions(folder, fs::perms(02777));
              MakeSource(folder, people, "alice", people.Group("bob"), 0644);
            },
    },
};

class CliAccess : public CliAccessTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(CliAccess, WhoeverCannotReadTheSourceCannotReadTheOutput) {
  const fs::path folder = Path("f");
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0777));
  GetParam().setUp(folder, *people_);
  if (HasFatalFailure()) return;
  const fs::path source = folder / "paper.txt";
  const fs::path output = folder / "paper_lines_removed.txt";

  const std::string converter = GetParam().converter;
  const test::Outcome outcome = converter.empty()
                                    ? RunCli({source.string()})
                                    : RunCli({source.string()}, people_->As(converter));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Read(output), "\r\nAb\r\n");

  for (const char* name : {"carol", "mallory", "bob", "alice"}) {
    const bool readsSource = people_->CanRead(name, source);
    const bool readsOutput = people_->CanRead(name, output);
    EXPECT_FALSE(readsOutput && !readsSource) << name << " reads the output, not the source";
    if (GetParam().sameReaders) EXPECT_EQ(readsOutput, readsSource) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source narrowed while it is read, for real: parafold-cli, run by carol under strace, which
// holds back each read of the pass, and root narrows the source once the pass has begun. Its
// access is taken again before the output is put in place: whoever can no longer read the
// source cannot read the output.
struct Narrowing {
  const char* name;
  std::function<std::string(const fs::path& source, const People& people)> command;
};

void PrintTo(const Narrowing& row, std::ostream* out) { *out << row.name; }

const Narrowing kNarrowings[] = {
    {"ModeBits", [](const fs::path& source, const People&) { return "chmod 600 " + Q(source); }},
    {"AclShutsOneUserOut",
     [](const fs::path& source, const People& people) {
       return "setfacl -m u:" + people.User("mallory") + ":- " + Q(source);
     }},
    {"GroupOfTheOwnerAlone",
     [](const fs::path& source, const People& people) {
       return "chgrp " + people.Group("carol") + " " + Q(source) + " && chmod 640 " + Q(source);
     }},
};

class SourceNarrowedWhileRead : public CliAccessTest,
                                public ::testing::WithParamInterface<Narrowing> {};

TEST_P(SourceNarrowedWhileRead, NarrowsItsOutputToo) {
  const fs::path folder = Path("f");
  fs::create_directory(folder);
  ASSERT_TRUE(Shell("chown " + people_->User("carol") + " " + Q(folder)));
  const fs::path source = folder / "paper.txt";
  Write("f/paper.txt", test::TextOfSize(4 << 20));
  ASSERT_TRUE(
      Shell("chown " + people_->User("carol") + ":" + people_->Group("team") + " " + Q(source)));
  fs::permissions(source, fs::perms(0644));
  const fs::path log = Path("strace.log");
  ChildSetup setup = people_->As("carol");
  const std::vector<std::string> traced = {"env",
                                           "ASAN_OPTIONS=detect_leaks=0",
                                           "strace",
                                           "-f",
                                           "-qq",
                                           "-o",
                                           log.string(),
                                           "-e",
                                           "trace=read,pread64",
                                           "-e",
                                           "inject=read,pread64:delay_enter=50000"};
  setup.runner.insert(setup.runner.begin(), traced.begin(), traced.end());
  test::Cli cli({source.string()}, setup);
  // A large read of the source (which may be logged in two parts, "resumed" after other calls).
  const std::regex underWay(R"((pread64|read)\b.*= \d{5,})");
  bool begun = false;
  for (int waited = 0; !begun && waited < 20000; waited += 2) {
    std::ifstream in(log);
    for (std::string line; !begun && std::getline(in, line);) {
      begun = std::regex_search(line, underWay);
    }
    if (!begun) ::usleep(2000);
  }
  if (!begun) {
    const test::Outcome outcome = cli.Wait();
    GTEST_SKIP() << "strace cannot slow parafold-cli down here: "
                 << outcome.err.substr(0, outcome.err.find('\n'));
  }
  ASSERT_TRUE(Shell(GetParam().command(source, *people_)));
  const test::Outcome outcome = cli.Wait();
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const fs::path output = folder / "paper_lines_removed.txt";
  for (const char* name : {"carol", "mallory", "bob", "alice"}) {
    EXPECT_EQ(people_->CanRead(name, output), people_->CanRead(name, source)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceNarrowedWhileRead, ::testing::ValuesIn(kNarrowings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parafold
