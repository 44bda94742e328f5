#pragma once

#include <cstddef>
#include <span>

namespace parafold {

// Where the joining pass reads from. ReadSome returns how many bytes it put at the start of
// `buffer` (at least one while data remains), 0 at the end, and throws ConversionError on failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t ReadSome(std::span<char> buffer) = 0;
};

// Where the joining pass writes to. WriteAll writes every byte or throws ConversionError.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void WriteAll(std::span<const char> bytes) = 0;
};

}  // namespace parafold
