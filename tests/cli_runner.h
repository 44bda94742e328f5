#pragma once

// parafold-cli run as a child process, with the limits, user and umask a test gives it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace parafold::test {

struct ChildSetup {
  rlim_t fileSize = RLIM_INFINITY;  // a write past this fails with EFBIG
  // A program that runs parafold-cli, e.g. setpriv as another user; empty to run it directly.
  std::vector<std::string> runner = {};
  std::string program = PARAFOLD_CLI;
  int umask = -1;  // the test's own when -1
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file)) {
    text.append(buffer, count);
  }
  return text;
}

// parafold-cli started with `args`; Wait() collects its exit status and output.
class Cli {
 public:
  explicit Cli(const std::vector<std::string>& args, const ChildSetup& setup = {})
      : out_(std::tmpfile()), err_(std::tmpfile()) {
    std::vector<std::string> command = setup.runner;
    command.push_back(setup.program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(::fileno(out_), STDOUT_FILENO);
      ::dup2(::fileno(err_), STDERR_FILENO);
      if (setup.fileSize != RLIM_INFINITY) {
        const rlimit limit = {setup.fileSize, setup.fileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // so that the write fails with EFBIG instead
      }
      if (setup.umask >= 0) ::umask(static_cast<mode_t>(setup.umask));
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Cli() {
    if (pid_ > 0 && !waited_) Wait();
    std::fclose(out_);
    std::fclose(err_);
  }
  Cli(const Cli&) = delete;
  Cli& operator=(const Cli&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) { ::kill(pid_, signal); }
  void Kill() { Signal(SIGKILL); }

  Outcome Wait() {
    Outcome outcome;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadAll(out_);
    outcome.err = ReadAll(err_);
    return outcome;
  }

 private:
  std::FILE* out_;
  std::FILE* err_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline Outcome RunCli(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  return Cli(args, setup).Wait();
}

}  // namespace parafold::test
