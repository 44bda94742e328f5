#pragma once

// The one place where a pass's bytes reach its sink: the stream pass's and the paragraph pass's
// output buffer, the chunk ring and the read-ahead thread all write through it.

#include <span>

#include "conversion/base/byte_stream.h"

namespace parafold::join {

// Writes every byte of `bytes` to `sink`, or throws what the sink throws. Nothing is written, and
// the sink is not called, for no bytes (a library caller's write callback never sees an empty
// write).
inline void WriteOut(ByteSink& sink, std::span<const char> bytes) {
  if (!bytes.empty()) sink.WriteAll(bytes);
}

}  // namespace parafold::join
