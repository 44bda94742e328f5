#include "conversion/join/chunked_join.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion/join/join_kernels.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_pass.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace parafold {

namespace {

using join::ByteUnits;
using join::Joiner;
using join::OutputBuffer;

constexpr std::uint64_t kNoChunk = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kBefore = 3;  // bytes before a chunk that set the pass's state there

// A chunk's output is never flushed: its buffer holds all a chunk can become.
class NoSink final : public ByteSink {
 public:
  void WriteAll(std::span<const char>) override {
    throw std::logic_error("a joined chunk outgrew its buffer");
  }
};

void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(_M_X64)
  __builtin_ia32_pause();
#endif
}

class ChunkedJoin {
 public:
  ChunkedJoin(PositionalSource& input, ByteSink& output, const JoinOptions& options,
              std::size_t chunkSize, std::string_view mark)
      : input_(input),
        output_(output),
        options_(options),
        kernel_(SelectedJoinKernel()),
        chunkSize_(chunkSize),
        mark_(mark) {}

  void Run(unsigned threads) {
    workers_ = std::make_unique<Worker[]>(threads);
    workerCount_ = threads;
    outputSize_ = 2 * chunkSize_ + mark_.size() + 16 + 2 * kJoinedCopySlack;
    for (Worker& worker : Workers()) {
      worker.input = std::make_unique_for_overwrite<char[]>(kBefore + chunkSize_);
      for (Slot& slot : worker.slots) {
        slot.output = std::make_unique_for_overwrite<char[]>(outputSize_);
      }
    }
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
      try {
        helpers.emplace_back(&ChunkedJoin::Work, this, std::ref(workers_[i]));
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
    Work(workers_[0]);
    for (std::thread& helper : helpers) helper.join();
    if (error_) std::rethrow_exception(error_);
    if (written_.load() != last_.load() + 1) throw std::logic_error("a joined chunk was lost");
  }

 private:
  // A joined chunk waiting to be written.
  struct Slot {
    std::unique_ptr<char[]> output;
    std::size_t held = 0;  // output bytes of the published chunk
    std::atomic<std::uint64_t> published{kNoChunk};
  };
  // Slots per thread: a thread goes on joining while its earlier chunks wait to be written. With
  // two, 500 MB files took 1.0x-1.17x the time of `cat in > out` on a 2-core x86-64 machine; with
  // four, 0.88x-1.01x (bench/run-bench's files, runs interleaved). Only the bytes a chunk comes to
  // are touched, so peak RSS stayed under 6 MiB.
  static constexpr std::size_t kSlotsPerThread = 4;
  struct Worker {
    std::unique_ptr<char[]> input;
    Slot slots[kSlotsPerThread];
  };

  void Work(Worker& worker) noexcept {
    try {
      while (!failed_.load()) {
        const std::uint64_t chunk = next_.fetch_add(1);
        if (chunk > last_.load()) return;
        Slot& slot = FreeSlot(worker);
        JoinChunk(worker, slot, chunk);
        slot.published.store(chunk);
        WriteReadyChunks();
      }
    } catch (const Stopped&) {
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // A slot is free again once its chunk is written, or is not wanted.
  bool IsFree(const Slot& slot) const {
    const std::uint64_t chunk = slot.published.load();
    return chunk == kNoChunk || written_.load() > chunk || chunk > last_.load();
  }

  Slot& FreeSlot(Worker& worker) {
    Slot* free = nullptr;
    WaitUntil([&] {
      for (Slot& slot : worker.slots) {
        if (IsFree(slot)) free = &slot;
      }
      return free != nullptr || failed_.load();
    });
    if (free == nullptr) throw Stopped();
    return *free;
  }

  void JoinChunk(Worker& worker, Slot& slot, std::uint64_t chunk) {
    const std::uint64_t start = mark_.size() + chunk * chunkSize_;
    const std::size_t before = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBefore, chunk * chunkSize_));  // never into the byte order mark
    const std::size_t wanted = before + chunkSize_;
    const std::size_t got = input_.ReadAt({worker.input.get(), wanted}, start - before);
    const bool last = got < wanted;
    if (last) {
      // The file ends in this chunk; a later one that still found text came too late.
      std::uint64_t seen = last_.load();
      while (chunk < seen && !last_.compare_exchange_weak(seen, chunk)) {
      }
      Progress();
    }
    const std::size_t known = std::min(got, before);  // fewer if the file shrank meanwhile
    NoSink nowhere;
    OutputBuffer out(nowhere, {slot.output.get(), outputSize_});
    if (chunk == 0) out.Put(mark_.data(), mark_.size());
    Joiner<ByteUnits> joiner(out, kernel_, options_, {worker.input.get(), known});
    joiner.Feed(worker.input.get() + known, got - known);
    if (last) joiner.Finish();
    slot.held = out.held().size();
  }

  // Takes the write token if it is free and writes every published chunk that is next in order.
  // The token's release and the look after it are sequentially consistent, so that a chunk
  // published meanwhile is seen either by its own thread's try or by this one.
  void WriteReadyChunks() {
    for (;;) {
      if (token_.exchange(true)) return;
      try {
        while (Slot* slot = NextToWrite()) {
          output_.WriteAll({slot->output.get(), slot->held});
          written_.fetch_add(1);
          Progress();
        }
      } catch (...) {
        token_.store(false);
        throw;
      }
      token_.store(false);
      if (NextToWrite() == nullptr) return;
    }
  }

  Slot* NextToWrite() {
    const std::uint64_t chunk = written_.load();
    if (chunk > last_.load() || failed_.load()) return nullptr;
    for (Worker& worker : Workers()) {
      for (Slot& slot : worker.slots) {
        if (slot.published.load() == chunk) return &slot;
      }
    }
    return nullptr;
  }

  // Spins briefly, then sleeps until the next piece of progress. (A condition variable rather
  // than std::atomic::wait, whose fallback outside Linux was seen to miss a wake-up under Wine.)
  template <class Done>
  void WaitUntil(Done done) {
    for (int spin = 0; spin < 256; ++spin) {
      if (done()) return;
      CpuRelax();
    }
    std::unique_lock<std::mutex> lock(progressMutex_);
    progressMade_.wait(lock, done);
  }

  // Every change a thread may wait for is followed by this, which takes the lock that a waiter
  // holds while it looks, so that no wake-up falls between its look and its sleep.
  void Progress() {
    { const std::lock_guard<std::mutex> lock(progressMutex_); }
    progressMade_.notify_all();  // waking only one thread can wake the wrong one
  }

  // Ends a thread's work once another thread failed.
  struct Stopped {};

  void Fail(std::exception_ptr error) noexcept {
    {
      const std::lock_guard<std::mutex> lock(errorMutex_);
      if (!error_) error_ = error;
    }
    failed_.store(true);
    Progress();
  }

  PositionalSource& input_;
  ByteSink& output_;
  const JoinOptions& options_;
  const JoinKernel& kernel_;
  const std::size_t chunkSize_;
  const std::string_view mark_;
  std::size_t outputSize_ = 0;
  std::span<Worker> Workers() { return {workers_.get(), workerCount_}; }

  std::unique_ptr<Worker[]> workers_;
  std::size_t workerCount_ = 0;
  std::atomic<std::uint64_t> next_{0};         // the next chunk to claim
  std::atomic<std::uint64_t> last_{kNoChunk};  // the chunk the file ends in, once it is read
  std::atomic<std::uint64_t> written_{0};      // chunks written, in order
  std::atomic<bool> token_{false};
  std::atomic<bool> failed_{false};
  std::mutex progressMutex_;
  std::condition_variable progressMade_;
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

// Reads a positional source from its start, one piece after the other. (Windows moves the
// file position on a read at an offset, so a source read so once is no longer read as a stream.)
class ReadFromStart final : public ByteSource {
 public:
  explicit ReadFromStart(PositionalSource& source) : source_(source) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = source_.ReadAt(buffer, offset_);
    offset_ += count;
    return count;
  }

 private:
  PositionalSource& source_;
  std::uint64_t offset_ = 0;
};

}  // namespace

unsigned AvailableProcessors() {
  static const unsigned count = [] {
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      processors = std::max(1, CPU_COUNT(&set));
    }
    // cgroup v2: "max PERIOD" or "QUOTA PERIOD" in microseconds.
    std::ifstream limit("/sys/fs/cgroup/cpu.max");
    std::string quota;
    double period = 0;
    if (limit >> quota >> period && quota != "max" && period > 0) {
      const double share = std::stod(quota) / period;
      processors = std::min(processors, std::max(1u, static_cast<unsigned>(share + 0.999)));
    }
#endif
    return processors;
  }();
  return count;
}

void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options, const ChunkedJoinSettings& settings) {
  const std::size_t chunkSize = std::max<std::size_t>(settings.chunkSize, 1);
  const std::optional<std::uint64_t> size = positional.RegularFileSize();
  if (options.paragraphs) {
    // One stream, read twice: first to learn the document, then to join it.
    if (!size) return join::RestoreParagraphs(nullptr, input, output, {options.language});
    ReadFromStart learn(positional), join(positional);
    return join::RestoreParagraphs(&learn, join, output, {options.language});
  }
  if (settings.threads > 1 && size && *size >= 2 * chunkSize) {
    char head[3];
    const std::string_view start(head, positional.ReadAt(head, 0));
    const join::ByteOrderMark mark = join::FindByteOrderMark(start);
    if (mark.encoding != join::Encoding::kBytes) {  // UTF-16 keeps to one stream
      ReadFromStart stream(positional);
      JoinContinuationLines(stream, output, kDefaultBufferSize, options);
      return;
    }
    ChunkedJoin(positional, output, options, chunkSize, start.substr(0, mark.size))
        .Run(settings.threads);
    return;
  }
  JoinContinuationLines(input, output, kDefaultBufferSize, options);
}

void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options) {
  ChunkedJoinSettings settings;
  settings.threads = std::min(settings.threads, AvailableProcessors());
  JoinFile(positional, input, output, options, settings);
}

}  // namespace parafold
