#include "conversion/join/kernels_x86.h"

#ifdef PARAFOLD_X86_KERNELS

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "conversion/join/block_join.h"
#include "conversion/join/units.h"

namespace parafold::kernel {

namespace {

using join::BlockBits;
using join::BlockPlan;
using join::JoinState;

// With AVX-512 VBMI2 a 64-byte block is found with one load, and its bytes are then compressed
// into place whether or not any is dropped. A lone line end that becomes CR LF cuts the block
// into parts, each compressed on its own, with a LF after it.
struct Avx512Blocks {
  template <bool kSpace, bool kLineFeeds>
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) static const char* Blocks(
      const char* p, const char* stop, const char* end, char*& out, JoinState& state) noexcept {
    const __m512i cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
    const __m512i a = _mm512_set1_epi8('a'), z = _mm512_set1_epi8(25);
    for (; stop - p >= 64 && end - p >= 66; p += 64) {
      const __m512i here = _mm512_loadu_si512(p);
      BlockBits bits{_mm512_cmpeq_epi8_mask(here, cr), _mm512_cmpeq_epi8_mask(here, lf),
                     _mm512_cmple_epu8_mask(_mm512_sub_epi8(here, a), z), 0};
      __m512i bytes = here;
      if constexpr (kSpace) {
        bits.blank = _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8(' ')) |
                     _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8('\t')) |
                     _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8('-'));
      }
      const BlockPlan plan = join::PlanBlock<kSpace, kLineFeeds>(
          bits, state, join::ByteUnits::Load(p + 64), join::ByteUnits::Load(p + 65));
      if constexpr (kSpace) bytes = _mm512_mask_mov_epi8(bytes, plan.space, _mm512_set1_epi8(' '));
      std::uint64_t keep = ~plan.drop;
      if (kLineFeeds) {  // a lone CR becomes LF in place
        bytes = _mm512_mask_mov_epi8(bytes, plan.longer, lf);
      } else if (plan.longer != 0) {
        bytes = _mm512_mask_mov_epi8(bytes, plan.longer, cr);
        for (std::uint64_t longer = plan.longer; longer != 0; longer &= longer - 1) {
          const std::uint64_t through = longer ^ (longer - 1);  // up to the lowest lone line end
          const std::uint64_t part = keep & through;
          _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(part, bytes));
          out += std::popcount(part);
          *out++ = '\n';
          keep &= ~through;
        }
      }
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
      out += std::popcount(keep);
    }
    return p;
  }
};

}  // namespace

JoinedCopy CopyAvx512(const char* begin, const char* end, char* out,
                      join::JoinState& state) noexcept {
  return join::JoinUnitsWith<join::ByteUnits, Avx512Blocks>(begin, end, out, state);
}

bool HasAvx512Vbmi2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
}

}  // namespace parafold::kernel

#endif
