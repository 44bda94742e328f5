#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "conversion/byte_stream.h"
#include "conversion/line_joining.h"

namespace parafold::test {

// Hands out `text` at most `chunk` bytes per read, as a pipe might.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t chunk = std::string::npos)
      : text_(std::move(text)), chunk_(chunk) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = std::min({buffer.size(), chunk_, text_.size() - offset_});
    std::memcpy(buffer.data(), text_.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

class StringSink : public ByteSink {
 public:
  void WriteAll(std::span<const char> bytes) override { text.append(bytes.data(), bytes.size()); }
  std::string text;
};

inline std::string Join(const std::string& input, std::size_t bufferSize = kDefaultBufferSize,
                        std::size_t chunk = std::string::npos, const JoinOptions& options = {}) {
  StringSource source(input, chunk);
  StringSink sink;
  JoinContinuationLines(source, sink, bufferSize, options);
  return sink.text;
}

}  // namespace parafold::test
