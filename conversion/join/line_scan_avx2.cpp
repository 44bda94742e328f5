#include "conversion/join/kernels_x86.h"

#ifdef PARAFOLD_X86_KERNELS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

// What the other scanners share is read before the target is set.
#include "conversion/join/avx2_begin.h"  // IWYU pragma: keep
#include "conversion/join/line_scan.h"
#include "conversion/join/line_scan_blocks.h"

namespace parafold::kernel {

namespace {

struct Avx2Ops {
  static constexpr int kWidth = 32;
  using Sums = __m256i;
  struct Block {
    __m256i widths, classes;
  };

  // A table of 16 bytes in both lanes, for _mm256_shuffle_epi8.
  static __m256i Table(const std::array<std::uint8_t, 16>& bytes) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
  }

  // Each byte's width and classes from its two halves, looked up: a base width by the high half
  // (0 for a continuation byte, capitals' and digits' widths for their rows) less a correction
  // where the low half leaves the class ("@" beside the capitals, ":" beside the digits, the
  // blanks), and flags for line ends and the blanks that end a word, in bits of their own.
  static constexpr std::uint8_t kAt = 1, kAfterCapitals = 2, kAfterDigits = 4, kTabOrFormFeed = 8;
  static constexpr std::uint8_t kLineEnd = 0x10, kSpace = 0x20, kTab = 0x40;
  static constexpr std::array<std::uint8_t, 16> kBaseByHigh = [] {
    std::array<std::uint8_t, 16> widths{};
    for (unsigned high = 0; high < 16; ++high) {
      widths[high] = high == 3                ? join::kDigitWidth
                     : high == 4 || high == 5 ? join::kCapitalWidth
                     : high >= 8 && high < 12 ? 0
                                              : join::kLowercaseWidth;
    }
    return widths;
  }();
  static constexpr std::array<std::uint8_t, 16> kClassByHigh = {
      kTabOrFormFeed | kLineEnd | kTab, 0, kAt | kSpace, kAfterDigits, kAt, kAfterCapitals};
  static constexpr std::array<std::uint8_t, 16> kClassByLow = [] {
    std::array<std::uint8_t, 16> classes{};
    classes[0] = kAt | kSpace;
    classes[9] = kTabOrFormFeed | kTab;
    classes[0xC] = kTabOrFormFeed;
    classes[0xA] = classes[0xD] = kLineEnd;
    for (unsigned low = 0xA; low < 16; ++low) classes[low] |= kAfterDigits;
    for (unsigned low = 0xB; low < 16; ++low) classes[low] |= kAfterCapitals;
    return classes;
  }();
  // "@" and the space share a flag (both end in 0), and so their correction.
  static_assert(join::kCapitalWidth - join::kLowercaseWidth ==
                join::kLowercaseWidth - join::kBlankWidth);
  static constexpr std::array<std::uint8_t, 16> kCorrection = [] {
    std::array<std::uint8_t, 16> less{};
    less[kAt] = less[kAfterCapitals] = join::kCapitalWidth - join::kLowercaseWidth;
    less[kAfterDigits] = join::kDigitWidth - join::kLowercaseWidth;
    less[kTabOrFormFeed] = join::kLowercaseWidth - join::kBlankWidth;
    return less;
  }();

  static Block Read(const char* q) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    // The low half looked up as the byte stands: a byte from 0x80 up finds 0 there, as it does
    // by its high half.
    const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(Table(kClassByHigh), high),
                                             _mm256_shuffle_epi8(Table(kClassByLow), v));
    return {_mm256_sub_epi8(_mm256_shuffle_epi8(Table(kBaseByHigh), high),
                            _mm256_shuffle_epi8(Table(kCorrection), classes)),
            classes};
  }
  // Each flag is moved to its byte's top bit, which _mm256_movemask_epi8 reads.
  static std::uint64_t LineEnds(const Block& block) {
    return Bits(_mm256_slli_epi16(block.classes, 3));
  }
  static std::uint64_t WordEnds(const Block& block) {
    return Bits(
        _mm256_or_si256(_mm256_slli_epi16(block.classes, 2), _mm256_slli_epi16(block.classes, 1)));
  }
  static std::uint64_t LeadingBlanks(const Block& block) {
    return Bits(
        _mm256_or_si256(_mm256_slli_epi16(block.classes, 2), _mm256_slli_epi16(block.classes, 4)));
  }
  static Sums SumAll(__m256i widths) { return _mm256_sad_epu8(widths, _mm256_setzero_si256()); }
  static std::uint64_t Bits(__m256i mask) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
  }
  static Sums Zero() { return _mm256_setzero_si256(); }
  static Sums SumFirst(__m256i widths, int n) {  // of the first n bytes
    // kFirst + 32 - n: n bytes of 0xFF, then zeros.
    alignas(32) static constexpr unsigned char kFirst[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m256i kept = _mm256_and_si256(
        widths, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirst + 32 - n)));
    return _mm256_sad_epu8(kept, _mm256_setzero_si256());
  }
  static Sums Add(Sums a, Sums b) { return _mm256_add_epi64(a, b); }
  static std::size_t Total(Sums sums) {
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  }
};

std::size_t Avx2Scan(const char* p, const char* end, join::ScannedLine* lines,
                     std::size_t most) noexcept {
  return join::scan::ScanLines<Avx2Ops>(p, end, lines, most);
}

}  // namespace

}  // namespace parafold::kernel

#include "conversion/join/avx2_end.h"  // IWYU pragma: keep

namespace parafold::kernel {

std::size_t ScanLinesAvx2(const char* p, const char* end, join::ScannedLine* lines,
                          std::size_t most) noexcept {
  return Avx2Scan(p, end, lines, most);
}

}  // namespace parafold::kernel

#endif
