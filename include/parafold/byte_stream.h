#pragma once

// The two ends of a conversion as streams: where a pass reads from and where it writes to. Part
// of the public interface (parafold.h); the core uses the same two classes.

#include <cstddef>
#include <span>

namespace parafold {

// Where a pass reads from. ReadSome returns how many bytes it put at the start of `buffer` (at
// least one while data remains), 0 at the end, and throws on failure (the exception reaches the
// caller of the pass as it was thrown).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t ReadSome(std::span<char> buffer) = 0;
};

// Where a pass writes to. WriteAll writes every byte or throws.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void WriteAll(std::span<const char> bytes) = 0;
};

}  // namespace parafold
