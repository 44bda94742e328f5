#pragma once

// The pieces every pass that runs on two threads is made of: the chunk ring of the default pass
// (chunked_join.cpp) and the read-ahead thread of the paragraph pass (io_thread.h). Their shapes
// differ; the rules they keep are these, the same for both:
// - What the threads share sits behind one mutex per pass, and each member it guards is marked
//   so where it is declared. A buffer is touched without the lock only by the thread that holds
//   it: through a Turn it took, or a slot it claimed and nobody else may reuse meanwhile.
// - Slow work (a read, a write, a join) is never done with the lock held: a thread takes a Turn
//   or claims a slot under the lock, lets the lock go for the work, and takes it again to say
//   what it did.
// - A thread sleeps (Sleepers) only when it can do nothing, which is only while another holds a
//   Turn or a slot that it needs; whoever ends that, or makes room, wakes it, so no thread waits
//   for ever. The first failure of any thread (FirstFailure) wakes and stops them all, and is
//   what the pass throws.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace parafold::join::threads {

using Lock = std::unique_lock<std::mutex>;

// The first failure of any thread of a pass. With the lock held.
class FirstFailure {
 public:
  // Keeps `error`, unless a failure came first.
  void Keep(std::exception_ptr error) noexcept {
    if (!error_) error_ = std::move(error);
  }
  explicit operator bool() const noexcept { return static_cast<bool>(error_); }
  void ThrowIfAny() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::exception_ptr error_;
};

// A task only one thread does at a time, as the writes of a pass, which go out in order.
class Turn {
 public:
  bool taken() const noexcept { return taken_; }

  // Does `task` with `lock` let go and the turn taken meanwhile, then takes the lock again. A
  // failure of the task is kept in `failure` and thrown on.
  template <class Task>
  void Take(Lock& lock, FirstFailure& failure, Task&& task) {
    taken_ = true;
    lock.unlock();
    try {
      std::forward<Task>(task)();
    } catch (...) {
      lock.lock();
      taken_ = false;
      failure.Keep(std::current_exception());
      throw;
    }
    lock.lock();
    taken_ = false;
  }

 private:
  bool taken_ = false;
};

// Where threads sleep while they can do nothing. A wake costs a system call, and the thread woken
// a context switch, so one is sent only where someone sleeps, and only once until a sleeper has
// looked again.
class Sleepers {
 public:
  // Sleeps until `ready()`, which is looked at again whenever the sleeper is woken.
  template <class Ready>
  void Wait(Lock& lock, Ready ready) {
    ++asleep_;
    while (!ready()) {
      woken_ = false;
      wake_.wait(lock);
    }
    --asleep_;
  }

  bool any() const noexcept { return asleep_ > 0; }

  // Wakes every sleeper. The lock is let go for the call, so that a sleeper does not wake into a
  // held lock: what it guards may have changed when this returns.
  void Wake(Lock& lock) {
    if (asleep_ == 0 || woken_) return;
    woken_ = true;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
  }

 private:
  std::condition_variable wake_;
  std::size_t asleep_ = 0;  // guarded by the pass's mutex, as is woken_
  bool woken_ = false;      // since a sleeper last looked
};

// Slots that items numbered in order take in turn: item n is in slot n % size().
template <class Slot>
class Ring {
 public:
  explicit Ring(std::size_t size) : size_(size), slots_(std::make_unique<Slot[]>(size)) {}
  std::size_t size() const noexcept { return size_; }
  Slot& operator[](std::uint64_t n) noexcept { return slots_[n % size_]; }
  const Slot& operator[](std::uint64_t n) const noexcept { return slots_[n % size_]; }

 private:
  std::size_t size_;
  std::unique_ptr<Slot[]> slots_;
};

// A pass's second thread, joined at the latest when this goes.
class SecondThread {
 public:
  SecondThread() = default;
  SecondThread(const SecondThread&) = delete;
  SecondThread& operator=(const SecondThread&) = delete;
  ~SecondThread() { Join(); }

  // Starts `work`; returns false, having started nothing, where the system gives no thread (the
  // caller then does all the work itself).
  template <class Work>
  bool Start(Work&& work) {
    try {
      thread_ = std::thread(std::forward<Work>(work));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  bool started() const noexcept { return thread_.joinable(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace parafold::join::threads
