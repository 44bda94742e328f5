#pragma once

// The joining pass's parts: the output buffer and the joiner that carries the rule's state
// across buffers, shared by the streaming pass and the file's chunks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/block_join.h"
#include "conversion/join/join_kernels.h"
#include "conversion/join/join_options.h"
#include "conversion/join/rule.h"
#include "conversion/join/units.h"
#include "conversion/join/write_out.h"

namespace parafold::join {

// Collects output in a block of memory and hands it on in full writes: to a sink, from a block
// it is given, or to an exchange, which gives it the block to go on in each time.
class OutputBuffer {
 public:
  OutputBuffer(ByteSink& sink, std::span<char> storage)
      : sink_(&sink), data_(storage.data()), capacity_(storage.size()) {}
  explicit OutputBuffer(BufferExchange& exchange) : exchange_(&exchange) {
    Take(exchange.Exchange({}));
  }

  void Put(const char* bytes, std::size_t count) {
    if (count <= capacity_ - used_) {  // the common case, kept small to be inlined
      if (count == 0) return;          // `bytes` may be null then, which memcpy must not get
      std::memcpy(data_ + used_, bytes, count);
      used_ += count;
      return;
    }
    PutSpilling(bytes, count);
  }

  // Bytes that do not fit in what is left of the buffer.
  [[gnu::noinline]] void PutSpilling(const char* bytes, std::size_t count) {
    if (count >= capacity_ && sink_ != nullptr) {  // a long run goes out as it stands
      Flush();
      WriteOut(*sink_, {bytes, count});
      return;
    }
    while (count > 0) {
      if (used_ == capacity_) Flush();
      const std::size_t part = std::min(count, capacity_ - used_);
      std::memcpy(data_ + used_, bytes, part);
      used_ += part;
      bytes += part;
      count -= part;
    }
  }

  std::size_t capacity() const noexcept { return capacity_; }

  // Room for `count` bytes in one piece, for the caller to fill and then Commit.
  char* Reserve(std::size_t count) {
    if (capacity_ - used_ < count) Flush();
    return data_ + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - data_); }

  std::span<const char> held() const noexcept { return {data_, used_}; }

  void Flush() {
    if (used_ == 0) return;
    if (exchange_ != nullptr) {
      Take(exchange_->Exchange({data_, used_}));
    } else {
      WriteOut(*sink_, {data_, used_});
    }
    used_ = 0;
  }

 private:
  void Take(std::span<char> storage) {
    data_ = storage.data();
    capacity_ = storage.size();
  }

  ByteSink* sink_ = nullptr;
  BufferExchange* exchange_ = nullptr;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// The joining pass as a stream: it carries the rule's state from one buffer to the next, and
// the one line end a buffer may end with, which waits for the units after it. The kernel decides
// every line end, the waiting one too, fed again with the units that follow it.
template <class Units>
class Joiner {
 public:
  Joiner(OutputBuffer& out, const JoinKernel& kernel, const JoinOptions& options)
      : out_(out), kernel_(kernel) {
    state_.spaces = options.spaceAtJoins;
    state_.lineFeeds = options.lineFeeds;
    Wait(Units::kStart, sizeof Units::kStart);  // the start of the text counts as a line end
    atStart_ = true;
  }

  // Starts in the middle of a text of single bytes, as the pass stands after `before`, the bytes
  // right before this point (as many as there are up to three; none at the start of the text).
  Joiner(OutputBuffer& out, const JoinKernel& kernel, const JoinOptions& options,
         std::string_view before)
      : Joiner(out, kernel, options) {
    if (before.empty()) return;
    atStart_ = false;
    waiting_ = 0;
    // What the kernel makes of these bytes was written before this point; only its state counts.
    char ignored[2 * 3 + kJoinedCopySlack];
    const JoinedCopy copied = Copy(before.data(), before.data() + before.size(), ignored);
    Wait(copied.stop, static_cast<std::size_t>(before.data() + before.size() - copied.stop));
    state_.joins = 0;  // those were counted before this point
  }

  void Feed(const char* bytes, std::size_t count) {
    units_.Feed(bytes, count, [this](const char* p, const char* end) { FeedUnits(p, end); });
  }

  // Nothing follows the text, so a waiting line end, and the last line, end with a line end.
  void Finish() {
    const std::string_view lineEnd = LineEndOf<Units>(state_.lineFeeds);
    out_.Put(lineEnd.data(), lineEnd.size());
    out_.Put(units_.left().data(), units_.left().size());  // an odd last byte is kept
  }

  // Lines joined so far (the first line, joined onto the start of the text, not counted).
  std::uint64_t joins() const noexcept { return state_.joins; }

 private:
  static constexpr std::size_t kMostWaiting = 2 * Units::kSize;  // CR LF

  JoinedCopy Copy(const char* begin, const char* end, char* out) {
    if constexpr (Units::kSize == 1) {
      return kernel_.copy(begin, end, out, state_);
    } else {
      return JoinUnitsWith<Units>(begin, end, out, state_);
    }
  }

  // Joins [begin, end) into the output buffer; returns where the kernel stopped.
  const char* CopyOut(const char* begin, const char* end) {
    const std::size_t room = 2 * static_cast<std::size_t>(end - begin) + kJoinedCopySlack;
    const JoinedCopy copied = Copy(begin, end, out_.Reserve(room));
    out_.Commit(copied.out);
    return copied.stop;
  }

  void Wait(const char* units, std::size_t size) {
    std::memcpy(waitingUnits_, units, size);
    waiting_ = size;
  }

  void FeedUnits(const char* p, const char* end) {
    if (p == end) return;
    if (atStart_) {  // the start's line end is dropped before a first line that starts a..z
      atStart_ = false;
      if (StartsContinuation(Units::Load(p))) --state_.joins;
    }
    if (waiting_ > 0) {
      // The waiting line end and the two units after it, enough to decide it.
      char joint[2 * kMostWaiting];
      const std::size_t taken = std::min<std::size_t>(kMostWaiting, end - p);
      std::memcpy(joint, waitingUnits_, waiting_);
      std::memcpy(joint + waiting_, p, taken);
      const std::size_t size = waiting_ + taken;
      const std::size_t done = static_cast<std::size_t>(CopyOut(joint, joint + size) - joint);
      if (done < waiting_) {  // still waiting: all of it is one line end
        Wait(joint + done, size - done);
        p += taken;
        if (p == end) return;
        return FeedUnits(p, end);
      }
      p += done - waiting_;
      waiting_ = 0;
    }
    // The output buffer takes what a piece of input can become in one reservation.
    const std::size_t most = std::max<std::size_t>(
        (out_.capacity() - kJoinedCopySlack) / 2 / Units::kSize * Units::kSize, kMostWaiting * 2);
    while (p < end) {
      const char* pieceEnd = static_cast<std::size_t>(end - p) > most ? p + most : end;
      const char* stop = CopyOut(p, pieceEnd);
      if (pieceEnd == end) {
        Wait(stop, static_cast<std::size_t>(end - stop));
        return;
      }
      p = stop;  // a line end that waited at the piece's end opens the next piece
    }
  }

  OutputBuffer& out_;
  const JoinKernel& kernel_;
  JoinState state_;
  char waitingUnits_[kMostWaiting] = {};
  std::size_t waiting_ = 0;  // bytes of a line end that waits for what follows it
  bool atStart_ = false;     // nothing fed yet after the start of the text
  WholeUnits<Units> units_;
};

// A buffer kept by each thread from one pass to the next: allocated once, grown when a pass needs
// more, never zero-filled, so that many small files cost no allocation or page faults.
class ScratchBuffer {
 public:
  std::span<char> Get(std::size_t size) {
    if (size > size_) {
      data_.reset();
      data_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }
    return {data_.get(), size};
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The output buffer's size for reads of `bufferSize` bytes: what a kernel may write and its
// slack, and room for a piece of input that holds a whole line end and what decides it.
constexpr std::size_t OutputSizeFor(std::size_t bufferSize) {
  return std::max<std::size_t>(bufferSize + 2, 32) + kJoinedCopySlack;
}

}  // namespace parafold::join
