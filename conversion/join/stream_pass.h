#pragma once

// The joining pass as one stream, for every text the chunked pass does not take: any source,
// any encoding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/join_options.h"
#include "conversion/join/joiner.h"
#include "conversion/join/text_start.h"

namespace parafold::join {

// Joins the text whose first bytes are `head` (which `start` was read from) and whose rest is
// read from `rest`, into `output`. Reads go into `input`, `bufferSize` bytes at a time (`head` may
// stand at its start: it is joined before the first read), and the output is collected in
// `outputBuffer` and written in full writes. Returns the lines joined.
std::uint64_t JoinStream(std::string_view head, TextStart start, ByteSource& rest, ByteSink& output,
                         const JoinOptions& options, std::size_t bufferSize, ScratchBuffer& input,
                         ScratchBuffer& outputBuffer);

}  // namespace parafold::join
