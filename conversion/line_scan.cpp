#include "conversion/line_scan.h"

#include <cstring>

#include "conversion/line_joining.h"

#ifdef PARAFOLD_HAVE_X86_SCAN
#include <immintrin.h>
#endif

namespace parafold {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool IsLowercase(char c) { return IsLowercaseAscii(static_cast<unsigned char>(c)); }

// The first byte in [from, end) that the output does not copy as it stands: a lone CR or LF,
// or a CR LF whose LF comes before 'a'..'z' or at `end`. `begin` starts the whole range.
const char* FindRewrite(const char* begin, const char* from, const char* end) noexcept {
  for (const char* p = from; p < end; ++p) {
    if (*p == kCr) {
      if (p + 1 < end && p[1] == kLf) continue;  // CR LF: decided at its LF
      return p;
    }
    if (*p == kLf) {
      const bool pairedWithCr = p > begin && p[-1] == kCr;
      if (!pairedWithCr || p + 1 == end || IsLowercase(p[1])) return p;
    }
  }
  return end;
}

// Handles the line end found at `hit` after [from, hit) was copied to `out` as it stands.
// Drops it when 'a'..'z' follows and returns true; otherwise sets `result` to stop before it.
bool DropOrStop(const char* begin, const char* from, const char* hit, const char* end, char*& out,
                JoinedCopy& result) noexcept {
  const bool pairedWithCr = *hit == kLf && hit > begin && hit[-1] == kCr;
  const char* lineEnd = pairedWithCr ? hit - 1 : hit;
  if (hit + 1 < end && IsLowercase(hit[1])) {
    out += lineEnd - from;
    return true;
  }
  // The stop is the start of the line end; a CR whose LF is at `hit` starts it.
  result = {lineEnd, out + (lineEnd - from)};
  return false;
}

// Copies from `from` on, looking for line ends from `scan` on: [from, scan) holds none to rewrite.
JoinedCopy CopyPlainFrom(const char* begin, const char* from, const char* scan, const char* end,
                         char* out) noexcept {
  for (;;) {
    const char* hit = FindRewrite(begin, scan, end);
    std::memcpy(out, from, static_cast<std::size_t>(hit - from));
    if (hit == end) return {end, out + (end - from)};
    JoinedCopy result;
    if (!DropOrStop(begin, from, hit, end, out, result)) return result;
    from = scan = hit + 1;
  }
}

}  // namespace

JoinedCopy CopyJoiningLinesPlain(const char* begin, const char* end, char* out) noexcept {
  return CopyPlainFrom(begin, begin, begin, end, out);
}

#ifdef PARAFOLD_HAVE_X86_SCAN

// The vector versions store each block as it stands, then look for line ends in it; one that is
// dropped moves the output back over it and the scan goes on after it. A block's lanes are tested
// with the bytes before and after them loaded beside them, so the first byte is handled on its
// own and the last bytes by the plain loop.
#define PARAFOLD_JOINED_COPY(Name, Target, Vec, Width, Load, Store, Set1, Eq, Or, AndNot, Sub, \
                             MinU, MoveMask)                                                   \
  Target JoinedCopy Name(const char* begin, const char* end, char* out) noexcept {             \
    if (end - begin < 2 || *begin == kLf || (*begin == kCr && begin[1] != kLf)) {              \
      return CopyPlainFrom(begin, begin, begin, end, out);                                     \
    }                                                                                          \
    *out++ = *begin;                                                                           \
    const Vec cr = Set1(kCr), lf = Set1(kLf), a = Set1('a'), z = Set1(25);                     \
    const char* from = begin + 1;                                                              \
    const char* p = from;                                                                      \
    while (end - p > Width) {                                                                  \
      const Vec here = Load(reinterpret_cast<const Vec*>(p));                                  \
      Store(reinterpret_cast<Vec*>(out + (p - from)), here);                                   \
      const Vec isCr = Eq(here, cr), isLf = Eq(here, lf);                                      \
      if (MoveMask(Or(isCr, isLf)) == 0) {                                                     \
        p += Width;                                                                            \
        continue;                                                                              \
      }                                                                                        \
      const Vec prev = Load(reinterpret_cast<const Vec*>(p - 1));                              \
      const Vec next = Load(reinterpret_cast<const Vec*>(p + 1));                              \
      const Vec offset = Sub(next, a);                                                         \
      const Vec nextLower = Eq(MinU(offset, z), offset);                                       \
      const Vec loneCr = AndNot(Eq(next, lf), isCr);                                           \
      const Vec keptLf = AndNot(nextLower, Eq(prev, cr));                                      \
      const unsigned bits = static_cast<unsigned>(MoveMask(Or(loneCr, AndNot(keptLf, isLf)))); \
      if (bits == 0) {                                                                         \
        p += Width;                                                                            \
        continue;                                                                              \
      }                                                                                        \
      const char* hit = p + __builtin_ctz(bits);                                               \
      JoinedCopy result;                                                                       \
      if (!DropOrStop(begin, from, hit, end, out, result)) return result;                      \
      from = p = hit + 1;                                                                      \
    }                                                                                          \
    return CopyPlainFrom(begin, from, p, end, out);                                            \
  }

PARAFOLD_JOINED_COPY(CopyJoiningLinesSse2, , __m128i, 16, _mm_loadu_si128, _mm_storeu_si128,
                     _mm_set1_epi8, _mm_cmpeq_epi8, _mm_or_si128, _mm_andnot_si128, _mm_sub_epi8,
                     _mm_min_epu8, _mm_movemask_epi8)
PARAFOLD_JOINED_COPY(CopyJoiningLinesAvx2, __attribute__((target("avx2"))), __m256i, 32,
                     _mm256_loadu_si256, _mm256_storeu_si256, _mm256_set1_epi8, _mm256_cmpeq_epi8,
                     _mm256_or_si256, _mm256_andnot_si256, _mm256_sub_epi8, _mm256_min_epu8,
                     _mm256_movemask_epi8)
#undef PARAFOLD_JOINED_COPY

// With AVX-512 VBMI2 a whole 64-byte block is handled without a branch on its bytes: the line
// ends before 'a'..'z' are masked out and the rest is compressed into place. Only a line end that
// comes out longer leaves the loop. Blocks always advance by 64 bytes, so that the next load never
// waits for this block's bytes; a CR LF split between two blocks is dropped half in each.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) JoinedCopy
CopyJoiningLinesAvx512(const char* begin, const char* end, char* out) noexcept {
  const __m512i cr = _mm512_set1_epi8(kCr), lf = _mm512_set1_epi8(kLf);
  const __m512i a = _mm512_set1_epi8('a'), z = _mm512_set1_epi8(25);
  const char* p = begin;
  for (; end - p > 65; p += 64) {
    const __m512i here = _mm512_loadu_si512(p);
    const __m512i next = _mm512_loadu_si512(p + 1);
    // The byte before `begin` is not looked at: a LF there counts as a lone one.
    const __m512i prev =
        p > begin ? _mm512_loadu_si512(p - 1) : _mm512_maskz_loadu_epi8(~__mmask64{1}, p - 1);
    const __mmask64 isCr = _mm512_cmpeq_epi8_mask(here, cr);
    const __mmask64 isLf = _mm512_cmpeq_epi8_mask(here, lf);
    const __mmask64 nextLf = _mm512_cmpeq_epi8_mask(next, lf);
    const __mmask64 prevCr = _mm512_cmpeq_epi8_mask(prev, cr);
    const __mmask64 nextLower = _mm512_cmple_epu8_mask(_mm512_sub_epi8(next, a), z);
    const __mmask64 pairedLf = isLf & prevCr;
    const __mmask64 lineEndLast = isLf | (isCr & ~nextLf);
    const __mmask64 dropLast = lineEndLast & nextLower;
    // The CR of a pair whose LF opens the next block goes when that LF does.
    const __mmask64 splitPairDropped =
        (isCr & nextLf) >> 63 & static_cast<__mmask64>(IsLowercase(p[65]));
    const __mmask64 drop = dropLast | (dropLast & pairedLf) >> 1 | splitPairDropped << 63;
    const __mmask64 keep = ~drop;
    const __mmask64 longer = lineEndLast & ~nextLower & ~pairedLf;
    if (longer != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctzll(longer));
      const __mmask64 before = keep & ((__mmask64{1} << at) - 1);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(before, here));
      return {p + at, out + __builtin_popcountll(before)};
    }
    // Compressing is the slow step, and most blocks of long lines need none.
    _mm512_storeu_si512(out, drop == 0 ? here : _mm512_maskz_compress_epi8(keep, here));
    out += __builtin_popcountll(keep);
  }
  // The LF of a pair whose CR the last block dropped goes too.
  if (p > begin && p[-1] == kCr && *p == kLf && IsLowercase(p[1])) ++p;
  return CopyPlainFrom(begin, p, p, end, out);
}

bool CpuHasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool CpuHasAvx512Vbmi2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
}

namespace {
using CopyFunction = JoinedCopy (*)(const char*, const char*, char*) noexcept;
CopyFunction ChooseCopy() noexcept {
  if (CpuHasAvx512Vbmi2()) return CopyJoiningLinesAvx512;
  if (CpuHasAvx2()) return CopyJoiningLinesAvx2;
  return CopyJoiningLinesSse2;
}
const CopyFunction chosenCopy = ChooseCopy();
}  // namespace

JoinedCopy CopyJoiningLines(const char* begin, const char* end, char* out) noexcept {
  return chosenCopy(begin, end, out);
}

#else

JoinedCopy CopyJoiningLines(const char* begin, const char* end, char* out) noexcept {
  return CopyJoiningLinesPlain(begin, end, out);
}

#endif

}  // namespace parafold
