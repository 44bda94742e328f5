#include "conversion/join/restore_text.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "conversion/base/processors.h"
#include "conversion/base/read_fully.h"
#include "conversion/join/chunked_join.h"
#include "conversion/join/document_words.h"
#include "conversion/join/io_thread.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_pass.h"
#include "conversion/join/stream_pass.h"
#include "conversion/join/text_start.h"
#include "conversion/join/threads/pair_judge.h"

namespace parafold {

struct PassMemory::Held {
  join::ScratchBuffer input, output;
  std::unique_ptr<join::DocumentWords> words;  // the paragraph mode's, made when first needed
  join::IoThread::Memory io;                   // its read-ahead thread's slots
};

PassMemory::PassMemory() : held_(std::make_unique<Held>()) {}
PassMemory::~PassMemory() = default;

namespace {

// Reads a positional source from `offset` on, one piece after the other. (Windows moves the
// file position on a read at an offset, so a source read so once is no longer read as a stream.)
class ReadFromStart final : public ByteSource {
 public:
  explicit ReadFromStart(PositionalSource& source, std::uint64_t offset = 0)
      : source_(source), offset_(offset) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = source_.ReadAt(buffer, offset_);
    offset_ += count;
    return count;
  }

 private:
  PositionalSource& source_;
  std::uint64_t offset_;
};

// PARAFOLD_THREADS=2 takes the second thread whatever else the processors run, for tests that
// need the threaded passes on a machine that other work keeps busy.
bool PairForced() {
  static const bool forced = [] {
    const char* value = std::getenv("PARAFOLD_THREADS");
    return value != nullptr && std::string_view(value) == "2";
  }();
  return forced;
}

constexpr std::uint64_t kSettledAbove = 16 * 1024 * 1024;

PassMemory& ThreadMemory() {
  thread_local PassMemory memory;
  return memory;
}

}  // namespace

void RestoreText(ByteSource& source, PositionalSource* positional, ByteSink& output,
                 const JoinOptions& options, const PassSettings& settings) {
  TextStats ignored;
  TextStats& stats = settings.stats != nullptr ? *settings.stats : ignored;
  stats = {};
  const std::optional<std::uint64_t> size =
      positional != nullptr ? positional->RegularFileSize() : std::nullopt;

  const std::size_t chunkSize = std::max<std::size_t>(settings.chunkSize, 1);
  // A long pass waits a moment for a snapshot of the processors that a passing thread does not
  // mislead (IdleProcessors): 0.2 ms at most, against some 10 ms for 16 MiB.
  const bool settled = size && *size >= kSettledAbove;
  const auto pair = [&] {
    return settings.threads > 1 &&
           (!settings.onlyOnIdleProcessors || PairForced() || IdleProcessors(settled) > 1);
  };
  PassMemory::Held* memory = settings.memory != nullptr ? &settings.memory->held() : nullptr;

  if (options.paragraphs) {
    // The paragraph pass reads its look-ahead first, and takes the text's start from it
    // (join::TextStartOf, as here), so that its reads stay as large as they were.
    if (memory != nullptr && !memory->words) {
      memory->words = std::make_unique<join::DocumentWords>();
    }
    join::ParagraphSettings paragraphs{.language = options.language,
                                       .dictionaries = settings.dictionaries,
                                       .lineFeeds = options.lineFeeds,
                                       .threads = pair() ? settings.threads : 1,
                                       .words = memory != nullptr ? memory->words.get() : nullptr,
                                       .ioMemory = memory != nullptr ? &memory->io : nullptr,
                                       .stats = &stats,
                                       .dropPageFurniture = options.dropPageFurniture};
    if (!size) return join::RestoreParagraphs(nullptr, source, output, paragraphs);
    // A file is read twice: first to learn the document, then to join it.
    ReadFromStart learn(*positional), join(*positional);
    return join::RestoreParagraphs(&learn, join, output, paragraphs);
  }

  PassMemory::Held& buffers = memory != nullptr ? *memory : ThreadMemory().held();
  if (size && *size >= 2 * chunkSize && pair()) {
    char headBytes[join::kTextStartBytes];
    ReadFromStart first(*positional);
    const std::size_t got = ReadFully(first, headBytes);
    const std::string_view head(headBytes, got);
    const join::TextStart start = join::TextStartOf(head, got < sizeof headBytes);
    if (start.encoding == join::Encoding::kBytes) {
      if (const std::optional<std::uint64_t> joins =
              join::JoinChunks(*positional, output, options, chunkSize,
                               head.substr(0, start.markSize), settings.judge)) {
        stats.joins = *joins;
        return;
      }
    }
    // UTF-16 keeps to one stream, and so does a run whose second thread cannot start.
    ReadFromStart rest(*positional, got);
    stats.joins = join::JoinStream(head, start, rest, output, options, settings.bufferSize,
                                   buffers.input, buffers.output);
    return;
  }
  // One stream: its start is read into the stream pass's own buffer, in reads of its size, as
  // the pass goes on to read the rest.
  const std::size_t bufferSize = std::max<std::size_t>(settings.bufferSize, 1);
  const std::span<char> room = buffers.input.Get(std::max(bufferSize, join::kTextStartBytes));
  std::size_t have = 0;
  bool ended = false;
  while (have < join::kTextStartBytes) {
    const std::size_t count =
        source.ReadSome(room.subspan(have, std::min(bufferSize, room.size() - have)));
    if (count == 0) {
      ended = true;
      break;
    }
    have += count;
  }
  const std::string_view head(room.data(), have);
  const join::TextStart start = join::TextStartOf(head.substr(0, join::kTextStartBytes), ended);
  stats.joins = join::JoinStream(head, start, source, output, options, bufferSize, buffers.input,
                                 buffers.output);
}

void JoinContinuationLines(ByteSource& source, ByteSink& output, std::size_t bufferSize,
                           const JoinOptions& options) {
  // The paragraph mode reads ahead on a thread of its own, as it always did on a stream.
  RestoreText(source, nullptr, output, options,
              {.threads = 2, .onlyOnIdleProcessors = true, .bufferSize = bufferSize});
}

void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options, const ChunkedJoinSettings& settings) {
  RestoreText(
      input, &positional, output, options,
      {.threads = settings.threads, .chunkSize = settings.chunkSize, .judge = settings.judge});
}

unsigned FileThreads() {
  // No judge (pair_judge.h): beside a busy loop on a 2-core machine the pair was no faster with
  // one; RestoreText looks whether a processor is free instead.
  return std::min(ChunkedJoinSettings{}.threads, AvailableProcessors());
}

void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options) {
  RestoreText(input, &positional, output, options,
              {.threads = FileThreads(), .onlyOnIdleProcessors = true});
}

}  // namespace parafold
