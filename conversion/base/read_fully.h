#pragma once

#include <cstddef>
#include <span>

#include "conversion/base/byte_stream.h"

namespace parafold {

// Reads until `buffer` is full or the source ends; returns the bytes read.
inline std::size_t ReadFully(ByteSource& source, std::span<char> buffer) {
  std::size_t have = 0;
  while (have < buffer.size()) {
    const std::size_t count = source.ReadSome(buffer.subspan(have));
    if (count == 0) break;
    have += count;
  }
  return have;
}

}  // namespace parafold
