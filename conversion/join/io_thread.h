#pragma once

// Reading ahead and writing behind on a thread of their own, for a pass whose join costs more
// than its input and output (the paragraph pass): the thread that joins then does neither.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "conversion/base/byte_stream.h"

namespace parafold::join {

class IoThread final : public BufferExchange {
 public:
  // Without `threaded` (one processor), or where no thread can be started, the reads and writes
  // are done on the caller's thread, when they are asked for.
  IoThread(ByteSource& source, ByteSink& sink, bool threaded);
  ~IoThread() override;  // stops the thread; what it has not written is left unwritten
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  // The source's next bytes, valid until the next call; empty at its end.
  std::span<const char> Read();
  // The first buffer to fill is Exchange({}).
  std::span<char> Exchange(std::span<const char> full) override;
  // Returns once every byte handed over is written.
  void Finish();
  // Each throws the first failure of either thread.

  // Figures from a 2-core Xeon virtual machine, 256 MiB of text from the page cache, after
  // other runs as the bench makes them: with four slots of 256 KiB a run took 110-500 ms, with
  // up to 480 context switches; with eight of 128 KiB (the same 2 MiB in all) 103-109 ms, and
  // 106-139 ms after an idle spell; sixteen of 64 KiB were no faster.
  static constexpr std::size_t kSlotSize = 128 * 1024;
  static constexpr std::size_t kSlots = 8;  // in each ring

 private:
  struct Ring {
    std::array<std::unique_ptr<char[]>, kSlots> slots;
    std::array<std::size_t, kSlots> sizes{};
    char* At(std::uint64_t n) const { return slots[n % kSlots].get(); }
  };

  void Work() noexcept;  // the I/O thread's loop
  // With the lock held:
  bool CanRead() const;
  bool CanWrite() const;
  // Runs `io` with the lock let go and `held` (reading_ or writing_) set meanwhile; a failure
  // is kept as the run's (Fail) and thrown on.
  template <class Io>
  void Unlocked(std::unique_lock<std::mutex>& lock, bool& held, Io io);
  void ReadSlot(std::unique_lock<std::mutex>& lock);   // reads input slot read_
  void WriteSlot(std::unique_lock<std::mutex>& lock);  // writes output slot written_
  // The joiner's wait until `ready()`, reading or writing meanwhile what it can (writing first,
  // or reading first).
  template <class Ready>
  void Await(std::unique_lock<std::mutex>& lock, bool writeFirst, Ready ready);
  void WakeIo(bool needed);
  void Fail();  // in the handler of a read or a write that failed
  void ThrowIfFailed();

  ByteSource& source_;
  ByteSink& sink_;
  Ring in_, out_;

  std::mutex mutex_;
  std::condition_variable ioWaits_, joinWaits_;
  // Input slot n holds the source's n-th read once n < read_; the joiner has taken those below
  // taken_, and is done with those below released_ (it holds taken_ - 1 until its next Read).
  std::uint64_t read_ = 0, taken_ = 0, released_ = 0;
  bool ended_ = false;                      // a read came back empty
  bool reading_ = false, writing_ = false;  // one of the two threads reads, or writes
  // Output slot n is full once n < filled_, and written once n < written_.
  std::uint64_t filled_ = 0, written_ = 0;
  bool ioAsleep_ = false, ioWake_ = false, joinerWaits_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace parafold::join
