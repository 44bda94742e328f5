#pragma once

// parafold-cli run as a child process, with the limits, user and umask a test gives it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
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
      ::signal(SIGPIPE, SIG_DFL);    // as a shell starts it, whatever the test ignores
      const rlimit noCore = {0, 0};  // SIGQUIT and others would leave a core file about
      ::setrlimit(RLIMIT_CORE, &noCore);
      // SIGXFSZ keeps its default action, which ends the process: parafold-cli must ignore it
      // itself, so that the write fails with EFBIG instead.
      if (setup.fileSize != RLIM_INFINITY) {
        const rlimit limit = {setup.fileSize, setup.fileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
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

// Text of at least `size` bytes in short lines, some of which join.
inline std::string TextOfSize(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "Some text that\r\ngoes on over\r\nmany lines.\r\n";
  return text;
}

// Feeds `size` bytes of text into the FIFO at `path` once parafold-cli has opened it as its
// source, and returns the writing end, left open: the pass is then under way (more than a pipe's
// worth was read, so output was written too) and waits for more. Returns -1 when no reader came
// within 10 s; a converter that died early fails the test instead of hanging it.
inline int FeedFifo(const std::filesystem::path& path, std::size_t size) {
  ::signal(SIGPIPE, SIG_IGN);
  int fifo = -1;
  for (int waited = 0; fifo < 0 && waited < 10000; waited += 10) {
    fifo = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) ::usleep(10000);
  }
  if (fifo < 0) return -1;
  ::fcntl(fifo, F_SETFL, 0);
  const std::string text = TextOfSize(size);
  if (::write(fifo, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fifo);
    return -1;
  }
  return fifo;
}

inline Outcome RunCli(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  return Cli(args, setup).Wait();
}

}  // namespace parafold::test
