#pragma once

namespace parafold {

// The processors this program may really use: its affinity, capped by a cgroup's CPU quota.
unsigned AvailableProcessors();

// Of those, the ones no other thread of the system is running on right now (at least 1): the
// second thread of a pass gains only where a processor is free for it. A snapshot, taken where a
// pass would start a second thread: a busy process beside this one shows in it, a short burst
// may not. `settled`: where the snapshot finds a processor busy, it is taken twice more, 0.1 ms
// apart, and the most idle kept, so that a thread runnable for an instant is not taken for a
// busy processor (for a pass long enough to pay for the wait). Without a way to tell (other than
// Linux), AvailableProcessors().
unsigned IdleProcessors(bool settled = false);

}  // namespace parafold
