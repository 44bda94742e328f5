#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace parafold::test {

// Ends the test program with a message if a scope outlasts `limit`: a test whose threads wait
// for each other then fails, naming itself, instead of hanging until ctest's timeout. The limit
// is far above what the slowest of these tests takes (20 s under ThreadSanitizer on a 2-core
// machine, 216 s for another test there while other builds kept the machine busy).
class Watchdog {
 public:
  explicit Watchdog(std::string what = CurrentTest(),
                    std::chrono::seconds limit = std::chrono::seconds(600))
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return dismissed_; })) {
            std::fprintf(stderr,
                         "%s: still running after %lld s, the threads wait for each other\n",
                         what.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      dismissed_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static std::string CurrentTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? "a test" : std::string(test->test_suite_name()) + "." + test->name();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool dismissed_ = false;
  std::thread thread_;  // last: it reads the members above
};

}  // namespace parafold::test
