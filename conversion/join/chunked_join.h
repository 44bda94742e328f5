#pragma once

#include <cstddef>

#include "conversion/base/byte_stream.h"
#include "conversion/join/line_joining.h"

namespace parafold {

namespace join::threads {
class PairJudge;
}

// How a file is cut up for the threads that join it.
struct ChunkedJoinSettings {
  unsigned threads = 2;  // one joins the file in a single stream
  // Of 128 KiB to 1 MiB, 256 KiB was fastest (0.83x `cat in > out` against 0.85-0.89x, see
  // kRingBytes); from 512 KiB the two threads' read buffers take peak RSS over 8 MiB.
  std::size_t chunkSize = 256 * 1024;
  // Where two threads work, asked after each write whether the pair gains over one thread; the
  // second rests while it does not. Without one (the default) both always work.
  join::threads::PairJudge* judge = nullptr;
};

// The processors this program may really use: its affinity, capped by a cgroup's CPU quota.
unsigned AvailableProcessors();

// Joins `input` into `output` as JoinContinuationLines does. A regular file of two chunks or more
// in single bytes (not UTF-16) is joined by two threads where two processors are free: each
// reads the next chunk of the text after any byte order mark at its offset, with the bytes before
// it that set the pass's state there, and joins it into a ring of slots; the first chunk joined
// and not yet written is written by whichever thread is free, so the writes go out in order
// (a thread with nothing else to do joins that chunk again itself rather than wait for it). The
// file is read to its real end, however its length changes meanwhile; the first failure stops
// both threads and is thrown. Where the second thread cannot start, one thread does all the work,
// and so does the first while the second rests (with a judge, pair_judge.h).
// `positional` and `input` are the same file, seen both ways (a File is both).
void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options = {});

// The same, with threads and chunk size set by the caller.
void JoinFile(PositionalSource& positional, ByteSource& input, ByteSink& output,
              const JoinOptions& options, const ChunkedJoinSettings& settings);

}  // namespace parafold
