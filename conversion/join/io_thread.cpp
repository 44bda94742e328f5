#include "conversion/join/io_thread.h"

#include <system_error>

namespace parafold::join {

IoThread::IoThread(ByteSource& source, ByteSink& sink, bool threaded)
    : source_(source), sink_(sink) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    in_.slots[i] = std::make_unique_for_overwrite<char[]>(kSlotSize);
    out_.slots[i] = std::make_unique_for_overwrite<char[]>(kSlotSize);
  }
  if (!threaded) return;
  try {
    thread_ = std::thread(&IoThread::Work, this);
  } catch (const std::system_error&) {
    // One thread does it all.
  }
}

IoThread::~IoThread() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ioWaits_.notify_one();
  thread_.join();
}

// Why neither thread waits for ever: the I/O thread sleeps only when it can neither read (the
// source ended, or no input slot is free) nor write (no output slot is full). The joiner waits
// only for a read or a write the I/O thread can do then, and wakes it first; the I/O thread wakes
// a waiting joiner after each read or write. So that the two do not wake each other for every
// slot, the joiner wakes a sleeping I/O thread otherwise only once half a ring is to be done.
void IoThread::Work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && !failure_) {
    const bool canRead = !ended_ && read_ - released_ < kSlots;
    const bool canWrite = written_ < filled_;
    // A joiner waiting for input is served first; otherwise writes, which free the joiner's slots.
    const bool inputWanted = joinerWaits_ && read_ == taken_;
    try {
      if (canRead && (inputWanted || !canWrite)) {
        const std::uint64_t n = read_;
        lock.unlock();
        const std::size_t count = source_.ReadSome({in_.At(n), kSlotSize});
        lock.lock();
        in_.sizes[n % kSlots] = count;
        if (count == 0) {
          ended_ = true;
        } else {
          ++read_;
        }
      } else if (canWrite) {
        const std::span<const char> bytes(out_.At(written_), out_.sizes[written_ % kSlots]);
        lock.unlock();
        sink_.WriteAll(bytes);
        lock.lock();
        ++written_;
      } else {
        ioAsleep_ = true;
        ioWaits_.wait(lock, [this] { return ioWake_ || stopping_; });
        ioAsleep_ = ioWake_ = false;
        continue;
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failure_ = std::current_exception();
    }
    if (joinerWaits_) joinWaits_.notify_one();
  }
}

void IoThread::WakeIo(bool needed) {
  if (!ioAsleep_ || ioWake_ || !needed) return;
  ioWake_ = true;
  ioWaits_.notify_one();
}

void IoThread::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

std::span<const char> IoThread::Read() {
  if (!thread_.joinable()) {
    return {in_.At(0), source_.ReadSome({in_.At(0), kSlotSize})};
  }
  std::unique_lock<std::mutex> lock(mutex_);
  released_ = taken_;
  WakeIo(!ended_ && kSlots - (read_ - released_) >= kSlots / 2);
  if (read_ == taken_ && !ended_) {
    joinerWaits_ = true;
    WakeIo(true);
    joinWaits_.wait(lock, [this] { return read_ > taken_ || ended_ || failure_; });
    joinerWaits_ = false;
  }
  ThrowIfFailed();
  if (read_ == taken_) return {};  // the end
  const std::uint64_t n = taken_++;
  return {in_.At(n), in_.sizes[n % kSlots]};
}

std::span<char> IoThread::Exchange(std::span<const char> full) {
  if (!thread_.joinable()) {
    if (!full.empty()) sink_.WriteAll(full);
    return {out_.At(0), kSlotSize};
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ThrowIfFailed();
  if (full.data() != nullptr) {  // the slot handed out last
    out_.sizes[filled_ % kSlots] = full.size();
    ++filled_;
    WakeIo(filled_ - written_ >= kSlots / 2);
  }
  // Slot filled_ is free once the write of what it held before is done.
  if (filled_ - written_ == kSlots) {
    joinerWaits_ = true;
    WakeIo(true);
    joinWaits_.wait(lock, [this] { return filled_ - written_ < kSlots || failure_; });
    joinerWaits_ = false;
    ThrowIfFailed();
  }
  return {out_.At(filled_), kSlotSize};
}

void IoThread::Finish() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (written_ < filled_ && !failure_) {
    joinerWaits_ = true;
    WakeIo(true);
    joinWaits_.wait(lock, [this] { return written_ == filled_ || failure_; });
    joinerWaits_ = false;
  }
  ThrowIfFailed();
}

}  // namespace parafold::join
