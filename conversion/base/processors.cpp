#include "conversion/base/processors.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>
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

#ifdef __linux__
namespace {

// The threads that run or wait to run now, the caller among them: the fourth field of
// /proc/loadavg, "R/T" (/proc/stat's procs_running says the same after a line of a number per
// interrupt, often kilobytes); 0 where it cannot be read.
unsigned RunningThreads() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned running = 0;
  if (std::sscanf(text, "%*f %*f %*f %u/", &running) != 1) return 0;
  return running;
}

}  // namespace
#endif

unsigned IdleProcessors(bool settled) {
  const unsigned available = AvailableProcessors();
#ifdef __linux__
  if (available < 2) return available;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) return available;
  const auto idle = [&]() -> long {
    const unsigned running = RunningThreads();
    return running == 0 ? available : online - static_cast<long>(running - 1);
  };
  long most = idle();
  // A program started from a shell found the shell still running, just back from starting it
  // and not yet waiting for it, in about half of 40 runs: a snapshot took it for a busy
  // processor, and a long pass then ran on one thread.
  for (int again = 0; settled && most < available && again < 2; ++again) {
    const timespec pause{0, 100'000};
    ::nanosleep(&pause, nullptr);
    most = std::max(most, idle());
  }
  return static_cast<unsigned>(std::clamp<long>(most, 1, available));
#else
  (void)settled;
  return available;
#endif
}

}  // namespace parafold
