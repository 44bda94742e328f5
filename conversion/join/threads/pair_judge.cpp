/*
 * Decides, once per window, whether a pass keeps its second thread, from how often the two threads
 * met on one processor and how much process time they used; the helpers give -1 where the system
 * says nothing.
 */
#include "conversion/join/threads/pair_judge.h"

#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <sched.h>
#include <time.h>
#endif

namespace parafold::join::threads {

bool PairJudge::Look(bool pair, bool together, std::int64_t now, std::int64_t used) {
  if (start_ < 0) {
    start_ = now;
    usedAtStart_ = used;
  }
  ++chunks_;
  if (together) ++together_;
  // Within a window the answer stays as it was.
  if (now - start_ < kWindow) return pair;
  const bool oneProcessor =
      used >= 0 && usedAtStart_ >= 0 &&
      static_cast<double>(used - usedAtStart_) <= kOneProcessor * static_cast<double>(now - start_);
  // Both signs are needed; an unknown process time (-1) counts as not shared.
  const bool shared = together_ >= kTogether * chunks_ && oneProcessor;
  start_ = now;
  usedAtStart_ = used;
  chunks_ = together_ = 0;
  if (!pair) return --rest_ <= 0;  // works again once its rest is over
  if (!shared) {
    nextRest_ = kFirstRest;
    return true;
  }
  // While the pair keeps sharing, rests grow 2, 4, 8 and so on, up to 64 windows.
  rest_ = nextRest_;
  nextRest_ = std::min(2 * nextRest_, kLongestRest);
  return false;
}

int CurrentProcessor() {
#ifdef __linux__
  return ::sched_getcpu();
#else
  return -1;
#endif
}

std::int64_t ProcessNanoseconds() {
#ifdef __linux__
  timespec now{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return -1;
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
#else
  return -1;
#endif
}

std::int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace parafold::join::threads
