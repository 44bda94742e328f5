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

// Reads and writes are tasks either thread takes: one reads at a time and one writes at a time,
// each in order. Why neither thread waits for ever: the I/O thread sleeps only when it can take
// neither; the joiner waits only when it can take neither either, that is while the I/O thread
// holds the one it needs, which wakes the joiner when done. So that the two do not wake each other
// for every slot, the joiner wakes a sleeping I/O thread otherwise only once half a ring is to do.
void IoThread::Work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && !failure_) {
    try {
      // Input is read ahead while less than half a ring of it is ready, otherwise once nothing
      // is left to write. Where the join is the slower, it finds its input ready; where writing
      // is, the joiner reads for itself what it finds missing.
      if (CanRead() && (read_ - taken_ < kSlots / 2 || !CanWrite())) {
        ReadSlot(lock);
      } else if (CanWrite()) {
        WriteSlot(lock);
      } else {
        ioAsleep_ = true;
        ioWaits_.wait(lock, [this] { return ioWake_ || stopping_; });
        ioAsleep_ = ioWake_ = false;
        continue;
      }
    } catch (...) {
      // Fail has kept it.
    }
    if (joinerWaits_) joinWaits_.notify_one();
  }
}

bool IoThread::CanRead() const { return !ended_ && !reading_ && read_ - released_ < kSlots; }
bool IoThread::CanWrite() const { return !writing_ && written_ < filled_; }

template <class Io>
void IoThread::Unlocked(std::unique_lock<std::mutex>& lock, bool& held, Io io) {
  held = true;
  lock.unlock();
  try {
    io();
  } catch (...) {
    lock.lock();
    held = false;
    Fail();
    throw;
  }
  lock.lock();
  held = false;
}

void IoThread::ReadSlot(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t n = read_;
  std::size_t count = 0;
  Unlocked(lock, reading_, [&] { count = source_.ReadSome({in_.At(n), kSlotSize}); });
  in_.sizes[n % kSlots] = count;
  if (count == 0) {
    ended_ = true;
  } else {
    ++read_;
  }
}

void IoThread::WriteSlot(std::unique_lock<std::mutex>& lock) {
  const std::span<const char> bytes(out_.At(written_), out_.sizes[written_ % kSlots]);
  Unlocked(lock, writing_, [&] { sink_.WriteAll(bytes); });
  ++written_;
}

template <class Ready>
void IoThread::Await(std::unique_lock<std::mutex>& lock, bool writeFirst, Ready ready) {
  for (;;) {
    ThrowIfFailed();
    if (ready()) return;
    if (CanWrite() && (writeFirst || !CanRead())) {
      WriteSlot(lock);
    } else if (CanRead()) {
      ReadSlot(lock);
    } else {
      joinerWaits_ = true;
      WakeIo(true);
      joinWaits_.wait(lock);
      joinerWaits_ = false;
    }
  }
}

void IoThread::WakeIo(bool needed) {
  if (!ioAsleep_ || ioWake_ || !needed) return;
  ioWake_ = true;
  ioWaits_.notify_one();
}

// Whichever thread's read or write fails first, its failure is the run's, and nothing more is
// read or written.
void IoThread::Fail() {
  if (!failure_) failure_ = std::current_exception();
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
  Await(lock, false, [this] { return read_ > taken_ || ended_; });
  if (read_ == taken_) return {};  // the end
  const std::uint64_t n = taken_++;
  WakeIo(CanRead() && read_ - taken_ < kSlots / 2);  // to read ahead
  return {in_.At(n), in_.sizes[n % kSlots]};
}

std::span<char> IoThread::Exchange(std::span<const char> full) {
  if (!thread_.joinable()) {
    if (!full.empty()) sink_.WriteAll(full);
    return {out_.At(0), kSlotSize};
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (full.data() != nullptr) {  // the slot handed out last
    out_.sizes[filled_ % kSlots] = full.size();
    ++filled_;
    WakeIo(CanWrite() && filled_ - written_ >= kSlots / 2);
  }
  // Slot filled_ is free once what it held before is written.
  Await(lock, true, [this] { return filled_ - written_ < kSlots; });
  return {out_.At(filled_), kSlotSize};
}

void IoThread::Finish() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  Await(lock, true, [this] { return written_ == filled_; });
}

}  // namespace parafold::join
