#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "parafold/byte_stream.h"

namespace parafold {

// ByteSource and ByteSink, where a pass reads from and writes to, are in the library's public
// interface (parafold/byte_stream.h); the core throws ConversionError from them.

// A sink that takes whole buffers: Exchange takes the bytes written into the buffer it gave out
// last (none the first time) and gives out an empty one to go on in. Throws ConversionError.
class BufferExchange {
 public:
  virtual ~BufferExchange() = default;
  virtual std::span<char> Exchange(std::span<const char> full) = 0;
};

// A source that several threads may read at once, each at its own offset.
class PositionalSource {
 public:
  virtual ~PositionalSource() = default;
  // The size of a regular file now; nothing for a pipe, a terminal or a device, which cannot be
  // read at an offset.
  virtual std::optional<std::uint64_t> RegularFileSize() const = 0;
  // Reads up to buffer.size() bytes at `offset`; fewer only at the end. Throws ConversionError.
  virtual std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) = 0;
};

}  // namespace parafold
