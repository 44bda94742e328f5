/*
 * Gives RunShiftCopy its SSE2 operations: a 64-byte block is read as four 16-byte loads whose
 * masks are packed into one 64-bit word, and runs are copied as two 16-byte halves. SSE2 is part
 * of every x86-64 processor, so the table pairs this kernel with Always and no feature check
 * exists here.
 */
#include "conversion/join/kernels_x86.h"

#ifdef PARAFOLD_X86_KERNELS

#include <emmintrin.h>

#include <cstdint>

#include "conversion/join/run_shift_copy.h"

namespace parafold::kernel {

namespace {

struct Sse2Ops {
  // Each movemask fills 16 low bits. The uint16_t cast keeps them apart, and a lands in bits 0 to
  // 15, b in 16 to 31, c in 32 to 47, d in 48 to 63.
  static std::uint64_t Bits(__m128i a, __m128i b, __m128i c, __m128i d) {
    using Bits = std::uint64_t;
    return Bits(std::uint16_t(_mm_movemask_epi8(a))) |
           Bits(std::uint16_t(_mm_movemask_epi8(b))) << 16 |
           Bits(std::uint16_t(_mm_movemask_epi8(c))) << 32 |
           Bits(std::uint16_t(_mm_movemask_epi8(d))) << 48;
  }
  // The value comes in already repeated in a vector, so each byte compared is built once per Find.
  static std::uint64_t Match(__m128i a, __m128i b, __m128i c, __m128i d, __m128i value) {
    return Bits(_mm_cmpeq_epi8(a, value), _mm_cmpeq_epi8(b, value), _mm_cmpeq_epi8(c, value),
                _mm_cmpeq_epi8(d, value));
  }
  // SSE2 has no unsigned byte compare, so the range test goes through min_epu8: 'z' gives 25 and
  // equals its min, while '{' gives 26, its min is 25, and it does not match.
  static __m128i Lower(__m128i v) {  // 0xFF where v is 'a'..'z'
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('a'));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(25)), offset);
  }

  // The four unaligned loads cover p[0..63], so p needs 64 readable bytes.
  template <bool kSpace>
  static BlockBits Find(const char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    BlockBits bits{Match(a, b, c, d, _mm_set1_epi8('\r')), Match(a, b, c, d, _mm_set1_epi8('\n')),
                   Bits(Lower(a), Lower(b), Lower(c), Lower(d)), 0};
    if constexpr (kSpace) {
      bits.blank = Match(a, b, c, d, _mm_set1_epi8(' ')) | Match(a, b, c, d, _mm_set1_epi8('\t')) |
                   Match(a, b, c, d, _mm_set1_epi8('-'));
    }
    return bits;
  }

  // Both halves are loaded before either is stored, so even where the 32 bytes at `to` overlap
  // those at `from`, what is written is the source as it was before the call.
  static void Copy32(char* to, const char* from) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
  }
};

}  // namespace

// Only forwards to the shared loop under the name the kernel table holds.
JoinedCopy CopySse2(const char* begin, const char* end, char* out,
                    join::JoinState& state) noexcept {
  return RunShiftCopy<Sse2Ops>(begin, end, out, state);
}

}  // namespace parafold::kernel

#endif
