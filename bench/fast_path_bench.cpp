// Throughput of each joining kernel, with and without spaces at joins, on 256 KiB of text held
// in memory, without any file system: bench/run-bench measures whole conversions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/join/join_kernels.h"

namespace {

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

void Run(benchmark::State& state, const parafold::JoinKernel* kernel, bool spaces,
         const std::string& text) {
  std::vector<char> out(2 * text.size() + parafold::kJoinedCopySlack);
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      parafold::join::JoinState joinState{.spaces = spaces};
      const parafold::JoinedCopy result = kernel->copy(p, end, out.data(), joinState);
      benchmark::DoNotOptimize(result.out);
      p = result.stop + 1;  // step over a line end that waits
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Register(const parafold::JoinKernel& kernel, bool spaces, const char* suffix) {
  static const std::string text = Text(70, "\r\n"), lf = Text(70, "\n"), loneCr = Text(70, "\r"),
                           line = std::string(256 * 1024, 'x'), crlf = Text(0, "\r\n");
  const std::pair<const char*, const std::string*> files[] = {
      {"text", &text}, {"lf", &lf}, {"lone-cr", &loneCr}, {"line", &line}, {"crlf", &crlf}};
  for (const auto& [name, bytes] : files) {
    benchmark::RegisterBenchmark((std::string(kernel.name) + suffix + "/" + name).c_str(), Run,
                                 &kernel, spaces, *bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const parafold::JoinKernel& kernel : parafold::JoinKernels()) {
    if (!kernel.supported()) continue;
    Register(kernel, false, "");
    Register(kernel, true, "+space");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
