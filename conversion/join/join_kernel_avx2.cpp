/*
 * Gives the shared block loop in RunShiftCopy its AVX2 operations: a 64-byte block's bits are
 * found with two 32-byte loads, and runs of kept bytes are moved 32 at a time. Avx2Ops and
 * Avx2Copy sit between avx2_begin.h and avx2_end.h, while CopyAvx2, which the kernel table calls,
 * and HasAvx2 come after the closing header. The table offers this kernel only where HasAvx2
 * holds.
 */
#include "conversion/join/kernels_x86.h"

#ifdef PARAFOLD_X86_KERNELS

#include <immintrin.h>

#include <bit>
#include <cstdint>

// The rule and the scalar blocks are read before the target is set, so that nothing the other
// kernels share is compiled for AVX2.
#include "conversion/join/avx2_begin.h"  // IWYU pragma: keep
#include "conversion/join/block_join.h"
#include "conversion/join/run_shift_copy.h"
#include "conversion/join/units.h"

namespace parafold::kernel {

namespace {

struct Avx2Ops {
  // Each movemask is cast to uint32_t before widening: its int is negative when byte 31 is set,
  // and widening that directly would also set bits 32 to 63.
  static std::uint64_t Bits(__m256i low, __m256i high) {
    return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(low))) |
           std::uint64_t(std::uint32_t(_mm256_movemask_epi8(high))) << 32;
  }
  static std::uint64_t Match(__m256i low, __m256i high, char value) {
    const __m256i repeated = _mm256_set1_epi8(value);
    return Bits(_mm256_cmpeq_epi8(low, repeated), _mm256_cmpeq_epi8(high, repeated));
  }
  // Subtracting 'a' maps 'a'..'z' to 0..25 and every other byte to 26..255, since bytes below 'a'
  // wrap. The min with 25 equals the offset only in range: 'c' gives 2 and stays 2, while 'A'
  // gives 224 and min gives 25.
  static __m256i Lower(__m256i v) {  // 0xFF where v is 'a'..'z'
    const __m256i offset = _mm256_sub_epi8(v, _mm256_set1_epi8('a'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(25)), offset);
  }

  // p[0..31] fills bits 0 to 31 and p[32..63] bits 32 to 63, so p needs 64 readable bytes. Blanks
  // are matched only with kSpace, the one case in which PlanBlock reads them.
  template <bool kSpace>
  static BlockBits Find(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    BlockBits bits{Match(low, high, '\r'), Match(low, high, '\n'), Bits(Lower(low), Lower(high)),
                   0};
    if constexpr (kSpace) {
      bits.blank = Match(low, high, ' ') | Match(low, high, '\t') | Match(low, high, '-');
    }
    return bits;
  }

  // Both the load and the store are unaligned, so neither pointer needs 32-byte alignment.
  static void Copy32(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }
};

JoinedCopy Avx2Copy(const char* begin, const char* end, char* out, JoinState& state) noexcept {
  return RunShiftCopy<Avx2Ops>(begin, end, out, state);
}

}  // namespace

}  // namespace parafold::kernel

#include "conversion/join/avx2_end.h"  // IWYU pragma: keep

namespace parafold::kernel {

JoinedCopy CopyAvx2(const char* begin, const char* end, char* out,
                    join::JoinState& state) noexcept {
  return Avx2Copy(begin, end, out, state);
}

// __builtin_cpu_init fills the CPU data that __builtin_cpu_supports reads, which matters if this
// runs before static constructors. All three features must be present.
bool HasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}

}  // namespace parafold::kernel

#endif
