// libparafold against parafold-cli, side by side in one run: the fixed cost of a call on a small
// document, and MB/s on a large text (in memory, streamed from file to file, and the CLI on the
// same file). Prints figures; checks nothing.
// Usage: library_bench PARAFOLD_CLI TEXT_FILE [ROUNDS]   (TEXT_FILE: make_bench_files' text.txt)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "parafold/parafold.h"
#include "parafold/parafold_c.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `run` `rounds` times and returns the middle time after sorting. For an even count it takes
// the upper of the two middles, e.g. index 2 of 4. main keeps rounds at 1 or more, so times is
// never empty.
template <class Run>
double Median(int rounds, Run run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(Seconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// ReadSome makes one read call and returns its count, 0 at end of file. A failed read throws.
class FdSource final : public parafold::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count < 0) throw std::runtime_error("read failed");
    return static_cast<std::size_t>(count);
  }

 private:
  int fd_;
};

// WriteAll loops because write may take fewer bytes than offered; subspan drops those already
// written.
class FdSink final : public parafold::ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void WriteAll(std::span<const char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
      if (count < 0) throw std::runtime_error("write failed");
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
  }

 private:
  int fd_;
};

// The arguments are copied because execv takes mutable char pointers, ending in a null. The child
// exits with 127 if execv returns. The parent returns the exit status, or 128 when the child did
// not exit normally.
int RunCli(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);  // the names it prints
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The label printed in the tables, the library mode, and the CLI option for that mode (nullptr for
// join, which needs none).
struct Mode {
  const char* name;
  parafold::Mode mode;
  const char* option;
};
constexpr Mode kModes[] = {{"join", parafold::Mode::kJoin, nullptr},
                           {"space", parafold::Mode::kSpace, "-s"},
                           {"paragraphs", parafold::Mode::kParagraphs, "-p"}};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: library_bench PARAFOLD_CLI TEXT_FILE [ROUNDS]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const std::filesystem::path textFile = argv[2];
  // A ROUNDS that atoi reads as 0 or less becomes 1; with none given, 5.
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::ifstream in(textFile, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const double megabytes = static_cast<double>(text.size()) / (1 << 20);

  // A document of 3 KB, cut after a line end.
  std::string small = text.substr(0, 3 * 1024);
  // If the first 3 KB hold no '\n', rfind gives npos, npos + 1 wraps to 0, and small is empty.
  small.resize(small.rfind('\n') + 1);

  std::printf(
      "Fixed cost per call, a %zu-byte document, LF line ends, one thread "
      "(median of %d runs):\n",
      small.size(), rounds);
  std::printf("  %-11s %12s %12s %12s\n", "mode", "C++ us/call", "C us/call", "new object");
  for (const Mode& mode : kModes) {
    constexpr int kCalls = 2000;
    // One Restorer serves all 2000 calls, so this column is the cost of a call alone. The "new
    // object" column builds one for each call, over only kCalls / 10 = 200 calls.
    parafold::Restorer restorer({.mode = mode.mode, .lineEnds = parafold::LineEnds::kLf});
    const double cpp = Median(rounds, [&] {
      for (int i = 0; i < kCalls; ++i) restorer.Restore(small);
    });
    parafold_restorer* c = parafold_new(static_cast<int>(mode.mode), PARAFOLD_LF, nullptr, 1);
    const double cApi = Median(rounds, [&] {
      std::size_t size = 0;
      for (int i = 0; i < kCalls; ++i) parafold_restore(c, small.data(), small.size(), &size);
    });
    parafold_free(c);
    const double fresh = Median(rounds, [&] {
      for (int i = 0; i < kCalls / 10; ++i) {
        parafold::Restorer once({.mode = mode.mode, .lineEnds = parafold::LineEnds::kLf});
        once.Restore(small);
      }
    });
    // Seconds for a batch become microseconds per call, e.g. 0.01 s / 2000 * 1e6 = 5.0 us.
    std::printf("  %-11s %12.1f %12.1f %12.1f\n", mode.name, cpp / kCalls * 1e6,
                cApi / kCalls * 1e6, fresh / (kCalls / 10) * 1e6);
  }

  const std::filesystem::path folder = textFile.parent_path();
  // The name the CLI writes beside its input, e.g. text.txt becomes text_lines_removed.txt.
  const std::filesystem::path cliOutput =
      folder / (textFile.stem().string() + "_lines_removed.txt");
  const std::filesystem::path apiOutput = folder / "library_bench_out.txt";
  std::printf("\nMB/s on %.0f MiB (%s), LF line ends, two threads, median of %d runs:\n", megabytes,
              textFile.filename().c_str(), rounds);
  std::printf("  %-11s %10s %14s %14s %12s\n", "mode", "CLI", "API in memory", "API streamed",
              "API/CLI");
  for (const Mode& mode : kModes) {
    std::vector<std::string> args = {cli};
    if (mode.option != nullptr) args.push_back(mode.option);
    // --lf matches LineEnds::kLf on the library side, so both write the same line ends.
    args.push_back("--lf");
    args.push_back(textFile.string());
    const double cliTime = Median(rounds, [&] {
      std::filesystem::remove(cliOutput);  // a first output is not flushed to disk
      if (RunCli(args) != 0) std::fprintf(stderr, "parafold-cli failed\n");
    });
    parafold::Restorer restorer(
        {.mode = mode.mode, .lineEnds = parafold::LineEnds::kLf, .threads = 2});
    const double memory = Median(rounds, [&] { restorer.Restore(text); });
    const double streamed = Median(rounds, [&] {
      std::filesystem::remove(apiOutput);
      // O_TRUNC together with the remove before it gives each round a new output file.
      const int source = ::open(textFile.c_str(), O_RDONLY | O_CLOEXEC);
      const int sink = ::open(apiOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      FdSource from(source);
      FdSink to(sink);
      restorer.Restore(from, to);
      ::close(source);
      ::close(sink);
    });
    // API/CLI is cliTime / streamed, e.g. a CLI at 2 s and streaming at 1 s print 2.00x.
    std::printf("  %-11s %10.0f %14.0f %14.0f %11.2fx\n", mode.name, megabytes / cliTime,
                megabytes / memory, megabytes / streamed, cliTime / streamed);
  }
  std::filesystem::remove(cliOutput);
  std::filesystem::remove(apiOutput);
  return 0;
}
