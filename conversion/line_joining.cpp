#include "conversion/line_joining.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "conversion/line_scan.h"

namespace parafold {

namespace {

constexpr unsigned kCr = 0x0D;
constexpr unsigned kLf = 0x0A;

// Collects output in one block and hands it to the sink in full writes.
class OutputBuffer {
 public:
  OutputBuffer(ByteSink& sink, std::size_t capacity)
      : sink_(sink), data_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}

  void Put(const char* bytes, std::size_t count) {
    if (count >= capacity_) {  // a long run goes out as it stands, without a copy
      Flush();
      sink_.WriteAll({bytes, count});
      return;
    }
    while (count > 0) {
      if (used_ == capacity_) Flush();
      const std::size_t part = std::min(count, capacity_ - used_);
      std::memcpy(data_.get() + used_, bytes, part);
      used_ += part;
      bytes += part;
      count -= part;
    }
  }

  // Room for `count` bytes in one piece, for the caller to fill and then Commit.
  char* Reserve(std::size_t count) {
    if (capacity_ - used_ < count) Flush();
    return data_.get() + used_;
  }
  void Commit(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }

  void Flush() {
    if (used_ == 0) return;
    sink_.WriteAll({data_.get(), used_});
    used_ = 0;
  }

 private:
  ByteSink& sink_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Text as single bytes: ANSI code pages, UTF-8, or anything else.
struct ByteUnits {
  static constexpr std::size_t kSize = 1;
  static constexpr char kLineEnd[] = {'\r', '\n'};
  static unsigned Load(const char* p) { return static_cast<unsigned char>(*p); }
  static const char* CopyUnchanged(const char* begin, const char* end, OutputBuffer& out) {
    const JoinedCopy copied =
        CopyJoiningLines(begin, end, out.Reserve(end - begin + kJoinedCopySlack));
    out.Commit(copied.out);
    return copied.stop;
  }
};

template <bool kBigEndian>
struct Utf16Units {
  static constexpr std::size_t kSize = 2;
  static constexpr char kLineEnd[] = {kBigEndian ? '\0' : '\r', kBigEndian ? '\r' : '\0',
                                      kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static unsigned Load(const char* p) {
    const unsigned first = static_cast<unsigned char>(p[0]);
    const unsigned second = static_cast<unsigned char>(p[1]);
    return kBigEndian ? (first << 8 | second) : (second << 8 | first);
  }
  static const char* CopyUnchanged(const char* begin, const char* end, OutputBuffer& out) {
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
// written as CR LF, or dropped when the next line starts with 'a'..'z', once that is known.
template <class Units>
class Joiner {
 public:
  explicit Joiner(OutputBuffer& out) : out_(out) {}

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
        if (!IsLowercaseAscii(unit)) out_.Put(Units::kLineEnd, sizeof Units::kLineEnd);
      }
      // Copy up to the next line end that must wait for what follows it, then hold it.
      const char* stop = Units::CopyUnchanged(p, end, out_);
      if (stop == end) break;
      lineEndHeld_ = true;
      afterCr_ = Units::Load(stop) == kCr;
      p = stop + Units::kSize;
    }
  }

  OutputBuffer& out_;
  // The start of the text counts as a line end, so a first line that is not a continuation
  // line comes out after an empty one.
  bool lineEndHeld_ = true;
  bool afterCr_ = false;  // set after a CR, so that a LF right after it ends no further line
  bool carried_ = false;
  char carry_ = 0;
};

template <class Units>
void Run(const char* head, std::size_t headSize, ByteSource& source, OutputBuffer& out,
         std::size_t bufferSize) {
  Joiner<Units> joiner(out);
  joiner.Feed(head, headSize);
  const auto buffer = std::make_unique<char[]>(bufferSize);
  while (const std::size_t count = source.ReadSome({buffer.get(), bufferSize})) {
    joiner.Feed(buffer.get(), count);
  }
  joiner.Finish();
}

}  // namespace

void JoinContinuationLines(ByteSource& source, ByteSink& output, std::size_t bufferSize,
                           const JoinOptions& /*options*/) {
  bufferSize = std::max<std::size_t>(bufferSize, 1);
  // The fast path fills the output in place: a whole input buffer and its slack must fit.
  OutputBuffer out(output, bufferSize + kJoinedCopySlack);

  // The first bytes tell the encoding by its byte order mark.
  char head[3];
  std::size_t have = 0;
  while (have < sizeof head) {
    const std::size_t count = source.ReadSome({head + have, sizeof head - have});
    if (count == 0) break;
    have += count;
  }
  const auto startsWith = [&](std::string_view mark) {
    return have >= mark.size() && std::string_view(head, mark.size()) == mark;
  };
  if (startsWith("\xEF\xBB\xBF")) {
    out.Put(head, 3);
    Run<ByteUnits>(head + 3, have - 3, source, out, bufferSize);
  } else if (startsWith("\xFF\xFE")) {
    out.Put(head, 2);
    Run<Utf16Units<false>>(head + 2, have - 2, source, out, bufferSize);
  } else if (startsWith("\xFE\xFF")) {
    out.Put(head, 2);
    Run<Utf16Units<true>>(head + 2, have - 2, source, out, bufferSize);
  } else {
    Run<ByteUnits>(head, have, source, out, bufferSize);
  }
  out.Flush();
}

}  // namespace parafold
