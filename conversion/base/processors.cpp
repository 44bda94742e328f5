#include "conversion/base/processors.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace parafold {

unsigned AvailableProcessors() {
  static const unsigned count = [] {
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      processors = std::max(1, CPU_COUNT(&set));
    }
    // cgroup v2: "max PERIOD" or "QUOTA PERIOD" in microseconds.
    std::ifstream limit("/sys/fs/cgroup/cpu.max");
    std::string quota;
    double period = 0;
    if (limit >> quota >> period && quota != "max" && period > 0) {
      const double share = std::stod(quota) / period;
      processors = std::min(processors, std::max(1u, static_cast<unsigned>(share + 0.999)));
    }
#endif
    return processors;
  }();
  return count;
}

}  // namespace parafold
