// Throughput of each version of the joining pass's fast path on 256 KiB of text held in memory,
// without any file system: bench/run-bench measures whole conversions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "conversion/line_scan.h"

namespace {

using Copy = parafold::JoinedCopy (*)(const char*, const char*, char*) noexcept;

// Lines of `lineLength` bytes, most starting lowercase, ended by `lineEnd`.
std::string Text(std::size_t lineLength, const std::string& lineEnd) {
  std::mt19937 random(1);
  std::string text;
  while (text.size() < 256 * 1024) {
    std::string line(lineLength, 'x');
    if (lineLength > 0) line[0] = random() % 12 == 0 ? 'T' : 't';
    text += line + lineEnd;
  }
  return text;
}

void Run(benchmark::State& state, Copy copy, const std::string& text) {
  std::vector<char> out(text.size() + parafold::kJoinedCopySlack);
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const parafold::JoinedCopy result = copy(p, end, out.data());
      benchmark::DoNotOptimize(result.out);
      p = result.stop + 1;  // step over a line end the pass would hold
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Register(const char* name, Copy copy) {
  static const std::string text = Text(70, "\r\n"), loneCr = Text(70, "\r"),
                           line = std::string(256 * 1024, 'x'), crlf = Text(0, "\r\n");
  benchmark::RegisterBenchmark((std::string(name) + "/text").c_str(), Run, copy, text);
  benchmark::RegisterBenchmark((std::string(name) + "/lone-cr").c_str(), Run, copy, loneCr);
  benchmark::RegisterBenchmark((std::string(name) + "/line").c_str(), Run, copy, line);
  benchmark::RegisterBenchmark((std::string(name) + "/crlf").c_str(), Run, copy, crlf);
}

}  // namespace

int main(int argc, char** argv) {
  Register("plain", parafold::CopyJoiningLinesPlain);
#ifdef PARAFOLD_HAVE_X86_SCAN
  Register("sse2", parafold::CopyJoiningLinesSse2);
  if (parafold::CpuHasAvx2()) Register("avx2", parafold::CopyJoiningLinesAvx2);
  if (parafold::CpuHasAvx512Vbmi2()) Register("avx512", parafold::CopyJoiningLinesAvx512);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
