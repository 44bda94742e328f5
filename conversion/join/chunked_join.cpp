#include "conversion/join/chunked_join.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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

// The ring of joined chunks between the two threads: about this many bytes, in 4 to 64 slots.
constexpr std::size_t kRingBytes = 4 << 20;
// Once the ring is full the reader sleeps until no more than 1/kRefillPart of it (one slot at
// least) is left to write; once it is empty the writer sleeps until the rest is joined.
constexpr std::size_t kRefillPart = 8;

// A chunk's output is never flushed: its buffer holds all a chunk can become.
class NoSink final : public ByteSink {
 public:
  void WriteAll(std::span<const char>) override {
    throw std::logic_error("a joined chunk outgrew its buffer");
  }
};

// Reads and joins the file chunk after chunk into a ring of slots on one thread, while the other
// writes the joined chunks in order from the ring.
class ChunkedJoin {
 public:
  ChunkedJoin(PositionalSource& input, ByteSink& output, const JoinOptions& options,
              std::size_t chunkSize, std::string_view mark)
      : input_(input),
        output_(output),
        options_(options),
        kernel_(SelectedJoinKernel()),
        chunkSize_(chunkSize),
        mark_(mark),
        slotCount_(std::clamp<std::size_t>(kRingBytes / chunkSize, 4, 64)),
        refillAt_(std::max<std::size_t>(slotCount_ / kRefillPart, 1)),
        slotSize_(2 * chunkSize + mark.size() + 16 + 2 * kJoinedCopySlack),
        text_(std::make_unique_for_overwrite<char[]>(kBefore + chunkSize)),
        slots_(std::make_unique<Slot[]>(slotCount_)) {
    for (std::size_t i = 0; i < slotCount_; ++i) {
      slots_[i].output = std::make_unique_for_overwrite<char[]>(slotSize_);
    }
  }

  // Returns false, having done nothing, when no second thread can be started.
  bool Run() {
    std::thread reader;
    try {
      reader = std::thread(&ChunkedJoin::Read, this);
    } catch (const std::system_error&) {
      return false;
    }
    Write();
    reader.join();
    if (error_) std::rethrow_exception(error_);
    return true;
  }

 private:
  struct Slot {
    std::unique_ptr<char[]> output;
    std::size_t held = 0;
  };

  // Why neither thread waits forever: chunks [written_, joined_) are joined and wait in their
  // slots. Only the reader raises joined_ and only the writer raises written_, each by one, under
  // mutex_. The reader goes to sleep only when every slot waits and the writer only when none
  // does, so while one sleeps the other runs, and before it could come to sleep itself it passes
  // the sleeper's wake point, where it wakes it: refillAt_ or fewer waiting for the reader;
  // slotCount_ - refillAt_ or more, or the last chunk joined, for the writer. A failure wakes both.

  void Read() noexcept {
    try {
      for (std::uint64_t chunk = 0;; ++chunk) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (joined_ - written_ == slotCount_) {
            readerMayGo_.wait(lock, [&] { return failed_ || joined_ - written_ <= refillAt_; });
          }
          if (failed_) return;
        }
        const bool last = JoinChunk(chunk, slots_[chunk % slotCount_]);
        bool wake = false;
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          joined_ = chunk + 1;
          if (last) last_ = chunk;
          wake = last || joined_ - written_ >= slotCount_ - refillAt_;
        }
        if (wake) writerMayGo_.notify_one();
        if (last) return;
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void Write() noexcept {
    try {
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (joined_ == written_) {
            writerMayGo_.wait(lock, [&] {
              return failed_ || last_ != kNoChunk || joined_ - written_ >= slotCount_ - refillAt_;
            });
          }
          if (failed_ || written_ == joined_) return;  // joined_ == written_ after the last chunk
        }
        const Slot& slot = slots_[written_ % slotCount_];
        output_.WriteAll({slot.output.get(), slot.held});
        bool wake = false;
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          ++written_;
          wake = joined_ - written_ <= refillAt_;
        }
        if (wake) readerMayGo_.notify_one();
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // Reads chunk `chunk` and joins it into `slot`; true when the read came short, so that the file
  // ends in this chunk.
  bool JoinChunk(std::uint64_t chunk, Slot& slot) {
    char* const text = text_.get() + kBefore;  // the bytes before it are kept in front
    const std::size_t got = input_.ReadAt({text, chunkSize_}, mark_.size() + chunk * chunkSize_);
    const bool last = got < chunkSize_;
    NoSink nowhere;
    OutputBuffer out(nowhere, {slot.output.get(), slotSize_});
    if (chunk == 0) out.Put(mark_.data(), mark_.size());
    Joiner<ByteUnits> joiner(out, kernel_, options_, {text - kept_, kept_});
    joiner.Feed(text, got);
    if (last) joiner.Finish();
    slot.held = out.held().size();
    const std::size_t keep = std::min(kBefore, kept_ + got);
    std::memmove(text - keep, text + got - keep, keep);
    kept_ = keep;
    return last;
  }

  void Fail(std::exception_ptr error) noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = error;
      failed_ = true;
    }
    readerMayGo_.notify_one();
    writerMayGo_.notify_one();
  }

  PositionalSource& input_;
  ByteSink& output_;
  const JoinOptions& options_;
  const JoinKernel& kernel_;
  const std::size_t chunkSize_;
  const std::string_view mark_;
  const std::size_t slotCount_;
  const std::size_t refillAt_;
  const std::size_t slotSize_;
  // The reader's own: the chunk read, after the last bytes (kept_ of them) before it.
  std::unique_ptr<char[]> text_;
  std::size_t kept_ = 0;
  std::unique_ptr<Slot[]> slots_;  // chunk n is joined into slot n % slotCount_

  std::mutex mutex_;
  std::condition_variable readerMayGo_;
  std::condition_variable writerMayGo_;
  std::uint64_t joined_ = 0;       // chunks joined, in order
  std::uint64_t written_ = 0;      // chunks written, in order
  std::uint64_t last_ = kNoChunk;  // the chunk the file ends in, once a read came short
  bool failed_ = false;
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
    // UTF-16 keeps to one stream, and so does a run whose second thread cannot start.
    if (mark.encoding != join::Encoding::kBytes ||
        !ChunkedJoin(positional, output, options, chunkSize, start.substr(0, mark.size)).Run()) {
      ReadFromStart stream(positional);
      JoinContinuationLines(stream, output, kDefaultBufferSize, options);
    }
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
