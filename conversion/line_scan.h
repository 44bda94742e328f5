#pragma once

#include <cstddef>

namespace parafold {

struct JoinedCopy {
  const char* stop;  // the first input byte not handled
  char* out;         // the end of what was written
};

// Room CopyJoiningLines may write past its output's end.
inline constexpr std::size_t kJoinedCopySlack = 64;

// The joining pass's fast path. Copies [begin, end) to `out` as the pass does while no line end
// is held: a line end right before 'a'..'z' is dropped, a CR LF before anything else is copied as
// it stands. Stops at the first line end it cannot finish alone: a lone CR or LF before a line
// that stays on its own (it comes out as CR LF), or one whose next byte lies past `end`. A CR or
// CR LF right before the stop is not copied. `out` needs room for end - begin + kJoinedCopySlack
// bytes. A LF at `begin` counts as a lone one.
JoinedCopy CopyJoiningLines(const char* begin, const char* end, char* out) noexcept;

// The plain loop that the vector versions are held against.
JoinedCopy CopyJoiningLinesPlain(const char* begin, const char* end, char* out) noexcept;

#if defined(__x86_64__) || defined(_M_X64)
#define PARAFOLD_HAVE_X86_SCAN 1
JoinedCopy CopyJoiningLinesSse2(const char* begin, const char* end, char* out) noexcept;
JoinedCopy CopyJoiningLinesAvx2(const char* begin, const char* end, char* out) noexcept;
JoinedCopy CopyJoiningLinesAvx512(const char* begin, const char* end, char* out) noexcept;
bool CpuHasAvx2() noexcept;
bool CpuHasAvx512Vbmi2() noexcept;
#endif

}  // namespace parafold
