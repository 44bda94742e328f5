#pragma once

// Scanning text a word of bytes at a time: line ends, and lengths in code points.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/join/rule.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parafold::join {

// A line's length: its code points, counted as the lead bytes of UTF-8 and the units of UTF-16
// that are not low surrogates, so that ill-formed text is counted alike wherever it is cut.
// Single bytes are looked at eight at a time: a continuation byte has its high bit set and the
// next one clear.
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

inline std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of each byte of `word` that equals `byte`.
inline std::uint64_t Equal(std::uint64_t word, std::uint64_t byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// The first CR or LF byte in [p, end), or `end`. Most lines are short, too short for memchr's
// setup to pay: 16 bytes at a time in SSE2, 8 without.
inline const char* FindLineEndByte(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found));
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      const std::uint64_t word = Word(p);
      const std::uint64_t found = Equal(word, kCr) | Equal(word, kLf);
      if (found != 0) return p + std::countr_zero(found) / 8;
    }
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

template <class Units>
std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  if constexpr (Units::kSize == 1) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
      const std::uint64_t word = Word(p);
      const std::uint64_t continuations = (word & ~(word << 1) & kHighs) >> 7;
      count += 8 - static_cast<std::size_t>(continuations * kOnes >> 56);  // summed in the top byte
    }
    for (; p < end; ++p) count += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  } else {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      count += (Units::Load(text.data() + i) & 0xFC00) != 0xDC00;
    }
  }
  return count;
}

}  // namespace parafold::join
