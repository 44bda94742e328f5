#pragma once

// What the paragraph mode learns of a document's lines before it joins them: the measure its
// full lines are set to, its left margin, whether it labels items with lowercase letters, and
// the running heads its pages repeat.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/base/keyed_table.h"
#include "conversion/join/byte_scan.h"
#include "conversion/join/code_points.h"
#include "conversion/join/line_lengths.h"
#include "conversion/join/line_shape.h"
#include "conversion/join/page_furniture.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"

namespace parafold::join {

// The enumerators of items labelled with a lowercase letter or roman numeral: "a)" and "a.".
enum ItemLabelStyle : unsigned { kLabelParen = 0, kLabelDot = 1, kLabelStyles = 2 };

// The index of a running head's first two code points in DocumentShape::headPairs: the first in
// ASCII, the second in ASCII or 128 for any other; a blank counts as a space.
constexpr std::size_t HeadPair(char32_t first, char32_t second) noexcept {
  const char32_t next = second == '\t' || second == '\f' ? char32_t{' '} : second;
  return first * 129 + (next < 0x80 ? next : 128);
}

struct DocumentShape {
  std::size_t measure = 0;  // line_lengths.h; 0: the document has no full lines
  std::size_t margin = 0;   // the indentation of most lines, in blanks
  // Whether lines that start "a)" ("a.") open items: the document has an "a" (or "i") and a "b"
  // (or "ii") item of that style, so that a lowercase word that happens to stand before a ')' at
  // a line's start ("b) the ...") is not taken for a label in a document that has no lists.
  std::array<bool, kLabelStyles> lowercaseItems{};
  std::unordered_set<std::uint64_t> runningHeads;  // RunningHeadKey of lines repeated at page edges
  // The first code points of the running heads' keys (ASCII; 128 for any other): a line that
  // starts with none of them, nor with a page number's digit, is no running head.
  std::bitset<129> headStarts;
  // And their first two (HeadPair), of heads that start with ASCII: a line that starts with a
  // word "Chapter" does not become a candidate for each of its lines that start with a 'C'.
  std::bitset<128 * 129> headPairs;
  // Whether the document marks where its paragraphs start, with an empty line or an indentation:
  // then a line that ends a sentence and is followed by one without a mark ends no paragraph.
  bool paragraphsMarked = false;
};

// Whether `line` ends with . ! or ? (also before closing quotes and brackets): what a paragraph's
// last line ends with. A colon introduces what follows, which may be a paragraph of its own.
template <class Units>
bool EndsSentence(std::string_view line) {
  while (line.size() >= Units::kSize) {
    const CodePoint c = Codec<Units>::Last(line);
    if (!c.known || c.length == 0) return false;
    if (c.value == ' ' || c.value == '\t' || IsClosingMark(c.value)) {
      line.remove_suffix(std::min(c.length, line.size()));
      continue;
    }
    return c.value != ':' && IsSentenceEnd(c.value);
  }
  return false;
}

// A line's first code points and its text, decoded: enough for labels, page numbers and heads.
struct LineHead {
  std::array<char32_t, 128> text;  // the first `size` are set (zeroing all cost more than reading)
  std::size_t size = 0;            // code points decoded, after the leading blanks
  bool complete = false;           // the whole line (its trailing blanks too) fits in `text`
};

template <class Units>
LineHead HeadOf(std::string_view line, std::size_t indentBytes) {
  LineHead head;
  line.remove_prefix(indentBytes);
  if constexpr (Units::kSize == 1) {  // ASCII, most of most lines, as it stands
    const std::size_t most = std::min(line.size(), head.text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t ascii = 0;
#if defined(__SSE2__)
    // 16 bytes at a time, each widened to a code point: the loop below took 10 instructions a
    // byte, and most lines of a document are decoded here as it is learnt.
    const __m128i zero = _mm_setzero_si128();
    for (; most - ascii >= 16; ascii += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + ascii));
      if (_mm_movemask_epi8(v) != 0) break;
      const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
      auto* to = reinterpret_cast<__m128i*>(head.text.data() + ascii);
      _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
      _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
      _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
    }
#endif
    for (; ascii < most && bytes[ascii] < 0x80; ++ascii) head.text[ascii] = bytes[ascii];
    head.size = ascii;
    line.remove_prefix(ascii);
  }
  while (head.size < head.text.size() && line.size() >= Units::kSize) {
    const unsigned unit = Units::Load(line.data());
    if (unit < 0x80) {
      head.text[head.size++] = unit;
      line.remove_prefix(Units::kSize);
      continue;
    }
    const CodePoint c = Codec<Units>::First(line);
    head.text[head.size++] = c.known ? c.value : 0xFFFD;
    line.remove_prefix(Step(c, line.size()));
  }
  head.complete = line.size() < Units::kSize;
  return head;
}

// The lowercase label a line opens with ("b)", "iv."), as its ordinal within its style: 1 for
// "a" and "i", 2 for "b" and "ii", 0 for none; `style` is set to its style.
unsigned LowercaseLabel(const LineHead& head, ItemLabelStyle& style) noexcept;

// Whether a line whose text (after its indentation) starts with the units `first` and `second`
// (0 for none) may be a running head.
inline bool MayStartRunningHead(const DocumentShape& shape, unsigned first,
                                unsigned second) noexcept {
  if (shape.runningHeads.empty()) return false;
  if (first >= '0' && first <= '9') return true;
  if (!shape.headStarts[first < 0x80 ? first : 128]) return false;
  // A line that starts with a roman numeral's letter may start with a page number, which its
  // key leaves out; one that starts with any other code point starts as its key does.
  if (first >= 0x80 || IsNumeralUnit(first)) return true;
  return shape.headPairs[HeadPair(first, second)];
}

// Whether a line that opens with a lowercase label opens an item of `shape`'s document.
bool OpensLowercaseItem(const LineHead& head, const DocumentShape& shape) noexcept;

// How often a running head's key was seen, and at a page's edge.
struct HeadCount {
  std::uint32_t all = 0, atEdge = 0;
  std::size_t letters = 0;  // the head's length, without its page number
  char32_t first = 0, second = 0;
};

class ShapeLearner {
 public:
  // One whole line, without its line end.
  template <class Units>
  void AddLine(std::string_view line) {
    const LineShape shape = ShapeOf<Units>(line);
    if (sentenceEnded_ != 0) {  // how the line after a sentence's end is marked
      const std::size_t bucket = std::min(sentenceEnded_, kWidestLine) / kLowercaseWidth;
      if (shape.blank || shape.indent > indentBefore_) {
        ++markedAfter_[bucket];
      } else {
        ++unmarkedAfter_[bucket];
      }
      sentenceEnded_ = 0;
    }
    if (shape.blank) {
      if (shape.indent > 0 && Units::Load(line.data()) == '\f') PageEdge();
      return;
    }
    if (EndsSentence<Units>(line)) {
      sentenceEnded_ = shape.width;
      indentBefore_ = shape.indent;
    }
    widths_.Add(shape.width);
    ++indents_[std::min(shape.indent, indents_.size() - 1)];
    // Short lines only are decoded: labels, page numbers and heads are at most a few words.
    const bool formFeed = shape.indent > 0 && Units::Load(line.data()) == '\f';
    if (formFeed) PageEdge();
    const bool lowercaseStart = StartsContinuation(Units::Load(line.data() + shape.indentBytes));
    if (!lowercaseStart && line.size() > 200 * Units::kSize && !formFeed)
      return NotAtEdge(0, 0, 0, 0);
    const LineHead head = HeadOf<Units>(line, shape.indentBytes);
    ItemLabelStyle style;
    if (const unsigned ordinal = LowercaseLabel(head, style); ordinal != 0) {
      labelsSeen_[style] |= 1u << (ordinal - 1);
    }
    if (!head.complete) return NotAtEdge(0, 0, 0, 0);
    if (IsPageNumber({head.text.data(), head.size})) return PageEdge();
    std::size_t letters = 0;
    char32_t first = 0, second = 0;
    const std::uint64_t key =
        RunningHeadKey({head.text.data(), head.size}, &letters, &first, &second);
    NotAtEdge(key, letters, first, second);
  }

  DocumentShape Finish() const;

 private:
  // A form feed or a page number: the lines just before and after it are at a page's edge.
  void PageEdge() {
    for (const std::uint64_t key : recent_) {
      if (key != 0) ++heads_.Insert(key)->atEdge;
    }
    recent_ = {};
    afterEdge_ = 2;
  }

  // A line that is none of those, with its key as a running head (0 for none).
  void NotAtEdge(std::uint64_t key, std::size_t letters, char32_t first, char32_t second) {
    const bool atEdge = afterEdge_ > 0;
    HeadCount* count = key == 0                     ? nullptr
                       : heads_.size() < kMostHeads ? heads_.Insert(key)
                                                    : heads_.Find(key);
    if (count != nullptr) {
      ++count->all;
      if (atEdge) ++count->atEdge;
      count->letters = letters;
      count->first = first;
      count->second = second;
    }
    if (atEdge) --afterEdge_;
    recent_ = {recent_[1], atEdge ? 0 : key};  // counted once at an edge
  }

  static constexpr std::size_t kMostHeads = 1 << 16;
  LineLengths widths_;
  std::array<std::size_t, 64> indents_{};
  std::array<unsigned, kLabelStyles> labelsSeen_{};
  // Most lines of a document are counted here, each with a key of its own: a node allocated for
  // each (std::unordered_map) was a fifth of what learning a document cost.
  KeyedTable<HeadCount> heads_;
  std::array<std::uint64_t, 2> recent_{};
  unsigned afterEdge_ = 0;
  // Lines that end a sentence, by width in letters, as the line after them is marked.
  std::array<std::uint32_t, kWidestLine / kLowercaseWidth + 1> markedAfter_{}, unmarkedAfter_{};
  std::size_t sentenceEnded_ = 0, indentBefore_ = 0;  // of the last line, if it ended a sentence
};

// Cuts a text fed in pieces into whole lines for a ShapeLearner; a line longer than kKept bytes
// is given in part (its first kKept bytes), wherever the pieces cut it.
template <class Units>
class LineSplitter {
 public:
  static constexpr std::size_t kKept = 4096;

  explicit LineSplitter(ShapeLearner& learner) : learner_(learner) {}

  void Feed(std::string_view bytes) {
    units_.Feed(bytes.data(), bytes.size(), [this](const char* p, const char* end) {
      while (p < end) {
        const char* lineEnd = p;
        if constexpr (Units::kSize == 1) {
          lineEnd = FindLineEndByte(p, end);
        } else {
          while (lineEnd < end && !IsLineEnd(Units::Load(lineEnd))) lineEnd += Units::kSize;
        }
        const std::string_view text(p, static_cast<std::size_t>(lineEnd - p));
        if (lineEnd == end) {
          if (line_.size() < kKept) line_.append(text.substr(0, kKept - line_.size()));
          break;
        }
        const unsigned unit = Units::Load(lineEnd);
        if (!(afterCr_ && unit == kLf && text.empty() && line_.empty())) {
          if (line_.empty()) {
            learner_.AddLine<Units>(text.substr(0, kKept));
          } else {
            if (line_.size() < kKept) line_.append(text.substr(0, kKept - line_.size()));
            learner_.AddLine<Units>(line_);
            line_.clear();
          }
        }
        afterCr_ = unit == kCr;
        p = lineEnd + Units::kSize;
      }
    });
  }

  void Finish() {
    if (!line_.empty()) learner_.AddLine<Units>(line_);
    line_.clear();
  }

 private:
  ShapeLearner& learner_;
  std::string line_;
  bool afterCr_ = false;
  WholeUnits<Units> units_;
};

}  // namespace parafold::join
