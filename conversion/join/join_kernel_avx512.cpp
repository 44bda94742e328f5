#include "conversion/join/join_block.h"

#ifdef PARAFOLD_X86_KERNELS

#include <immintrin.h>

#include <bit>
#include <cstdint>

namespace parafold::kernel {

namespace {

// With AVX-512 VBMI2 a 64-byte block is found with one load: the bits of the bytes beside each
// byte are the block's own bits shifted, with p[64] and p[65] read on their own. Its bytes are
// then compressed into place whether or not any is dropped. A lone line end that becomes CR LF
// cuts the block into parts, each compressed on its own, with a LF after it.
template <bool kSpace>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) JoinedCopy Avx512Copy(
    const char* begin, const char* end, char* out, JoinFill fill) noexcept {
  const __m512i cr = _mm512_set1_epi8(kCr), lf = _mm512_set1_epi8(kLf);
  const __m512i a = _mm512_set1_epi8('a'), z = _mm512_set1_epi8(25);
  BlockCarry carry{false, fill != JoinFill::kSpace};
  const char* p = begin;
  for (; end - p >= 66; p += 64) {
    const __m512i here = _mm512_loadu_si512(p);
    BlockBits bits{_mm512_cmpeq_epi8_mask(here, cr), _mm512_cmpeq_epi8_mask(here, lf),
                   _mm512_cmple_epu8_mask(_mm512_sub_epi8(here, a), z), 0};
    __m512i bytes = here;
    if constexpr (kSpace) {
      bits.blank = _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8(' ')) |
                   _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8('\t')) |
                   _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8('-'));
    }
    const BlockPlan plan = PlanBlock<kSpace>(bits, carry, p[64], p[65]);
    if constexpr (kSpace) bytes = _mm512_mask_mov_epi8(bytes, plan.space, _mm512_set1_epi8(' '));
    std::uint64_t keep = ~plan.drop;
    if (plan.longer != 0) {
      bytes = _mm512_mask_mov_epi8(bytes, plan.longer, cr);
      for (std::uint64_t longer = plan.longer; longer != 0; longer &= longer - 1) {
        const std::uint64_t through = longer ^ (longer - 1);  // up to the lowest lone line end
        const std::uint64_t part = keep & through;
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(part, bytes));
        out += std::popcount(part);
        *out++ = kLf;
        keep &= ~through;
      }
    }
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
    out += std::popcount(keep);
  }
  return PlainFrom(begin, p, end, out, fill);
}

}  // namespace

JoinedCopy CopyAvx512(const char* begin, const char* end, char* out, JoinFill fill) noexcept {
  return fill == JoinFill::kNothing ? Avx512Copy<false>(begin, end, out, fill)
                                    : Avx512Copy<true>(begin, end, out, fill);
}

bool HasAvx512Vbmi2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
}

}  // namespace parafold::kernel

#endif
