// Throughput of each joining kernel, with and without spaces at joins, and of each line scanner of
// the paragraph mode, on 256 KiB of text held in memory, without any file system:
// bench/run-bench measures whole conversions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/join/join_kernels.h"
#include "conversion/join/line_scan.h"

namespace {

// Lines of `lineLength` bytes, most starting lowercase, ended by `lineEnd`.
std::string Text(std::size_t lineLength, const std::string& lineEnd) {
  // Fixed seed 1, so every run and every kernel gets the same bytes.
  std::mt19937 random(1);
  std::string text;
  // The text grows a whole line at a time, so it can pass 256 KiB by up to one line.
  while (text.size() < 256 * 1024) {
    std::string line(lineLength, 'x');
    // About one line in 12 starts with a capital 'T', the rest with 't'. With lineLength 0 a line
    // is only its line end, as in the crlf input.
    if (lineLength > 0) line[0] = random() % 12 == 0 ? 'T' : 't';
    text += line + lineEnd;
  }
  return text;
}

void Run(benchmark::State& state, const parafold::JoinKernel* kernel, bool spaces,
         const std::string& text) {
  // The copy always writes from out.data(), so one buffer of twice the input plus kJoinedCopySlack
  // serves every call.
  std::vector<char> out(2 * text.size() + parafold::kJoinedCopySlack);
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      // A fresh JoinState for each call, so each stretch is joined as though it began the text.
      parafold::join::JoinState joinState{.spaces = spaces};
      const parafold::JoinedCopy result = kernel->copy(p, end, out.data(), joinState);
      benchmark::DoNotOptimize(result.out);
      // The loop ends once p reaches or passes end.
      p = result.stop + 1;  // step over a line end that waits
    }
  }
  // Bytes per iteration times iterations lets the library report throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Register(const parafold::JoinKernel& kernel, bool spaces, const char* suffix) {
  // Static, so the five inputs are built on the first call only and shared by every kernel and
  // both spacing settings. "line" is 256 KiB with no line end; "crlf" is nothing but empty lines.
  static const std::string text = Text(70, "\r\n"), lf = Text(70, "\n"), loneCr = Text(70, "\r"),
                           line = std::string(256 * 1024, 'x'), crlf = Text(0, "\r\n");
  const std::pair<const char*, const std::string*> files[] = {
      {"text", &text}, {"lf", &lf}, {"lone-cr", &loneCr}, {"line", &line}, {"crlf", &crlf}};
  for (const auto& [name, bytes] : files) {
    // Names take the form kernel name, suffix, "/" and input, e.g. "<kernel>+space/lone-cr".
    benchmark::RegisterBenchmark((std::string(kernel.name) + suffix + "/" + name).c_str(), Run,
                                 &kernel, spaces, *bytes);
  }
}

// Lines of words of 2 to 9 letters, about `lineLength` bytes each, a capital now and then.
std::string Words(std::size_t lineLength) {
  std::mt19937 random(2);
  std::string text;
  while (text.size() < 256 * 1024) {
    std::string line;
    // A line stops at the first word that brings it to lineLength or more, so it can run up to 9
    // bytes past it.
    while (line.size() < lineLength) {
      if (!line.empty()) line += ' ';
      // 2 + (0..7) gives 2 to 9 letters.
      const std::size_t letters = 2 + random() % 8;
      for (std::size_t i = 0; i < letters; ++i) line += static_cast<char>('a' + random() % 26);
      // One word in 16 has its first letter replaced by 'T'.
      if (random() % 16 == 0) line[line.size() - letters] = 'T';
    }
    text += line + "\n";
  }
  return text;
}

void Scan(benchmark::State& state, parafold::join::LineScanner scan, const std::string& text) {
  // Each scan call fills at most these 16 entries.
  parafold::join::ScannedLine lines[16];
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
      const std::size_t count = scan(p, end, lines, 16);
      // A call that finds no line means the text is used up.
      if (count == 0) break;
      benchmark::DoNotOptimize(lines);
      // Resumes one byte past the end pointer of the last line returned.
      p = lines[count - 1].end + 1;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (const parafold::JoinKernel& kernel : parafold::JoinKernels()) {
    // Kernels this processor cannot run are skipped. Each remaining one is registered twice,
    // without and with spaces at joins.
    if (!kernel.supported()) continue;
    Register(kernel, false, "");
    Register(kernel, true, "+space");
  }
  parafold::join::NamedLineScanner scanners[3];
  // LineScanners fills the array and returns how many entries it filled; only those are
  // registered.
  const std::size_t count = parafold::join::LineScanners(scanners);
  static const std::string words64 = Words(64), words20 = Words(20);
  for (std::size_t i = 0; i < count; ++i) {
    benchmark::RegisterBenchmark((std::string("scan-") + scanners[i].name + "/64").c_str(), Scan,
                                 scanners[i].scan, words64);
    benchmark::RegisterBenchmark((std::string("scan-") + scanners[i].name + "/20").c_str(), Scan,
                                 scanners[i].scan, words20);
  }
  // Initialize comes after every registration and reads the library's own command-line flags
  // before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
