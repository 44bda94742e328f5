// Holds the streaming joining pass against the plain reference, and the vector versions of its
// fast path against the plain loop, on whatever bytes libFuzzer makes up.
//
// Input layout: byte 0 picks the byte order mark put in front (none, UTF-8, UTF-16 LE or BE) and
// the buffer size, byte 1 the most a single read hands out; the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "conversion/line_joining.h"
#include "conversion/line_scan.h"
#include "tests/memory_stream.h"
#include "tests/reference_join.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

void CheckJoin(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const unsigned pick = data[0];
  // Small buffers find the seams between reads and writes; now and then the real size.
  const std::size_t bufferSize =
      pick >> 2 == 63 ? parafold::kDefaultBufferSize : 1 + (pick >> 2) % 40;
  const std::size_t readSize = data[1] == 0 ? std::string::npos : data[1];
  const std::string input =
      kMarks[pick & 3] + std::string(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string expected = parafold::test::JoinFilePlainly(input);
  if (parafold::test::Join(input, bufferSize, readSize) != expected) Fail("joining pass");
}

// The vector copies must stop where the plain loop stops and write the same bytes, writing no
// further than the slack they are allowed.
void CheckCopies(const std::uint8_t* data, std::size_t size) {
#ifdef PARAFOLD_HAVE_X86_SCAN
  using Copy = parafold::JoinedCopy (*)(const char*, const char*, char*) noexcept;
  static const bool hasAvx2 = parafold::CpuHasAvx2();
  static const bool hasAvx512 = parafold::CpuHasAvx512Vbmi2();
  // Exact-size copies, so that AddressSanitizer sees any access past the ends.
  const auto text = std::make_unique<char[]>(size);
  std::memcpy(text.get(), data, size);
  const char* end = text.get() + size;
  const auto run = [&](Copy copy, const char* begin) {
    const std::size_t room = static_cast<std::size_t>(end - begin) + parafold::kJoinedCopySlack;
    const auto out = std::make_unique<char[]>(room);
    const parafold::JoinedCopy result = copy(begin, end, out.get());
    return std::make_pair(result.stop, std::string(out.get(), result.out));
  };
  for (std::size_t offset = 0; offset <= size && offset < 40; ++offset) {
    const char* begin = text.get() + offset;
    const auto expected = run(parafold::CopyJoiningLinesPlain, begin);
    if (run(parafold::CopyJoiningLinesSse2, begin) != expected) Fail("SSE2 copy");
    if (hasAvx2 && run(parafold::CopyJoiningLinesAvx2, begin) != expected) Fail("AVX2 copy");
    if (hasAvx512 && run(parafold::CopyJoiningLinesAvx512, begin) != expected) {
      Fail("AVX-512 copy");
    }
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  CheckJoin(data, size);
  CheckCopies(data + 2, size - 2);
  return 0;
}
