#pragma once

// The joining pass on two threads, for a regular file of single bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/join_options.h"

namespace parafold::join {

namespace threads {
class PairJudge;
}

// Joins the text of `input`, a regular file of single bytes that starts with `mark` (its byte
// order mark, or nothing), into `output`, as the stream pass does. Two threads each read the next
// chunk of `chunkSize` bytes after the mark at its offset, with the bytes before it that set the
// pass's state there, and join it into a ring of slots; the first chunk joined and not yet
// written is written by whichever thread is free, so the writes go out in order (a thread with
// nothing else to do joins that chunk again itself rather than wait for it). The file is read to
// its real end, however its length changes meanwhile; the first failure stops both threads and
// is thrown. While the pair cannot gain over one thread (`judge`, asked after each write; null:
// never) the second rests (pair_judge.h says when). Returns the lines joined, or nothing, having
// done nothing, where the second thread cannot start.
std::optional<std::uint64_t> JoinChunks(PositionalSource& input, ByteSink& output,
                                        const JoinOptions& options, std::size_t chunkSize,
                                        std::string_view mark, threads::PairJudge* judge);

}  // namespace parafold::join
