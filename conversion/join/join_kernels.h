#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "conversion/join/rule.h"

namespace parafold {

struct JoinedCopy {
  const char* stop;  // the first input byte not handled
  char* out;         // the end of what was written
};

// Room a kernel may write past 2 * (end - begin) bytes of output.
inline constexpr std::size_t kJoinedCopySlack = 64;

// A joining kernel copies the bytes [begin, end) to `out` as the rule (rule.h) says, deciding
// every line end but one that waits at the very end for the byte after it: there it stops.
// `state` tells what the bytes before `begin` were and is updated for those after the stop. `out`
// needs room for 2 * (end - begin) + kJoinedCopySlack bytes. Kernels differ only in speed.
using JoinKernelFunction = JoinedCopy (*)(const char* begin, const char* end, char* out,
                                          join::JoinState& state) noexcept;

struct JoinKernel {
  std::string_view name;  // as PARAFOLD_KERNEL names it
  JoinKernelFunction copy;
  bool (*supported)() noexcept;  // whether this processor runs it
};

// Every kernel, best first; the last, "plain", is the byte loop the others are held against.
std::span<const JoinKernel> JoinKernels() noexcept;

// The kernel called `name`, or the best this processor runs when `name` is null or empty (an
// empty variable is taken as unset, as most programs take one).
// Throws std::runtime_error when no kernel has that name or this processor cannot run it.
const JoinKernel& ChooseJoinKernel(const char* name);

// The kernel the pass uses: the one the environment variable PARAFOLD_KERNEL names, else the
// best. Throws as ChooseJoinKernel does.
const JoinKernel& SelectedJoinKernel();

}  // namespace parafold
