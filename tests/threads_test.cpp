// The pieces the threaded passes are made of: a turn's failure leaves the lock held and the turn
// free, and sleepers woken only when they can go on never miss a wake, however the threads meet.
#include "conversion/join/threads/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "conversion/base/processors.h"
#include "watchdog.h"

namespace parafold::join::threads {
namespace {

TEST(Threads, FailedTurnIsFreeAgainAndTheFirstFailureKept) {
  std::mutex mutex;
  Lock lock(mutex);
  Turn turn;
  FirstFailure failure;
  EXPECT_THROW(turn.Take(lock, failure, [] { throw std::runtime_error("first"); }),
               std::runtime_error);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_FALSE(turn.taken());
  EXPECT_THROW(turn.Take(lock, failure, [] { throw std::logic_error("second"); }),
               std::logic_error);
  ASSERT_TRUE(failure);
  try {
    failure.ThrowIfAny();
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "first");
  }
  bool ran = false;
  turn.Take(lock, failure, [&] {
    EXPECT_FALSE(lock.owns_lock());
    ran = true;
  });
  EXPECT_TRUE(ran && lock.owns_lock() && !turn.taken());
}

// Threads pass a token round in order, each sleeping until it is its turn and waking the others
// once it has passed it on: a wake lost to the rule that wakes only once until a sleeper looked
// again would leave them all asleep, and the watchdog would end the test.
TEST(Threads, SleepersMissNoWake) {
  const test::Watchdog watchdog;
  for (const int count : {2, 3}) {
    std::mutex mutex;
    Sleepers sleepers;
    int token = 0;
    constexpr int kRounds = 20000;
    std::vector<SecondThread> threads(count);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(threads[i].Start([&, i] {
        Lock lock(mutex);
        for (int round = 0; round < kRounds; ++round) {
          sleepers.Wait(lock, [&] { return token % count == i; });
          ++token;
          sleepers.Wake(lock);
        }
      }));
    }
    for (SecondThread& thread : threads) thread.Join();
    EXPECT_EQ(token, count * kRounds);
    EXPECT_FALSE(sleepers.any());
  }
}

TEST(Threads, RingTakesItemsInTurn) {
  Ring<int> ring(3);
  for (int n = 0; n < 7; ++n) ring[n] = n;
  EXPECT_EQ(ring[4], 4);  // 4 % 3 == 1, last written by item 4
  EXPECT_EQ(ring[3], 6);
  EXPECT_EQ(ring.size(), 3u);
}

#ifdef __linux__
// A pass takes a second thread only where a processor is free for it: with a thread spinning
// on every processor of the system, none is, however long it looks.
TEST(Threads, NoProcessorIsIdleBesideBusyLoops) {
  test::Watchdog watchdog;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 2 || online > 64) GTEST_SKIP() << online << " processors: too few or too many";
  std::atomic<bool> stop = false;
  std::atomic<long> spinning = 0;
  std::vector<std::thread> busy;
  for (long i = 0; i < online; ++i) {
    busy.emplace_back([&] {
      ++spinning;
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  while (spinning < online) std::this_thread::yield();
  const unsigned idle = IdleProcessors();
  const unsigned settled = IdleProcessors(true);  // a busy loop is busy every time it is looked at
  stop = true;
  for (std::thread& thread : busy) thread.join();
  EXPECT_EQ(idle, 1u);
  EXPECT_EQ(settled, 1u);
  EXPECT_GE(IdleProcessors(), 1u);
}
#endif

}  // namespace
}  // namespace parafold::join::threads
