#include "conversion/line_scan.h"

#include "conversion/line_joining.h"

#ifdef PARAFOLD_HAVE_X86_SCAN
#include <immintrin.h>
#endif

namespace parafold {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Looks at the bytes in [from, stop) and may peek up to `end`; `begin` starts the whole range.
const char* ScanPlain(const char* begin, const char* from, const char* stop,
                      const char* end) noexcept {
  for (const char* p = from; p < stop; ++p) {
    if (*p == kCr) {
      if (p + 1 < end && p[1] == kLf) continue;  // CR LF: decided at its LF
      return p;
    }
    if (*p == kLf) {
      const bool pairedWithCr = p > begin && p[-1] == kCr;
      if (pairedWithCr && p + 1 < end && !IsLowercaseAscii(static_cast<unsigned char>(p[1]))) {
        continue;  // CR LF before a line that stays on its own: copied as it stands
      }
      return p;
    }
  }
  return stop;
}

}  // namespace

const char* FindLineEndToRewritePlain(const char* begin, const char* end) noexcept {
  return ScanPlain(begin, begin, end, end);
}

#ifdef PARAFOLD_HAVE_X86_SCAN

// Both vector scans test W lanes at p with the bytes at p - 1 and p + 1 loaded beside them, so
// the first byte and the last W bytes are left to the plain loop.

const char* FindLineEndToRewriteSse2(const char* begin, const char* end) noexcept {
  if (begin == end) return end;
  if (const char* hit = ScanPlain(begin, begin, begin + 1, end); hit == begin) return hit;
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i a = _mm_set1_epi8('a');
  const __m128i z = _mm_set1_epi8(25);
  const char* p = begin + 1;
  for (; end - p > 16; p += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i isCr = _mm_cmpeq_epi8(here, cr);
    const __m128i isLf = _mm_cmpeq_epi8(here, lf);
    if (_mm_movemask_epi8(_mm_or_si128(isCr, isLf)) == 0) continue;
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i nextLf = _mm_cmpeq_epi8(next, lf);
    const __m128i prevCr = _mm_cmpeq_epi8(prev, cr);
    const __m128i offset = _mm_sub_epi8(next, a);
    const __m128i nextLower = _mm_cmpeq_epi8(_mm_min_epu8(offset, z), offset);
    // Lone CR, or LF that is lone or comes before 'a'..'z'.
    const __m128i loneCr = _mm_andnot_si128(nextLf, isCr);
    const __m128i keptLf = _mm_andnot_si128(nextLower, prevCr);
    const __m128i rewrite = _mm_or_si128(loneCr, _mm_andnot_si128(keptLf, isLf));
    if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(rewrite)); bits != 0) {
      return p + __builtin_ctz(bits);
    }
  }
  return ScanPlain(begin, p, end, end);
}

__attribute__((target("avx2"))) const char* FindLineEndToRewriteAvx2(const char* begin,
                                                                     const char* end) noexcept {
  if (begin == end) return end;
  if (const char* hit = ScanPlain(begin, begin, begin + 1, end); hit == begin) return hit;
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i lf = _mm256_set1_epi8(kLf);
  const __m256i a = _mm256_set1_epi8('a');
  const __m256i z = _mm256_set1_epi8(25);
  const char* p = begin + 1;
  for (; end - p > 32; p += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i isCr = _mm256_cmpeq_epi8(here, cr);
    const __m256i isLf = _mm256_cmpeq_epi8(here, lf);
    if (_mm256_movemask_epi8(_mm256_or_si256(isCr, isLf)) == 0) continue;
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i nextLf = _mm256_cmpeq_epi8(next, lf);
    const __m256i prevCr = _mm256_cmpeq_epi8(prev, cr);
    const __m256i offset = _mm256_sub_epi8(next, a);
    const __m256i nextLower = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, z), offset);
    const __m256i loneCr = _mm256_andnot_si256(nextLf, isCr);
    const __m256i keptLf = _mm256_andnot_si256(nextLower, prevCr);
    const __m256i rewrite = _mm256_or_si256(loneCr, _mm256_andnot_si256(keptLf, isLf));
    if (const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(rewrite)); bits != 0) {
      return p + __builtin_ctz(bits);
    }
  }
  return ScanPlain(begin, p, end, end);
}

bool CpuHasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

namespace {
using ScanFunction = const char* (*)(const char*, const char*) noexcept;
const ScanFunction chosenScan = CpuHasAvx2() ? FindLineEndToRewriteAvx2 : FindLineEndToRewriteSse2;
}  // namespace

const char* FindLineEndToRewrite(const char* begin, const char* end) noexcept {
  return chosenScan(begin, end);
}

#else

const char* FindLineEndToRewrite(const char* begin, const char* end) noexcept {
  return FindLineEndToRewritePlain(begin, end);
}

#endif

}  // namespace parafold
