#pragma once

// Reading ahead and writing behind on a thread of their own, for a pass whose join costs more
// than its input and output (the paragraph pass): the thread that joins then does neither.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "conversion/base/byte_stream.h"
#include "conversion/join/line_scan.h"
#include "conversion/join/threads/threads.h"

namespace parafold::join {

class IoThread final : public BufferExchange {
 public:
  static constexpr std::size_t kSlotSize = 128 * 1024;
  static constexpr std::size_t kSlots = 8;  // in each ring
  // Lines scanned in a slot at most: one for each 64 bytes, 96 KiB of them a slot (the joiner
  // scans the lines of shorter ones beyond those itself).
  static constexpr std::size_t kMostScanned = kSlotSize / 64;

  // The slots' memory, kept by a caller that runs many passes one after another (the library),
  // lent to each IoThread for its life instead of allocated anew.
  struct Memory {
    std::unique_ptr<char[]> slots[2 * kSlots];
    std::unique_ptr<ScannedLine[]> lines[kSlots];  // taken only where lines were scanned
  };

  // Without `threaded` (one processor), or where no thread can be started, the reads and writes
  // are done on the caller's thread, when they are asked for. With `scanLines`, the lines of
  // each slot the I/O thread reads are scanned there too (ScannedLines).
  IoThread(ByteSource& source, ByteSink& sink, bool threaded, Memory* memory = nullptr,
           LineScanner scanLines = nullptr);
  ~IoThread() override;  // stops the thread; what it has not written is left unwritten
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  // The source's next bytes, valid until the next call; empty at its end.
  std::span<const char> Read();
  // Lines of the bytes Read returned last, from their start, as scanLines reads them: those the
  // thread that read them scanned, perhaps none. The joiner's own scanning costs as much, but
  // the I/O thread has time to spare, and the bytes at hand.
  std::span<const ScannedLine> ScannedLines() const noexcept { return scanned_; }
  // The first buffer to fill is Exchange({}).
  std::span<char> Exchange(std::span<const char> full) override;
  // Returns once every byte handed over is written.
  void Finish();
  // Each throws the first failure of either thread.

  // Figures from a 2-core Xeon virtual machine, 256 MiB of text from the page cache, after
  // other runs as the bench makes them: with four slots of 256 KiB a run took 110-500 ms, with
  // up to 480 context switches; with eight of 128 KiB (the same 2 MiB in all) 103-109 ms, and
  // 106-139 ms after an idle spell; sixteen of 64 KiB were no faster (kSlotSize, kSlots above).

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::unique_ptr<ScannedLine[]> lines;  // scanned by the I/O thread: kMostScanned
    std::size_t scanned = 0;
  };

  void Work() noexcept;  // the I/O thread's loop
  // With the lock held:
  bool CanRead() const;
  bool CanWrite() const;
  void ReadSlot(threads::Lock& lock);   // reads input slot read_
  void WriteSlot(threads::Lock& lock);  // writes output slot written_
  // The joiner's wait until `ready()`, reading or writing meanwhile what it can (writing first,
  // or reading first).
  template <class Ready>
  void Await(threads::Lock& lock, bool writeFirst, Ready ready);

  ByteSource& source_;
  ByteSink& sink_;
  Memory* memory_;
  const LineScanner scanLines_;
  std::span<const ScannedLine> scanned_;  // the joiner's
  threads::Ring<Slot> in_{kSlots}, out_{kSlots};

  // Input slot n holds the source's n-th read once n < read_, filled by whoever held reading_;
  // the joiner has taken those below taken_ and is done with those below released_ (it holds
  // taken_ - 1 until its next Read), so released_ <= taken_ <= read_ <= released_ + kSlots, and
  // none below read_ is read into again before it is released. Output slot n is the joiner's to
  // fill while n == filled_, is full once n < filled_ and written, in order by whoever holds
  // writing_, once n < written_: written_ <= filled_ < written_ + kSlots once handed out.
  std::mutex mutex_;
  // Guarded by mutex_:
  std::uint64_t read_ = 0, taken_ = 0, released_ = 0;
  std::uint64_t filled_ = 0, written_ = 0;
  bool ended_ = false;  // a read came back empty
  threads::Turn reading_, writing_;
  threads::FirstFailure failure_;
  threads::Sleepers ioSleeps_, joinerSleeps_;
  bool stopping_ = false;

  threads::SecondThread thread_;  // last: it uses all the above
};

}  // namespace parafold::join
