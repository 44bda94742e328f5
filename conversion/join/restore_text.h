#pragma once

// The one way into the conversion for every front end (parafold-cli, both windows, the library):
// it alone reads the options and the start of the text, and picks the pass that joins it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/join_options.h"
#include "conversion/join/rule.h"
#include "conversion/join/text_stats.h"

namespace parafold {

class DictionaryShelf;
namespace join::threads {
class PairJudge;
}

// True when the line is joined onto the one before it: it starts with 'a' to 'z'.
constexpr bool IsContinuationLine(std::string_view line) noexcept {
  return !line.empty() && join::StartsContinuation(static_cast<unsigned char>(line.front()));
}

// Size of the read and write buffers. Of 64 KiB to 4 MiB, 1 MiB converted PDF-like text fastest
// (about 10% ahead of 256 KiB, with 4 MiB slower again) from the page cache on a 2-core x86-64
// machine, timed with bench/run-bench; peak RSS stays under 5 MiB.
inline constexpr std::size_t kDefaultBufferSize = 1024 * 1024;

// What a caller keeps from one text to the next, so that many small texts cost no allocation:
// the stream pass's buffers.
class PassMemory {
 public:
  PassMemory();
  ~PassMemory();
  PassMemory(const PassMemory&) = delete;
  PassMemory& operator=(const PassMemory&) = delete;

  struct Held;
  Held& held() noexcept { return *held_; }

 private:
  std::unique_ptr<Held> held_;
};

// How a text is joined, beyond what it is asked to be (JoinOptions).
struct PassSettings {
  // Threads a text may take: a regular file of two chunks or more in single bytes is joined by
  // two; the paragraph mode reads ahead and writes behind on a second one.
  unsigned threads = 1;
  // Whether the second thread waits for a processor that is free (IdleProcessors) at the time
  // it would start; where none is, the text is joined on one. Beside a busy loop on the other
  // processor of a 2-core virtual machine (64 MiB of text, medians of 7), two threads took 47 ms
  // against 41 ms for one, and in the paragraph mode 138 ms against 127 ms.
  bool onlyOnIdleProcessors = false;
  std::size_t chunkSize = 256 * 1024;         // see ChunkedJoinSettings
  join::threads::PairJudge* judge = nullptr;  // see ChunkedJoinSettings
  std::size_t bufferSize = kDefaultBufferSize;
  PassMemory* memory = nullptr;  // null: the calling thread's own, kept while it lives
  // Spelling dictionaries kept open from one text to the next; null: each text opens its own.
  DictionaryShelf* dictionaries = nullptr;
  TextStats* stats = nullptr;  // filled in when given
};

// Joins the text of `source` into `output`. `positional` is the same text read at offsets, where
// it can be (a file: File is both), or null. The encoding is read from the text's start
// (join::TextStartOf); a byte order mark is copied first and is not part of the first line, and
// UTF-16 is joined in 16-bit code units and written in the same encoding. All other bytes pass
// unchanged but for the line ends and what the options put at joins. Memory stays bounded
// whatever the length of the text or of a line. Throws what the source or the sink throws.
void RestoreText(ByteSource& source, PositionalSource* positional, ByteSink& output,
                 const JoinOptions& options, const PassSettings& settings = {});

// Copies `source` to `output`, joining every line that starts with 'a' to 'z' onto the line
// before it. CR, LF and CR LF each end a line; every line written ends with CR LF (LF with
// options.lineFeeds). Memory use is two buffers of `bufferSize` bytes, whatever the length of a
// line; the paragraph mode reads ahead on a second thread.
void JoinContinuationLines(ByteSource& source, ByteSink& output,
                           std::size_t bufferSize = kDefaultBufferSize,
                           const JoinOptions& options = {});

// How a file is cut up for the threads that join it.
struct ChunkedJoinSettings {
  unsigned threads = 2;  // one joins the file in a single stream
  // Of 128 KiB to 1 MiB, 256 KiB was fastest (0.83x `cat in > out` against 0.85-0.89x, see
  // kRingBytes in chunked_join.cpp); from 512 KiB the two threads' read buffers take peak RSS
  // over 8 MiB.
  std::size_t chunkSize = 256 * 1024;
  // Where two threads work, asked after each write whether the pair gains over one thread; the
  // second rests while it does not. Without one (the default) both always work.
  join::threads::PairJudge* judge = nullptr;
};

// The threads a file is joined on: two where two processors are free.
unsigned FileThreads();

// Joins a file, `positional` and `input` being the same file seen both ways: on two threads
// where two processors are free (see join::JoinChunks), the paragraph mode reading it twice
// (first to learn the document, then to join it).
void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options = {});

// The same, with threads and chunk size set by the caller.
void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options, const ChunkedJoinSettings& settings);

}  // namespace parafold
