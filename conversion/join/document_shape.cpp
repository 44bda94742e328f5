#include "conversion/join/document_shape.h"

#include <algorithm>

namespace parafold::join {

namespace {

// The ordinal of a lowercase letter label ("a" 1, "b" 2...) or of a lowercase roman one ("i"
// 1, "ii" 2, "iii" 3, "iv" 4); 0 for anything else.
unsigned Ordinal(std::u32string_view label) noexcept {
  if (label.size() == 1 && label[0] >= 'a' && label[0] <= 'z' && label[0] != 'i') {
    return label[0] - 'a' + 1;
  }
  static constexpr std::u32string_view kRoman[] = {U"i",  U"ii",  U"iii",  U"iv", U"v",
                                                   U"vi", U"vii", U"viii", U"ix", U"x"};
  for (std::size_t i = 0; i < std::size(kRoman); ++i) {
    if (label == kRoman[i]) return static_cast<unsigned>(i + 1);
  }
  return 0;
}

}  // namespace

unsigned LowercaseLabel(const LineHead& head, ItemLabelStyle& style) noexcept {
  std::size_t i = 0;
  while (i < head.size && i < 4 && head.text[i] >= 'a' && head.text[i] <= 'z') ++i;
  if (i == 0 || i + 1 >= head.size) return 0;
  const char32_t mark = head.text[i];
  if (mark != ')' && mark != '.') return 0;
  if (head.text[i + 1] != ' ' && head.text[i + 1] != '\t') return 0;
  style = mark == ')' ? kLabelParen : kLabelDot;
  return Ordinal({head.text.data(), i});
}

bool OpensLowercaseItem(const LineHead& head, const DocumentShape& shape) noexcept {
  ItemLabelStyle style;
  return LowercaseLabel(head, style) != 0 && shape.lowercaseItems[style];
}

DocumentShape ShapeLearner::Finish() const {
  DocumentShape shape;
  shape.measure = widths_.Measure();
  shape.margin = static_cast<std::size_t>(std::max_element(indents_.begin(), indents_.end()) -
                                          indents_.begin());
  for (unsigned style = 0; style < kLabelStyles; ++style) {
    shape.lowercaseItems[style] = (labelsSeen_[style] & 3u) == 3u;  // "a" and "b", "i" and "ii"
  }
  // Where the short lines that end a sentence (a paragraph's last lines, most of them) are
  // followed by an empty line or an indented one four times in five, the document marks its
  // paragraphs.
  if (shape.measure != 0) {
    std::size_t marked = 0, unmarked = 0;
    for (std::size_t letters = 0; letters * kLowercaseWidth * 4 < shape.measure * 3; ++letters) {
      marked += markedAfter_[letters];
      unmarked += unmarkedAfter_[letters];
    }
    shape.paragraphsMarked = marked >= 3 && marked >= 4 * unmarked;
  }
  // A running head is on three pages at least, and at a page's edge on most of them; a line
  // that a text repeats ("Example:", "}") is not at page edges. It is a title, a chapter's name,
  // an author: shorter than the lines of the text.
  heads_.ForEach([&](std::uint64_t key, const HeadCount& count) {
    const bool short_ =
        shape.measure == 0 || count.letters * kLowercaseWidth * 4 < shape.measure * 3;
    if (count.all >= 3 && count.atEdge * 2 >= count.all && short_) {
      shape.runningHeads.insert(key);
      shape.headStarts.set(count.first < 0x80 ? count.first : 128);
      if (count.first < 0x80) shape.headPairs.set(HeadPair(count.first, count.second));
    }
  });
  return shape;
}

}  // namespace parafold::join
