#pragma once

// The joining rule, in one place. Every kernel, the streaming pass and the chunked pass decide
// line ends here; the kernels only find the units the rule names and move them.
//
//   A line end (CR, LF or CR LF) is dropped when the next line starts with 'a'..'z' (it is
//   joined onto the line before it); with spaces, it becomes one space instead, unless the
//   output line so far is empty or ends with a space, a tab or a hyphen. Every other line end
//   is written as CR LF, or as LF where the output's lines end with LF. The start of the text
//   counts as a line end.
//
// The rule is told on one bit per code unit of a block of 64 units (PlanBlock), so that vector
// kernels decide 64 bytes at once; a code unit is a byte or a UTF-16 unit.

#include <bit>
#include <cstdint>

namespace parafold::join {

inline constexpr unsigned kCr = 0x0D;
inline constexpr unsigned kLf = 0x0A;
inline constexpr unsigned kNone = ~0u;  // no code unit: past the end of what is known

// The lines joined onto the one before: those that start with 'a' to 'z'.
constexpr bool StartsContinuation(unsigned unit) noexcept { return unit - 'a' < 26u; }

constexpr bool IsLineEnd(unsigned unit) noexcept { return unit == kCr || unit == kLf; }

// A join right after `unit` takes no space: a line end (the line so far is empty), a space, a
// tab or a hyphen.
constexpr bool TakesNoSpaceAfter(unsigned unit) noexcept {
  return IsLineEnd(unit) || unit == ' ' || unit == '\t' || unit == '-';
}

// The classes above, one bit per unit of a block (bit i is unit i).
struct BlockBits {
  std::uint64_t cr, lf, lower;
  std::uint64_t blank;  // space, tab or hyphen; only looked at with spaces
};

// What the rule makes of a block's units.
struct BlockPlan {
  std::uint64_t drop;   // left out
  std::uint64_t space;  // written as a space
  // A unit written as the output's line end: a lone CR or LF as CR LF; with LF line ends, a
  // lone CR as LF (the CR of a kept CR LF is then dropped).
  std::uint64_t longer;
};

// What a pass carries from one block, or one call of a kernel, to the next.
struct JoinState {
  bool spaces = false;      // whether joins take a space
  bool noSpace = true;      // a join right after the unit before takes no space
  bool afterCr = false;     // the unit before is a CR (only ever set between blocks of one call)
  bool lineFeeds = false;   // the output's lines end with LF, not CR LF
  std::uint64_t joins = 0;  // line ends dropped or made a space so far
};

// The rule on one block: `bits` are the classes of its first `units` units (64 but in a text's
// last block; the bits above are clear), `next` and `afterNext` the two units after them (kNone
// where unknown). Updates `state` for the block after it.
template <bool kSpace, bool kLineFeeds = false>
constexpr BlockPlan PlanBlock(const BlockBits& bits, JoinState& state, unsigned next,
                              unsigned afterNext, unsigned units = 64) noexcept {
  using Bits = std::uint64_t;
  const unsigned last = units - 1;
  const Bits nextLf = bits.lf >> 1 | Bits{next == kLf} << last;
  const Bits nextLower = bits.lower >> 1 | Bits{StartsContinuation(next)} << last;
  const Bits pairedLf = bits.lf & (bits.cr << 1 | Bits{state.afterCr});
  const Bits lastOfLineEnd = bits.lf | (bits.cr & ~nextLf);
  const Bits dropLast = lastOfLineEnd & nextLower;
  // The CR of a pair whose LF opens the next block goes with that LF, so the unit after it
  // decides; the next block drops the LF.
  const Bits splitPairDropped = bits.cr & nextLf & Bits{StartsContinuation(afterNext)} << last;
  const Bits dropFirst = (dropLast & ~pairedLf) | (dropLast & pairedLf) >> 1 | splitPairDropped;
  BlockPlan plan{dropLast | dropFirst, 0, lastOfLineEnd & ~nextLower & ~pairedLf};
  if constexpr (kLineFeeds) {
    // A kept CR LF loses its CR, and a lone CR becomes LF; a lone LF stays as it is.
    plan.drop |= bits.cr & nextLf & ~dropFirst;
    plan.longer &= bits.cr;
  }
  state.joins += static_cast<unsigned>(std::popcount(dropLast));
  state.afterCr = (bits.cr >> last & 1) != 0;
  if constexpr (kSpace) {
    const Bits noSpace = bits.cr | bits.lf | bits.blank;
    plan.space = dropFirst & ~(noSpace << 1 | Bits{state.noSpace});
    plan.drop &= ~plan.space;
    state.noSpace = (noSpace >> last & 1) != 0;
  }
  return plan;
}

// The units at the end of a text whose fate the unit after them decides: a last CR, LF or
// CR LF. `last` and `beforeLast` are the text's last two units (kNone where there are fewer).
constexpr unsigned WaitingLineEnd(unsigned beforeLast, unsigned last) noexcept {
  if (last == kLf) return beforeLast == kCr ? 2 : 1;
  return last == kCr ? 1 : 0;
}

}  // namespace parafold::join
