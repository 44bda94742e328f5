#pragma once

namespace parafold {

// The processors this program may really use: its affinity, capped by a cgroup's CPU quota.
unsigned AvailableProcessors();

}  // namespace parafold
