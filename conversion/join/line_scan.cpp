/*
 * Lists the line scanners this build and processor can run: a byte-at-a-time loop always, an SSE2
 * one where SSE2 is compiled in, and the AVX2 kernel where the x86 kernels are built and the
 * processor reports AVX2. Sse2Ops gives the shared pass in line_scan_blocks.h each 16-byte block's
 * widths and its bit masks of line ends, word-ending blanks and leading blanks.
 * SelectedLineScanner uses the last scanner listed, the widest instruction set, chosen once.
 */
#include "conversion/join/line_scan.h"

#include "conversion/join/kernels_x86.h"
#include "conversion/join/line_scan_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parafold::join {

namespace {

void PlainLine(const char* p, const char* end, ScannedLine& line) noexcept {
  // Reads the whole line from its start one byte at a time, with no width summed yet and no blank
  // found.
  line = scan::Bytes(p, p, end, {p, nullptr, 0, 0, nullptr});
}

std::size_t ScanPlain(const char* p, const char* end, ScannedLine* lines,
                      std::size_t most) noexcept {
  return scan::ScanLinesWith<PlainLine>(p, end, lines, most);
}

#if defined(__SSE2__)
struct Sse2Ops {
  static constexpr int kWidth = 16;
  using Sums = __m128i;
  struct Block {
    __m128i widths, wordEnd, leadingBlank, lineEnd;
  };

  static Block Read(const char* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    Block block;
    block.wordEnd = _mm_or_si128(is(' '), is('\t'));
    // Form feeds count as leading blanks but do not end the first word.
    block.leadingBlank = _mm_or_si128(block.wordEnd, is('\f'));
    block.lineEnd = _mm_or_si128(is('\r'), is('\n'));
    block.widths = WidthsOf16(v, block.leadingBlank);
    return block;
  }
  static std::uint64_t Bits(__m128i mask) {
    // Bit i is byte i, so countr_zero gives the first line end and countr_one gives the
    // indentation.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(mask));
  }
  static std::uint64_t LineEnds(const Block& block) { return Bits(block.lineEnd); }
  static std::uint64_t WordEnds(const Block& block) { return Bits(block.wordEnd); }
  static std::uint64_t LeadingBlanks(const Block& block) { return Bits(block.leadingBlank); }
  // _mm_sad_epu8 against zero sums each 8-byte half into its own 64-bit lane; Total adds the two
  // lanes.
  static Sums SumAll(__m128i widths) { return _mm_sad_epu8(widths, _mm_setzero_si128()); }
  static Sums Zero() { return _mm_setzero_si128(); }
  static Sums SumFirst(__m128i widths, int n) {  // of the first n bytes
    // kFirst + 16 - n: n bytes of 0xFF, then zeros.
    alignas(16) static constexpr unsigned char kFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF};
    // For n = 3 the load starts at kFirst + 13: three bytes of 0xFF, then thirteen zeros, so only
    // the first three widths are kept.
    const __m128i kept =
        _mm_and_si128(widths, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst + 16 - n)));
    return _mm_sad_epu8(kept, _mm_setzero_si128());
  }
  static Sums Add(Sums a, Sums b) { return _mm_add_epi64(a, b); }
  static std::size_t Total(Sums sums) {
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
};

std::size_t ScanSse2(const char* p, const char* end, ScannedLine* lines,
                     std::size_t most) noexcept {
  return scan::ScanLines<Sse2Ops>(p, end, lines, most);
}
#endif

}  // namespace

std::size_t LineScanners(NamedLineScanner (&scanners)[3]) noexcept {
  std::size_t count = 0;
  scanners[count++] = {"plain", ScanPlain};
#if defined(__SSE2__)
  scanners[count++] = {"sse2", ScanSse2};
#endif
#ifdef PARAFOLD_X86_KERNELS
  // At most three entries are ever written, which is the array's size.
  if (kernel::HasAvx2()) scanners[count++] = {"avx2", kernel::ScanLinesAvx2};
#endif
  return count;
}

LineScanner SelectedLineScanner() noexcept {
  static const LineScanner best = [] {
    NamedLineScanner scanners[3];
    // The plain scanner is always listed, so the count is at least 1 and the index is the last
    // entry.
    return scanners[LineScanners(scanners) - 1].scan;
  }();
  return best;
}

}  // namespace parafold::join
