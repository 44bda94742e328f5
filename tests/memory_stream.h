#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "conversion/base/byte_stream.h"
#include "conversion/base/conversion_error.h"
#include "conversion/join/restore_text.h"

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

// A regular file held in memory. After `changeAfter` reads at an offset its text becomes
// `changed`, as if someone wrote to the file during the run; a read at `failAt` fails. Reads at
// an offset from the thread that made it, or from the others, may be made slow.
class MemoryFile final : public PositionalSource, public ByteSource {
 public:
  explicit MemoryFile(std::string text) : text_(std::move(text)) {}

  std::string changed;
  int changeAfter = -1;
  std::uint64_t failAt = ~std::uint64_t{0};
  enum class Slow { kNone, kOwnThread, kOtherThreads } slow = Slow::kNone;

  std::optional<std::uint64_t> RegularFileSize() const override { return text_.size(); }

  // Moves the position of the stream to the end of what it read, as Windows does.
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
    const bool own = std::this_thread::get_id() == owner_;
    if ((slow == Slow::kOwnThread && own) || (slow == Slow::kOtherThreads && !own)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (reads_++ == changeAfter) text_ = changed;
    if (offset <= failAt && failAt < offset + buffer.size()) {
      throw ConversionError(Operation::kRead, "memory.txt",
                            std::make_error_code(std::errc::io_error));
    }
    const std::size_t count =
        offset >= text_.size() ? 0 : std::min(buffer.size(), text_.size() - offset);
    std::memcpy(buffer.data(), text_.data() + offset, count);
    position_ = offset + count;
    return count;
  }

  std::size_t ReadSome(std::span<char> buffer) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t count = std::min<std::size_t>(
        buffer.size(), text_.size() - std::min<std::size_t>(position_, text_.size()));
    std::memcpy(buffer.data(), text_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  int reads_ = 0;
  std::size_t position_ = 0;
  std::thread::id owner_ = std::this_thread::get_id();
};

inline std::string Join(const std::string& input, std::size_t bufferSize = kDefaultBufferSize,
                        std::size_t chunk = std::string::npos, const JoinOptions& options = {}) {
  StringSource source(input, chunk);
  StringSink sink;
  JoinContinuationLines(source, sink, bufferSize, options);
  return sink.text;
}

}  // namespace parafold::test
