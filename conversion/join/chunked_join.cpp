#include "conversion/join/chunked_join.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "conversion/join/join_kernels.h"
#include "conversion/join/joiner.h"
#include "conversion/join/threads/pair_judge.h"
#include "conversion/join/threads/threads.h"
#include "conversion/join/write_out.h"

namespace parafold::join {

namespace {

constexpr std::uint64_t kNoChunk = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kBefore = 3;  // bytes before a chunk that set the pass's state there

// The ring of joined chunks between the two threads: about this many bytes, in 4 to 64 slots,
// with each thread's own buffer counted in.
// Figures from a 2-core x86-64 virtual machine (Xeon), 256 MiB from the page cache, each command
// under SCHED_FIFO, medians of 9, as ratios to `cat in > out`: with 256 KiB chunks a ring of
// 2 MiB took 0.87x (PDF-like CR LF text) and 1.02x (LF only), 3 MiB 0.87x and 0.87x, 4 MiB
// 0.83-0.86x and 0.85-0.93x; 3 MiB keeps peak RSS at 6.9 MiB against 7.9 MiB.
constexpr std::size_t kRingBytes = 3 << 20;
// A thread with nothing to do, since the ring is full, sleeps until no more than 1/kRefillPart of
// it (one slot at least) is left to write. With 8 the run above took 0.83x, with 4 0.88x; either
// way about 15 context switches per 256 MiB.
constexpr std::size_t kRefillPart = 8;

// The slots of the ring for chunks of `chunkSize`, besides each thread's own buffer.
constexpr std::size_t RingSlots(std::size_t chunkSize) {
  return std::clamp<std::size_t>(kRingBytes / chunkSize, 6, 66) - 2;
}

// A chunk's output is never flushed: its buffer holds all a chunk can become.
class NoSink final : public ByteSink {
 public:
  void WriteAll(std::span<const char>) override {
    throw std::logic_error("a joined chunk outgrew its buffer");
  }
};

// Two threads that both read and join chunks into a ring of slots, and write them in order.
// Reading and joining cost about as much as writing here (pread 40 ms, joining 20 ms, writing
// 50-60 ms of 256 MiB), so a thread that only reads and joins, beside one that only writes, held
// the pair back: 0.91-0.95x cat against 0.83-0.86x for two threads that do both.
class ChunkedJoin {
 public:
  ChunkedJoin(PositionalSource& input, ByteSink& output, const JoinOptions& options,
              std::size_t chunkSize, std::string_view mark, threads::PairJudge* judge)
      : input_(input),
        output_(output),
        options_(options),
        kernel_(SelectedJoinKernel()),
        chunkSize_(chunkSize),
        mark_(mark),
        judge_(judge),
        slotSize_(2 * chunkSize + mark.size() + 16 + 2 * kJoinedCopySlack),
        refillAt_(std::max<std::size_t>(RingSlots(chunkSize) / kRefillPart, 1)),
        slots_(RingSlots(chunkSize)) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].output = std::make_unique_for_overwrite<char[]>(slotSize_);
    }
  }

  // Returns the lines joined, or nothing, having done nothing, when no second thread can be
  // started.
  std::optional<std::uint64_t> Run() {
    threads::SecondThread helper;
    if (!helper.Start([this] { Work(true); })) return std::nullopt;
    Work(false);
    helper.Join();
    failure_.ThrowIfAny();
    return joins_;
  }

 private:
  struct Slot {
    std::unique_ptr<char[]> output;
    std::size_t held = 0;
    std::uint64_t joins = 0;
    std::uint64_t joined = kNoChunk;  // the chunk whose output it holds, once joined
  };

  // Each thread writes chunk written_ when it is joined and no one else writes; otherwise it
  // claims the next chunk, while the ring has room and the end is not yet found, and reads and
  // joins it into a buffer of its own, which it then swaps into the chunk's slot; otherwise, when
  // chunk written_ is still being joined by another thread, it joins that chunk again itself and
  // writes it (the other's result is dropped), so that a thread the system stops for a while
  // (another process wants its processor) never holds the others up. Why this cannot deadlock: a
  // thread sleeps only when it can do none of these, that is while another thread writes (which
  // includes joining the chunk again), which then goes on to write the chunks after it. Whoever
  // writes wakes a sleeper once no more than refillAt_ chunks are left to write, or all are
  // written; a failure wakes all. While the pair cannot gain over one thread (judge_), the
  // `helper` rests, holding nothing, and the other does all: it never sleeps then, as nobody
  // else writes.
  void Work(bool helper) noexcept {
    try {
      const auto text = std::make_unique_for_overwrite<char[]>(kBefore + chunkSize_);
      auto own = std::make_unique_for_overwrite<char[]>(slotSize_);
      threads::Lock lock(mutex_);
      for (;;) {
        if (failure_ || AllWritten()) return;
        if (judge_ != nullptr) processor_[helper] = threads::CurrentProcessor();
        if (helper && resting_) {
          mayGo_.Wait(lock, [&] { return failure_ || AllWritten() || !resting_; });
          continue;
        }
        const bool claim = claimed_ <= last_ && claimed_ - written_ < slots_.size();
        if (CanWrite() || (!claim && CanRejoin())) {
          const std::uint64_t chunk = written_;
          const Slot& slot = slots_[chunk];
          const bool rejoin = slot.joined != chunk;
          const char* const output = rejoin ? own.get() : slot.output.get();
          Joined joined{false, slot.held, slot.joins};
          const bool wasPair = !resting_;
          bool pair = wasPair;
          // Whether the other thread, awake, last ran on the processor this one runs on.
          const bool together = wasPair && !mayGo_.any() && processor_[helper] >= 0 &&
                                processor_[helper] == processor_[!helper];
          writing_.Take(lock, failure_, [&] {
            if (rejoin) joined = JoinChunk(chunk, own.get(), text.get());
            WriteOut(output_, {output, joined.held});
            if (judge_ != nullptr) {  // the writer's alone
              pair = judge_->Look(pair, together, threads::MonotonicNanoseconds(),
                                  threads::ProcessNanoseconds());
            }
          });
          if (joined.ended) last_ = std::min(last_, chunk);
          joins_ += joined.joins;
          ++written_;
          resting_ = !pair;
          // A resting helper is woken only to work again, or to end: the thread that rests,
          // having written, may leave the other asleep.
          if (AllWritten() || pair != wasPair || (pair && claimed_ - written_ <= refillAt_)) {
            mayGo_.Wake(lock);
          }
        } else if (claim) {
          const std::uint64_t chunk = claimed_++;
          lock.unlock();
          const Joined joined = JoinChunk(chunk, own.get(), text.get());
          lock.lock();
          if (joined.ended) last_ = std::min(last_, chunk);
          if (chunk >= written_) {  // not joined again and written meanwhile
            Slot& slot = slots_[chunk];
            slot.output.swap(own);
            slot.held = joined.held;
            slot.joins = joined.joins;
            slot.joined = chunk;
          }
        } else {
          mayGo_.Wait(lock, [&] {
            return failure_ || AllWritten() || CanWrite() || CanRejoin() ||
                   (claimed_ <= last_ && claimed_ - written_ <= refillAt_);
          });
        }
      }
    } catch (...) {
      threads::Lock lock(mutex_);
      failure_.Keep(std::current_exception());
      mayGo_.Wake(lock);
    }
  }

  bool AllWritten() const { return last_ != kNoChunk && written_ > last_; }
  bool CanWrite() const {
    return !writing_.taken() && written_ <= last_ && slots_[written_].joined == written_;
  }
  // Chunk written_ is claimed, and another thread is still joining it.
  bool CanRejoin() const {
    return !writing_.taken() && written_ <= last_ && written_ < claimed_ &&
           slots_[written_].joined != written_;
  }

  struct Joined {
    bool ended;        // the read came short: the file ends in this chunk
    std::size_t held;  // bytes of output
    std::uint64_t joins;
  };

  // Reads chunk `chunk`, with the bytes before it that set the pass's state there, into `text`
  // and joins it into `output`, a slot's worth of memory.
  Joined JoinChunk(std::uint64_t chunk, char* output, char* text) {
    const std::uint64_t start = mark_.size() + chunk * chunkSize_;
    const std::size_t before = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBefore, chunk * chunkSize_));  // never into the byte order mark
    const std::size_t wanted = before + chunkSize_;
    const std::size_t got = input_.ReadAt({text, wanted}, start - before);
    const bool ended = got < wanted;
    const std::size_t known = std::min(got, before);  // fewer if the file shrank meanwhile
    NoSink nowhere;
    OutputBuffer out(nowhere, {output, slotSize_});
    if (chunk == 0) out.Put(mark_.data(), mark_.size());
    Joiner<ByteUnits> joiner(out, kernel_, options_, {text, known});
    joiner.Feed(text + known, got - known);
    if (ended) joiner.Finish();
    return {ended, out.held().size(), joiner.joins()};
  }

  PositionalSource& input_;
  ByteSink& output_;
  const JoinOptions& options_;
  const JoinKernel& kernel_;
  const std::size_t chunkSize_;
  const std::string_view mark_;
  threads::PairJudge* const judge_;  // looked at by whoever holds writing_
  const std::size_t slotSize_;
  const std::size_t refillAt_;
  // Chunk n is joined into slots_[n], which the ring takes modulo its size; each thread's own
  // buffer, which it joins into, counts as a slot of the ring too.
  threads::Ring<Slot> slots_;

  // Chunks below written_ are written, in order, by whoever held writing_; those from written_
  // to claimed_ are claimed, claimed_ - written_ <= slots_.size(), and chunk n's slot holds its
  // output once its `joined` is n (swapped in by the thread that joined it, unless the chunk was
  // joined again and written meanwhile). The file ends in chunk last_, the first whose read came
  // short; no chunk after it is written.
  std::mutex mutex_;
  // Guarded by mutex_, as are the slots' members:
  std::uint64_t claimed_ = 0;      // chunks claimed for joining, in order
  std::uint64_t written_ = 0;      // chunks written, in order
  std::uint64_t last_ = kNoChunk;  // the chunk the file ends in, once a read came short
  std::uint64_t joins_ = 0;        // lines joined in the chunks written
  bool resting_ = false;           // the helper rests: the pair cannot gain over one thread
  int processor_[2] = {-1, -1};    // where the first thread and the helper last looked
  threads::Turn writing_;
  threads::Sleepers mayGo_;
  threads::FirstFailure failure_;
};

}  // namespace

std::optional<std::uint64_t> JoinChunks(PositionalSource& input, ByteSink& output,
                                        const JoinOptions& options, std::size_t chunkSize,
                                        std::string_view mark, threads::PairJudge* judge) {
  return ChunkedJoin(input, output, options, chunkSize, mark, judge).Run();
}

}  // namespace parafold::join
