#pragma once

// The joining kernel, written once: a text is cut into blocks of 64 code units, the rule plans
// each block (PlanBlock) and the plan is carried out. `Fast` does the blocks it can with vector
// instructions; the rest, and every block of UTF-16, are found and placed here one unit at a time,
// the text's last units padded into one short block.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "conversion/join/join_kernels.h"
#include "conversion/join/rule.h"

namespace parafold::join {

// The classes of the first `units` units at `p`, as far as the rule looks at them: line ends
// everywhere, lowercase letters right after one, and blanks right before one and at the end;
// every other bit stays clear. Line ends are rare, so most units cost one test.
template <class Units, bool kSpace>
BlockBits FindUnits(const char* p, unsigned units) noexcept {
  constexpr std::size_t k = Units::kSize;
  BlockBits bits{0, 0, 0, 0};
  for (unsigned i = 0; i < units; ++i) {
    const unsigned unit = Units::Load(p + i * k);
    if (unit > kCr) continue;
    bits.cr |= std::uint64_t{unit == kCr} << i;
    bits.lf |= std::uint64_t{unit == kLf} << i;
  }
  const auto blank = [&](unsigned i) {
    const unsigned unit = Units::Load(p + i * k);
    return std::uint64_t{TakesNoSpaceAfter(unit) && !IsLineEnd(unit)} << i;
  };
  for (std::uint64_t ends = bits.cr | bits.lf; ends != 0; ends &= ends - 1) {
    const auto at = static_cast<unsigned>(std::countr_zero(ends));
    if (at + 1 < units) {
      bits.lower |= std::uint64_t{StartsContinuation(Units::Load(p + (at + 1) * k))} << (at + 1);
    }
    if (kSpace && at > 0) bits.blank |= blank(at - 1);
  }
  if (kSpace && units > 0) bits.blank |= blank(units - 1);
  return bits;
}

// Writes the first `units` units at `p` as `plan` says: the runs between the units it changes
// are copied whole.
template <class Units, bool kLineFeeds>
char* PlaceUnits(const char* p, unsigned units, const BlockPlan& plan, char* out) noexcept {
  constexpr std::size_t k = Units::kSize;
  unsigned done = 0;
  for (std::uint64_t events = plan.drop | plan.space | plan.longer; events != 0;
       events &= events - 1) {
    const auto at = static_cast<unsigned>(std::countr_zero(events));
    out = std::copy(p + done * k, p + at * k, out);
    const std::uint64_t bit = std::uint64_t{1} << at;
    if (plan.space & bit) {
      out = std::copy(std::begin(Units::kSpace), std::end(Units::kSpace), out);
    } else if (plan.longer & bit) {
      if constexpr (kLineFeeds) {
        out = std::copy(std::begin(Units::kLineFeed), std::end(Units::kLineFeed), out);
      } else {
        out = std::copy(std::begin(Units::kLineEnd), std::end(Units::kLineEnd), out);
      }
    }
    done = at + 1;
  }
  return std::copy(p + done * k, p + units * k, out);
}

// No vector blocks: every block goes the scalar way.
struct NoFastBlocks {
  template <bool kSpace, bool kLineFeeds>
  static const char* Blocks(const char* p, const char*, const char*, char*&, JoinState&) noexcept {
    return p;
  }
};

// Joins the whole units of [begin, end) into `out` (room for 2 * (end - begin) +
// kJoinedCopySlack bytes), every line end decided but a waiting one at the very end, where it
// stops. `state` comes from the units before `begin` and goes on to those after the stop.
template <class Units, bool kSpace, bool kLineFeeds, class Fast = NoFastBlocks>
JoinedCopy JoinUnits(const char* begin, const char* end, char* out, JoinState& state) noexcept {
  constexpr std::size_t k = Units::kSize;
  const std::size_t count = static_cast<std::size_t>(end - begin) / k;
  end = begin + count * k;
  const unsigned last = count >= 1 ? Units::Load(end - k) : kNone;
  const unsigned beforeLast = count >= 2 ? Units::Load(end - 2 * k) : kNone;
  const char* stop = end - WaitingLineEnd(beforeLast, last) * k;
  state.afterCr = false;  // a CR before `begin` waited, so it is not before `begin` any more
  const char* p = Fast::template Blocks<kSpace, kLineFeeds>(begin, stop, end, out, state);
  while (p < stop) {
    const auto units = static_cast<unsigned>(std::min<std::size_t>(64, (stop - p) / k));
    const char* after = p + units * k;
    const unsigned next = after < end ? Units::Load(after) : kNone;
    const unsigned afterNext = after + k < end ? Units::Load(after + k) : kNone;
    const BlockPlan plan = PlanBlock<kSpace, kLineFeeds>(FindUnits<Units, kSpace>(p, units), state,
                                                         next, afterNext, units);
    out = PlaceUnits<Units, kLineFeeds>(p, units, plan, out);
    p = after;
  }
  return {stop, out};
}

// A kernel of whole functions: `Fast` blocks, with or without spaces, for either line end.
template <class Units, class Fast = NoFastBlocks>
JoinedCopy JoinUnitsWith(const char* begin, const char* end, char* out, JoinState& state) noexcept {
  if (state.lineFeeds) {
    return state.spaces ? JoinUnits<Units, true, true, Fast>(begin, end, out, state)
                        : JoinUnits<Units, false, true, Fast>(begin, end, out, state);
  }
  return state.spaces ? JoinUnits<Units, true, false, Fast>(begin, end, out, state)
                      : JoinUnits<Units, false, false, Fast>(begin, end, out, state);
}

}  // namespace parafold::join
