#pragma once

// The joining pass's parts: the output buffer, the two kinds of code units and the joiner that
// holds back line ends, shared by the streaming pass and the file's chunks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/join_kernels.h"
#include "conversion/join/line_joining.h"

namespace parafold::join {

inline constexpr unsigned kCr = 0x0D;
inline constexpr unsigned kLf = 0x0A;
inline constexpr unsigned kNone = ~0u;  // no code unit

// What the first bytes of a text say of its encoding.
enum class Encoding { kBytes, kUtf16Le, kUtf16Be };
struct ByteOrderMark {
  Encoding encoding = Encoding::kBytes;
  std::size_t size = 0;  // 3 for UTF-8's mark, 2 for UTF-16's, 0 without one
};

// The mark at the start of `head`, the text's first three bytes (all of it when shorter).
inline ByteOrderMark FindByteOrderMark(std::string_view head) noexcept {
  if (head.starts_with("\xEF\xBB\xBF")) return {Encoding::kBytes, 3};
  if (head.starts_with("\xFF\xFE")) return {Encoding::kUtf16Le, 2};
  if (head.starts_with("\xFE\xFF")) return {Encoding::kUtf16Be, 2};
  return {};
}

// Collects output in a block of memory it is given and hands it to the sink in full writes.
class OutputBuffer {
 public:
  OutputBuffer(ByteSink& sink, std::span<char> storage)
      : sink_(sink), data_(storage.data()), capacity_(storage.size()) {}

  void Put(const char* bytes, std::size_t count) {
    if (count >= capacity_) {  // a long run goes out as it stands, without a copy
      Flush();
      sink_.WriteAll({bytes, count});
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
    sink_.WriteAll({data_, used_});
    used_ = 0;
  }

 private:
  ByteSink& sink_;
  char* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Whether a join right after `unit` takes no space: an empty line, or a space, tab or hyphen.
inline bool EndsWithoutSpace(unsigned unit) noexcept {
  return unit == kCr || unit == kLf || unit == ' ' || unit == '\t' || unit == '-';
}

// Text as single bytes: ANSI code pages, UTF-8, or anything else. The kernel joins lines here.
struct ByteUnits {
  static constexpr std::size_t kSize = 1;
  static constexpr char kLineEnd[] = {'\r', '\n'};
  static constexpr char kSpace[] = {' '};
  static unsigned Load(const char* p) { return static_cast<unsigned char>(*p); }
  static const char* CopyUnchanged(const char* begin, const char* end, OutputBuffer& out,
                                   const JoinKernel& kernel, JoinFill fill) {
    // A kernel may write twice what it reads, and has to fit the output in one piece.
    const std::size_t most = std::max<std::size_t>((out.capacity() - kJoinedCopySlack) / 2, 1);
    for (;;) {
      const char* pieceEnd = static_cast<std::size_t>(end - begin) > most ? begin + most : end;
      const std::size_t room = 2 * static_cast<std::size_t>(pieceEnd - begin) + kJoinedCopySlack;
      const JoinedCopy copied = kernel.copy(begin, pieceEnd, out.Reserve(room), fill);
      out.Commit(copied.out);
      if (copied.stop != pieceEnd || pieceEnd == end) return copied.stop;
      // The piece ended inside a line, so the byte before the next one is text.
      if (fill != JoinFill::kNothing) {
        fill = EndsWithoutSpace(Load(pieceEnd - 1)) ? JoinFill::kSpaceNotAtBegin : JoinFill::kSpace;
      }
      begin = pieceEnd;
    }
  }
};

template <bool kBigEndian>
struct Utf16Units {
  static constexpr std::size_t kSize = 2;
  static constexpr char kLineEnd[] = {kBigEndian ? '\0' : '\r', kBigEndian ? '\r' : '\0',
                                      kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static constexpr char kSpace[] = {kBigEndian ? '\0' : ' ', kBigEndian ? ' ' : '\0'};
  static unsigned Load(const char* p) {
    const unsigned first = static_cast<unsigned char>(p[0]);
    const unsigned second = static_cast<unsigned char>(p[1]);
    return kBigEndian ? (first << 8 | second) : (second << 8 | first);
  }
  // Copies up to the next line end; the joiner decides each one.
  static const char* CopyUnchanged(const char* begin, const char* end, OutputBuffer& out,
                                   const JoinKernel& /*kernel*/, JoinFill /*fill*/) {
    const char* p = begin;
    for (; p < end; p += kSize) {
      const unsigned unit = Load(p);
      if (unit == kCr || unit == kLf) break;
    }
    out.Put(begin, static_cast<std::size_t>(p - begin));
    return p;
  }
};

// The joining pass as a stream of code units. Only the line end is ever held back: it is
// written as CR LF, or dropped (or made a space) when the next line starts with 'a'..'z', once
// that is known.
template <class Units>
class Joiner {
 public:
  Joiner(OutputBuffer& out, const JoinKernel& kernel, const JoinOptions& options)
      : out_(out), kernel_(kernel), spaces_(options.spaceAtJoins) {}

  // Starts in the middle of a text of single bytes, as the pass stands after `before`, the bytes
  // right before this point (as many as there are up to three; none at the start of the text).
  Joiner(OutputBuffer& out, const JoinKernel& kernel, const JoinOptions& options,
         std::string_view before)
      : Joiner(out, kernel, options) {
    if (before.empty()) return;
    const auto at = [&](std::size_t back) {  // the byte `back` places before this point
      return back <= before.size() ? Units::Load(&before[before.size() - back]) : kNone;
    };
    std::size_t lineEndLength = 0;
    if (at(1) == kCr) {
      lineEndLength = 1;
      afterCr_ = true;
    } else if (at(1) == kLf) {
      lineEndLength = at(2) == kCr ? 2 : 1;
    }
    lineEndHeld_ = lineEndLength > 0;
    const unsigned last = at(lineEndLength + 1);
    spaceFits_ = last != kNone && !EndsWithoutSpace(last);
  }

  void Feed(const char* bytes, std::size_t count) {
    if (carried_ && count > 0) {  // a code unit split between two reads
      const char unit[2] = {carry_, bytes[0]};
      FeedUnits(unit, unit + 2);
      carried_ = false;
      ++bytes;
      --count;
    }
    const std::size_t whole = count - count % Units::kSize;
    FeedUnits(bytes, bytes + whole);
    if (whole < count) {
      carry_ = bytes[whole];
      carried_ = true;
    }
  }

  void Finish() {
    out_.Put(Units::kLineEnd, sizeof Units::kLineEnd);
    if (carried_) out_.Put(&carry_, 1);  // an odd last byte is kept
  }

 private:
  void FeedUnits(const char* p, const char* end) {
    while (p < end) {
      if (lineEndHeld_) {
        const unsigned unit = Units::Load(p);
        if (afterCr_) {
          afterCr_ = false;
          if (unit == kLf) {  // the rest of a CR LF
            p += Units::kSize;
            continue;
          }
        }
        lineEndHeld_ = false;
        if (!IsLowercaseAscii(unit)) {
          out_.Put(Units::kLineEnd, sizeof Units::kLineEnd);
          spaceFits_ = false;
        } else if (spaces_ && spaceFits_) {
          out_.Put(Units::kSpace, sizeof Units::kSpace);
        }
      }
      // Copy up to the next line end that must wait for what follows it, then hold it.
      const JoinFill fill = !spaces_     ? JoinFill::kNothing
                            : spaceFits_ ? JoinFill::kSpace
                                         : JoinFill::kSpaceNotAtBegin;
      const char* stop = Units::CopyUnchanged(p, end, out_, kernel_, fill);
      if (spaces_ && stop != p) spaceFits_ = !EndsWithoutSpace(Units::Load(stop - Units::kSize));
      if (stop == end) break;
      lineEndHeld_ = true;
      afterCr_ = Units::Load(stop) == kCr;
      p = stop + Units::kSize;
    }
  }

  OutputBuffer& out_;
  const JoinKernel& kernel_;
  const bool spaces_;
  // Whether a join here takes a space: the output line so far is not empty and does not end
  // with a space, a tab or a hyphen.
  bool spaceFits_ = false;
  // The start of the text counts as a line end, so a first line that is not a continuation
  // line comes out after an empty one.
  bool lineEndHeld_ = true;
  bool afterCr_ = false;  // set after a CR, so that a LF right after it ends no further line
  bool carried_ = false;
  char carry_ = 0;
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

// The output buffer's size for reads of `bufferSize` bytes: what a kernel may write and its slack.
constexpr std::size_t OutputSizeFor(std::size_t bufferSize) {
  return bufferSize + 2 + kJoinedCopySlack;
}

}  // namespace parafold::join
