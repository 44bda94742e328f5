#pragma once

// Whether a pass's second thread can gain anything. Two threads on one processor cannot: they
// take turns, and the pair does more work there than one thread would (a chunk is joined on one
// and written by the other, a chunk whose thread was stopped is joined again, the two hand over).
// The scheduler keeps them so, now and then, where another program keeps the other processor
// busy: it sees two threads on one processor and one on the other, and moving one of ours would
// only move the imbalance. Figures from a 2-core Xeon virtual machine shared with other programs,
// a busy loop on processor 1: two threads that share nothing were given 0.96-0.99 processors
// (bench/processor_share; 1.66-1.99 without it). Of eight runs of 256 MiB, three kept their two
// threads apart (none of 62 to 121 chunks of a 10 ms window met on one processor, 95 chunks a
// window on average); five kept them together at 50 to 100% of a window's chunks, with 44 to 87
// chunks a window, where one thread alone, the other resting, wrote 76 to 83.
//
// So the thread that writes asks, at each chunk, whether the other thread, awake, last ran on the
// processor it runs on now. Once it did at three in four of a window's chunks or more, the
// second thread rests; after some windows it works again, and rests again if the two still share a
// processor, each time twice as long (the scheduler may have placed it beside the first as it
// woke).

#include <cstdint>

namespace parafold::join::threads {

class PairJudge {
 public:
  virtual ~PairJudge() = default;

  // `pair`: whether two threads work now; `together`: whether the other thread, awake, last ran
  // on the processor the caller runs on now (false when unknown); `now`: a monotonic clock in
  // nanoseconds. Returns whether two threads should work from now on. Looked at by one thread at
  // a time, after each chunk it writes.
  virtual bool Look(bool pair, bool together, std::int64_t now);

  // A window long enough for the scheduler to have moved a thread to a free processor (it looks
  // every few ms), short beside a run of a large file (256 MiB take about 100 ms).
  static constexpr std::int64_t kWindow = 10'000'000;
  // The share of a window's chunks at which the two threads shared a processor for the whole
  // window (the runs above: 0 apart, 0.5-1 together, 0.7-1 once the run was under way).
  static constexpr double kTogether = 0.75;
  // Windows of rest after the pair was found on one processor, at first and at most.
  static constexpr int kFirstRest = 2, kLongestRest = 64;

 private:
  std::int64_t start_ = -1;  // of the window
  int chunks_ = 0, together_ = 0;
  int rest_ = 0;  // windows of rest left
  int nextRest_ = kFirstRest;
};

// The processor the calling thread runs on, or -1 where the system does not say.
int CurrentProcessor();
// A monotonic clock, in nanoseconds.
std::int64_t MonotonicNanoseconds();

}  // namespace parafold::join::threads
