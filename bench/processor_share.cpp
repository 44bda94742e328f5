// How much processor time the system gives THREADS threads that share nothing: each spins until
// it has had 100 ms of its own, and the program prints the processors they had between them
// (their total over the wall time). A yardstick for the two-thread pass, which can go no faster
// than what the system gives two threads.
// Usage: processor_share THREADS
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Spin(double seconds) {
  const double start = ThreadSeconds();
  volatile unsigned long count = 0;
  while (ThreadSeconds() - start < seconds) {
    for (int i = 0; i < 100000; ++i) count = count + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  if (threads < 1) return 2;
  constexpr double kWork = 0.1;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) running.emplace_back(Spin, kWork);
  for (std::thread& thread : running) thread.join();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::printf("%.2f\n", threads * kWork / wall.count());
}
