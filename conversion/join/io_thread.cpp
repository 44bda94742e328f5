#include "conversion/join/io_thread.h"

#include "conversion/join/write_out.h"

namespace parafold::join {

IoThread::IoThread(ByteSource& source, ByteSink& sink, bool threaded, Memory* memory,
                   LineScanner scanLines)
    : source_(source), sink_(sink), memory_(memory), scanLines_(scanLines) {
  const auto take = [&](std::size_t i) {
    if (memory != nullptr && memory->slots[i]) return std::move(memory->slots[i]);
    return std::make_unique_for_overwrite<char[]>(kSlotSize);
  };
  for (std::size_t i = 0; i < kSlots; ++i) {
    in_[i].bytes = take(i);
    out_[i].bytes = take(kSlots + i);
    if (memory != nullptr) in_[i].lines = std::move(memory->lines[i]);
  }
  if (threaded) thread_.Start([this] { Work(); });  // else, or if it fails: one thread does all
}

IoThread::~IoThread() {
  if (thread_.started()) {
    {
      threads::Lock lock(mutex_);
      stopping_ = true;
      ioSleeps_.Wake(lock);
    }
    thread_.Join();
  }
  if (memory_ == nullptr) return;
  for (std::size_t i = 0; i < kSlots; ++i) {  // given back for the next pass
    memory_->slots[i] = std::move(in_[i].bytes);
    memory_->slots[kSlots + i] = std::move(out_[i].bytes);
    memory_->lines[i] = std::move(in_[i].lines);
  }
}

// Reads and writes are tasks either thread takes: one reads at a time and one writes at a time,
// each in order. Why neither thread waits for ever: the I/O thread sleeps only when it can take
// neither; the joiner waits only when it can take neither either, that is while the I/O thread
// holds the one it needs, which wakes the joiner when done. So that the two do not wake each other
// for every slot, the joiner wakes a sleeping I/O thread otherwise only once half a ring is to do.
void IoThread::Work() noexcept {
  threads::Lock lock(mutex_);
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
        ioSleeps_.Wait(lock, [this] { return stopping_ || CanRead() || CanWrite(); });
        continue;
      }
    } catch (...) {
      // The turn has kept it.
    }
    joinerSleeps_.Wake(lock);
  }
}

bool IoThread::CanRead() const {
  return !ended_ && !reading_.taken() && read_ - released_ < kSlots;
}
bool IoThread::CanWrite() const { return !writing_.taken() && written_ < filled_; }

namespace {

// The lines of `bytes`, one after another from their start, up to kMostScanned; returns how many.
// The I/O thread read and wrote for 40% of the joiner's time, and the scan was a third of the
// joiner's: scanned here, 128 MiB of the benchmark's text of 64-byte lines took 23% less time in
// the paragraph mode (medians of 15 runs, 2-core virtual machine).
std::size_t ScanSlot(LineScanner scan, std::span<const char> bytes, ScannedLine* lines) {
  constexpr std::size_t kBatch = 16;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::size_t scanned = 0;
  while (scanned + kBatch <= IoThread::kMostScanned) {
    const std::size_t count = scan(p, end, lines + scanned, kBatch);
    scanned += count;
    if (count < kBatch) break;
    const char* const last = lines[scanned - 1].end;
    p = last + 1;
    if (*last == '\r' && p < end && *p == '\n') ++p;
  }
  return scanned;
}

}  // namespace

void IoThread::ReadSlot(threads::Lock& lock) {
  Slot& slot = in_[read_];
  std::size_t count = 0;
  reading_.Take(lock, failure_, [&] {
    count = source_.ReadSome({slot.bytes.get(), kSlotSize});
    slot.scanned = 0;
    if (scanLines_ != nullptr && count > 0) {
      if (!slot.lines) slot.lines = std::make_unique_for_overwrite<ScannedLine[]>(kMostScanned);
      slot.scanned = ScanSlot(scanLines_, {slot.bytes.get(), count}, slot.lines.get());
    }
  });
  slot.size = count;
  if (count == 0) {
    ended_ = true;
  } else {
    ++read_;
  }
}

void IoThread::WriteSlot(threads::Lock& lock) {
  const Slot& slot = out_[written_];
  writing_.Take(lock, failure_, [&] { WriteOut(sink_, {slot.bytes.get(), slot.size}); });
  ++written_;
}

template <class Ready>
void IoThread::Await(threads::Lock& lock, bool writeFirst, Ready ready) {
  for (;;) {
    failure_.ThrowIfAny();
    if (ready()) return;
    if (CanWrite() && (writeFirst || !CanRead())) {
      WriteSlot(lock);
    } else if (CanRead()) {
      ReadSlot(lock);
    } else {
      // The I/O thread holds the read or the write needed: it wakes the joiner when done.
      joinerSleeps_.Wait(lock, [&] { return failure_ || ready() || CanWrite() || CanRead(); });
    }
  }
}

std::span<const char> IoThread::Read() {
  scanned_ = {};
  if (!thread_.started()) {  // the joiner scans for itself
    return {in_[0].bytes.get(), source_.ReadSome({in_[0].bytes.get(), kSlotSize})};
  }
  threads::Lock lock(mutex_);
  released_ = taken_;
  Await(lock, false, [this] { return read_ > taken_ || ended_; });
  if (read_ == taken_) return {};  // the end
  const Slot& slot = in_[taken_++];
  if (CanRead() && read_ - taken_ < kSlots / 2) ioSleeps_.Wake(lock);  // to read ahead
  scanned_ = {slot.lines.get(), slot.scanned};
  return {slot.bytes.get(), slot.size};
}

std::span<char> IoThread::Exchange(std::span<const char> full) {
  if (!thread_.started()) {
    WriteOut(sink_, full);
    return {out_[0].bytes.get(), kSlotSize};
  }
  threads::Lock lock(mutex_);
  if (full.data() != nullptr) {  // the slot handed out last
    out_[filled_++].size = full.size();
    if (CanWrite() && filled_ - written_ >= kSlots / 2) ioSleeps_.Wake(lock);
  }
  // Slot filled_ is free once what it held before is written.
  Await(lock, true, [this] { return filled_ - written_ < kSlots; });
  return {out_[filled_].bytes.get(), kSlotSize};
}

void IoThread::Finish() {
  if (!thread_.started()) return;
  threads::Lock lock(mutex_);
  Await(lock, true, [this] { return written_ == filled_; });
}

}  // namespace parafold::join
