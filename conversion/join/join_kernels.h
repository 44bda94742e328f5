#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace parafold {

struct JoinedCopy {
  const char* stop;  // the first input byte not handled
  char* out;         // the end of what was written
};

// Room a kernel may write past 2 * (end - begin) bytes of output.
inline constexpr std::size_t kJoinedCopySlack = 64;

// What a join puts between two lines: nothing, or one space unless the output line so far is
// empty or ends with a space, a tab or a hyphen. What is before `begin` is not looked at: the
// caller says whether a join of a line end right at `begin` takes a space.
enum class JoinFill : unsigned char { kNothing, kSpace, kSpaceNotAtBegin };

// A joining kernel copies [begin, end) to `out` as the pass does while no line end is held: a
// line end before 'a'..'z' is dropped (or becomes the space), any other becomes CR LF. It stops
// only at a line end at the very end, whose fate the next byte decides: at a last CR or LF, or
// the CR of a last CR LF. A LF at `begin` counts as a lone one. `out` needs room for
// 2 * (end - begin) + kJoinedCopySlack bytes.
using JoinKernelFunction = JoinedCopy (*)(const char* begin, const char* end, char* out,
                                          JoinFill fill) noexcept;

struct JoinKernel {
  std::string_view name;  // as PARAFOLD_KERNEL names it
  JoinKernelFunction copy;
  bool (*supported)() noexcept;  // whether this processor runs it
};

// Every kernel, best first; the last, "plain", is the byte loop the others are held against.
std::span<const JoinKernel> JoinKernels() noexcept;

// The kernel called `name`, or the best this processor runs when `name` is null or empty.
// Throws std::runtime_error when no kernel has that name or this processor cannot run it.
const JoinKernel& ChooseJoinKernel(const char* name);

// The kernel the pass uses: the one the environment variable PARAFOLD_KERNEL names, else the
// best. Throws as ChooseJoinKernel does.
const JoinKernel& SelectedJoinKernel();

}  // namespace parafold
