#pragma once

// What the vector kernels share: the plain tail and the plan of a 64-byte block, worked out on
// one bit per byte, whatever the width of the registers that found the bits.

#include <cstdint>

#include "conversion/join/join_kernels.h"
#include "conversion/join/line_joining.h"

namespace parafold::kernel {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';

inline bool IsLower(char c) noexcept { return IsLowercaseAscii(static_cast<unsigned char>(c)); }

// A join right after `c` takes no space: an empty line, or a space, tab or hyphen.
inline bool EndsWithoutSpace(char c) noexcept {
  return c == kCr || c == kLf || c == ' ' || c == '\t' || c == '-';
}

// Continues a kernel's work at `p` with the plain loop; [begin, p) was handled already, and a
// pair split at `p` was decided with it.
JoinedCopy PlainFrom(const char* begin, const char* p, const char* end, char* out,
                     JoinFill fill) noexcept;

// One bit per byte of a 64-byte block.
struct BlockBits {
  std::uint64_t cr, lf, lower;
  std::uint64_t blank;  // space, tab or hyphen; only needed for spaces
};

// The byte before a block, as far as the block needs it.
struct BlockCarry {
  bool cr;       // it is a CR
  bool noSpace;  // a join right after it takes no space
};

struct BlockPlan {
  std::uint64_t drop;    // bytes left out
  std::uint64_t space;   // bytes that become a space
  std::uint64_t longer;  // a lone CR or LF that becomes CR LF
};

// The plan of the block `bits` found at p[0..63]; `next` and `afterNext` are p[64] and p[65].
// Updates `carry` for the next block.
template <bool kSpace>
inline BlockPlan PlanBlock(const BlockBits& bits, BlockCarry& carry, char next,
                           char afterNext) noexcept {
  using Bits = std::uint64_t;
  const Bits nextLf = bits.lf >> 1 | Bits{next == kLf} << 63;
  const Bits nextLower = bits.lower >> 1 | Bits{IsLower(next)} << 63;
  const Bits pairedLf = bits.lf & (bits.cr << 1 | Bits{carry.cr});
  const Bits lastOfLineEnd = bits.lf | (bits.cr & ~nextLf);
  const Bits dropLast = lastOfLineEnd & nextLower;
  // The CR of a pair whose LF opens the next block goes with that LF, so the byte after it
  // decides; the next block drops the LF.
  const Bits splitPairDropped = (bits.cr & nextLf & Bits{IsLower(afterNext)} << 63);
  const Bits dropFirst = (dropLast & ~pairedLf) | (dropLast & pairedLf) >> 1 | splitPairDropped;
  BlockPlan plan{dropLast | dropFirst, 0, lastOfLineEnd & ~nextLower & ~pairedLf};
  carry.cr = bits.cr >> 63 != 0;
  if constexpr (kSpace) {
    const Bits noSpace = bits.cr | bits.lf | bits.blank;
    plan.space = dropFirst & ~(noSpace << 1 | Bits{carry.noSpace});
    plan.drop &= ~plan.space;
    carry.noSpace = noSpace >> 63 != 0;
  }
  return plan;
}

#if defined(__x86_64__) || defined(_M_X64)
#define PARAFOLD_X86_KERNELS 1
JoinedCopy CopySse2(const char* begin, const char* end, char* out, JoinFill fill) noexcept;
JoinedCopy CopyAvx2(const char* begin, const char* end, char* out, JoinFill fill) noexcept;
JoinedCopy CopyAvx512(const char* begin, const char* end, char* out, JoinFill fill) noexcept;
bool HasAvx2() noexcept;
bool HasAvx512Vbmi2() noexcept;
#endif

}  // namespace parafold::kernel
