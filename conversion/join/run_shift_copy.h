// The SSE2 and AVX2 kernels' loop, written once over an operations type `Ops` that finds a
// 64-byte block's bits and copies 32 bytes. Each file that includes it sets the instruction set.
//
// Per 64-byte block: a block with nothing to change is copied whole; otherwise each 32-byte half
// is stored as it stands, and the bytes after each dropped run are stored again, shifted down
// over it, so that a half loops once per run (most halves of text have one at most). A space or
// an added LF is written into place the same way.
#pragma once

#include <bit>
#include <cstdint>

#include "conversion/join/block_join.h"
#include "conversion/join/rule.h"
#include "conversion/join/units.h"

namespace parafold::kernel {
namespace {

using join::BlockBits;
using join::BlockPlan;
using join::JoinState;

template <class Ops, bool kLineFeeds>
char* PlaceHalf(const char* in, char* out, std::uint64_t drop, std::uint64_t space,
                std::uint64_t longer) noexcept {
  Ops::Copy32(out, in);
  std::uint64_t events = drop | space | longer;
  unsigned consumed = 0;  // the input byte that `out` stands for
  while (events != 0) {
    const unsigned at = static_cast<unsigned>(std::countr_zero(events));
    char* to = out + (at - consumed);
    const std::uint64_t bit = std::uint64_t{1} << at;
    if (space & bit) {
      *to = ' ';
      events &= events - 1;
    } else if (kLineFeeds && (longer & bit)) {  // a lone CR, as LF
      *to = '\n';
      events &= events - 1;
    } else if (longer & bit) {
      to[0] = '\r';
      to[1] = '\n';
      Ops::Copy32(to + 2, in + at + 1);
      out = to + 2;
      consumed = at + 1;
      events &= events - 1;
    } else {
      const unsigned run = static_cast<unsigned>(std::countr_zero(~(drop >> at)));
      Ops::Copy32(to, in + at + run);
      out = to;
      consumed = at + run;
      events &= ~std::uint64_t{0} << consumed;
    }
  }
  return out + (32 - consumed);
}

// The blocks of [p, stop) that `Ops` joins: whole ones, with the bytes its shifted stores read
// past a block still before `end`.
template <class Ops>
struct ShiftCopyBlocks {
  template <bool kSpace, bool kLineFeeds>
  static const char* Blocks(const char* p, const char* stop, const char* end, char*& out,
                            JoinState& state) noexcept {
    for (; stop - p >= 64 && end - p >= 96; p += 64) {
      const BlockPlan plan = join::PlanBlock<kSpace, kLineFeeds>(
          Ops::template Find<kSpace>(p), state, join::ByteUnits::Load(p + 64),
          join::ByteUnits::Load(p + 65));
      if ((plan.drop | plan.space | plan.longer) == 0) {
        Ops::Copy32(out, p);
        Ops::Copy32(out + 32, p + 32);
        out += 64;
        continue;
      }
      constexpr std::uint64_t kLow = 0xFFFFFFFF;
      out = PlaceHalf<Ops, kLineFeeds>(p, out, plan.drop & kLow, plan.space & kLow,
                                       plan.longer & kLow);
      out = PlaceHalf<Ops, kLineFeeds>(p + 32, out, plan.drop >> 32, plan.space >> 32,
                                       plan.longer >> 32);
    }
    return p;
  }
};

template <class Ops>
JoinedCopy RunShiftCopy(const char* begin, const char* end, char* out, JoinState& state) noexcept {
  return join::JoinUnitsWith<join::ByteUnits, ShiftCopyBlocks<Ops>>(begin, end, out, state);
}

}  // namespace
}  // namespace parafold::kernel
