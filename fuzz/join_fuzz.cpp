// Holds the streaming joining pass and the chunked one against the plain reference, every kernel
// against the plain loop, and the paragraph mode against its own plain reference, on whatever
// bytes libFuzzer makes up.
//
// Input layout: byte 0 picks the byte order mark put in front (none, UTF-8, UTF-16 LE or BE) and
// the buffer size; byte 1 whether joins take a space (its high bit) and the most a single read
// hands out, which is also the chunk size; the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "conversion/join/join_kernels.h"
#include "conversion/join/paragraph_pass.h"
#include "conversion/join/restore_text.h"
#include "conversion/join/threads/pair_judge.h"
#include "tests/memory_stream.h"
#include "tests/reference_join.h"
#include "tests/reference_paragraphs.h"
#include "tests/text_kept.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

// Has the second thread of the chunked pass rest and work by turns, `period` chunks each.
struct TakingTurns final : parafold::join::threads::PairJudge {
  explicit TakingTurns(int turns) : period(turns) {}
  bool Look(bool, bool, std::int64_t, std::int64_t) override { return (++looks / period) % 2 == 0; }
  int period;
  int looks = 0;
};

void CheckJoin(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const unsigned pick = data[0];
  // Small buffers find the seams between reads and writes; now and then the real size.
  const std::size_t bufferSize =
      pick >> 2 == 63 ? parafold::kDefaultBufferSize : 1 + (pick >> 2) % 40;
  const bool spaces = (data[1] & 0x80) != 0;
  const std::size_t readSize = (data[1] & 0x7F) == 0 ? std::string::npos : data[1] & 0x7F;
  const std::string input =
      kMarks[pick & 3] + std::string(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string expected = parafold::test::JoinFilePlainly(input, spaces);
  if (parafold::test::Join(input, bufferSize, readSize, {.spaceAtJoins = spaces}) != expected) {
    Fail("joining pass");
  }

  // Chunks of 1 to 127 bytes, two or three threads, the second resting and working by turns of
  // 1 to 3 chunks, or always working.
  parafold::test::MemoryFile file(input);
  parafold::test::StringSink sink;
  const unsigned threads = 2 + (pick >> 2) % 2;
  TakingTurns judge(static_cast<int>(pick >> 3) % 4);
  parafold::JoinFile(file, file, sink, {.spaceAtJoins = spaces},
                     {.threads = threads,
                      .chunkSize = std::max<std::size_t>(data[1] & 0x7F, 1),
                      .judge = judge.period > 0 ? &judge : nullptr});
  if (sink.text != expected) Fail("chunked pass");
}

// The paragraph mode against its plain reference, read in pieces of the given size with nothing
// read ahead against the same text read in one piece, and, in single bytes, its promise
// (text_kept.h): nothing changes but line ends, spaces at joins, the joined lines' indentation
// and hyphens dropped at joins. No dictionary is opened ("zz" has none), so that only the pass is
// tested; page furniture is kept, as it is unless asked otherwise.
void CheckParagraphs(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const std::string input =
      kMarks[data[0] & 3] + std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t readSize = 1 + (data[1] & 0x7F) % 16;
  const auto restore = [&](std::size_t chunk, std::size_t lookAhead) {
    parafold::test::StringSource learn(input), source(input, chunk);
    parafold::test::StringSink sink;
    parafold::join::RestoreParagraphs(&learn, source, sink,
                                      {.language = "zz", .lookAhead = lookAhead});
    return sink.text;
  };
  const std::string whole = restore(std::string::npos, 0);
  if (whole != parafold::test::RestoreParagraphsPlainly(input)) Fail("paragraph mode");
  if (restore(readSize, 1) != whole) Fail("paragraph mode read in pieces");
  // UTF-16, with a mark or without one, is not in single bytes.
  const bool utf16 = parafold::test::StartOf(input).encoding != parafold::join::Encoding::kBytes;
  if (!utf16 && parafold::test::FirstLostByte(input, whole) != std::string::npos) {
    Fail("paragraph mode changed more than line ends, joins and indentation");
  }
}

// Every kernel must stop where the plain loop stops and write the same bytes, writing no further
// than the room it is allowed.
void CheckKernels(const std::uint8_t* data, std::size_t size) {
  // Exact-size copies, so that AddressSanitizer sees any access past the ends.
  const auto text = std::make_unique<char[]>(size);
  std::memcpy(text.get(), data, size);
  const char* end = text.get() + size;
  const auto run = [&](const parafold::JoinKernel& kernel, const char* begin,
                       parafold::join::JoinState state) {
    const std::size_t room = 2 * static_cast<std::size_t>(end - begin) + parafold::kJoinedCopySlack;
    const auto out = std::make_unique<char[]>(room);
    const parafold::JoinedCopy result = kernel.copy(begin, end, out.get(), state);
    return std::make_tuple(result.stop, std::string(out.get(), result.out), state.noSpace);
  };
  const parafold::JoinKernel& plain = parafold::JoinKernels().back();
  for (std::size_t offset = 0; offset <= size && offset < 40; ++offset) {
    const char* begin = text.get() + offset;
    for (const parafold::join::JoinState start :
         {parafold::join::JoinState{.spaces = false},
          parafold::join::JoinState{.spaces = true, .noSpace = false},
          parafold::join::JoinState{.spaces = true, .noSpace = true}}) {
      const auto expected = run(plain, begin, start);
      for (const parafold::JoinKernel& kernel : parafold::JoinKernels()) {
        if (kernel.supported() && run(kernel, begin, start) != expected) {
          Fail(std::string(kernel.name).c_str());
        }
      }
    }
  }
}

}  // namespace

// Says once which kernels the run holds against the plain loop, and which this processor cannot
// run, so that a run without AVX-512 shows the coverage it lost.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tested, skipped;
  for (const parafold::JoinKernel& kernel : parafold::JoinKernels()) {
    (kernel.supported() ? tested : skipped) += " " + std::string(kernel.name);
  }
  std::fprintf(stderr, "kernels tested:%s\nkernels skipped, this processor cannot run them:%s\n",
               tested.c_str(), skipped.empty() ? " none" : skipped.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  CheckJoin(data, size);
  // The paragraph mode sets up megabytes of tables per run: a quarter of the inputs try it.
  if ((data[0] >> 2) % 4 == 0) CheckParagraphs(data, size);
  CheckKernels(data + 2, size - 2);
  return 0;
}
