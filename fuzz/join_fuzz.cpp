// Holds the streaming joining pass against the plain reference, and the vector line-end scans
// against the plain loop, on whatever bytes libFuzzer makes up.
//
// Input layout: byte 0 picks the byte order mark put in front (none, UTF-8, UTF-16 LE or BE) and
// the buffer size, byte 1 the most a single read hands out; the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

void CheckScans(const std::uint8_t* data, std::size_t size) {
#ifdef PARAFOLD_HAVE_X86_SCAN
  static const bool hasAvx2 = parafold::CpuHasAvx2();
  // An exact-size copy, so that AddressSanitizer sees any read past the end.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* end = text.data() + text.size();
  // The scans are only ever started after a byte that is not a CR.
  for (std::size_t offset = 0; offset < text.size() && offset < 40; ++offset) {
    if (offset > 0 && text[offset - 1] == '\r') continue;
    const char* begin = text.data() + offset;
    const char* expected = parafold::FindLineEndToRewritePlain(begin, end);
    if (parafold::FindLineEndToRewriteSse2(begin, end) != expected) Fail("SSE2 scan");
    if (hasAvx2 && parafold::FindLineEndToRewriteAvx2(begin, end) != expected) Fail("AVX2 scan");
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
  CheckScans(data + 2, size - 2);
  return 0;
}
