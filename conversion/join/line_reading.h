#pragma once

// What the paragraph rule reads of the lines on either side of a break: the end of the line
// before (LineEnding) and the start of the line after (LineOpening), from their code units.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/join/code_points.h"
#include "conversion/join/line_shape.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"

namespace parafold::join {

// The line before a break, as the joiner needs it beside what the rule reads.
struct LineBefore {
  LineEnding ending;
  std::size_t hyphenLength = 0;  // bytes of the hyphen a kDropHyphen drops
  std::size_t blanks = 0;        // trailing blanks, in code points
  bool endsWithoutSpace = true;  // a join after it takes no space (rule.h's TakesNoSpaceAfter)
};

template <class Units>
class LineReader {
 public:
  // The line before a break, from its last bytes. Whether it is full is left to the joiner,
  // which knows whether the rule needs it. `before` holds views into this reader.
  void ReadEnding(std::string_view line, LineBefore& before) {
    before = {};
    if (line.empty()) return;
    LineEnding& ending = before.ending;
    ending.empty = false;
    ending.leader = EndsInLeader<Units>(line);
    before.endsWithoutSpace = TakesNoSpaceAfter(Units::Load(line.data() + line.size() - k));
    if (EndingInAscii(line, before)) return;
    const CodePoint last = Codec<Units>::Last(line);
    std::string_view rest = line;
    std::size_t blanks = 0;
    CodePoint c = last;
    while (!rest.empty() && c.known && IsBlank(c.value)) {
      rest.remove_suffix(std::min(c.length, rest.size()));
      ++blanks;
      if (!rest.empty()) c = Codec<Units>::Last(rest);
    }
    if (!rest.empty()) {
      ending.last = c.known ? c.value : 0;
      std::string_view within = rest;
      CodePoint w = c;
      while (!within.empty() && w.known && IsClosingMark(w.value)) {
        within.remove_suffix(std::min(w.length, within.size()));
        if (!within.empty()) w = Codec<Units>::Last(within);
      }
      ending.lastWithin = !within.empty() && w.known ? w.value : 0;
    }
    before.blanks = blanks;
    if (!last.known) return;
    if (last.value == kSoftHyphen) {
      ending.softHyphen = true;
      before.hyphenLength = last.length;
    } else if (IsHyphen(last.value) && line.size() > last.length) {
      std::string_view word = line.substr(0, line.size() - last.length);
      std::size_t start = word.size();
      while (start > 0) {
        const CodePoint letter = Codec<Units>::Last(word.substr(0, start));
        if (!(IsLetterOf(letter) || IsMarkOf(letter)) || letter.length > start) break;
        start -= letter.length;
      }
      while (start < word.size() && IsMarkOf(Codec<Units>::First(word.substr(start)))) {
        start += Step(Codec<Units>::First(word.substr(start)), word.size() - start);
      }
      if (start < word.size()) {
        ending.letterHyphen = true;
        before.hyphenLength = last.length;
        lastWord_.clear();
        Codec<Units>::AppendUtf8(lastWord_, word.substr(start));
        ending.lastWord = lastWord_;
      }
    }
  }

  // The line after a break, from its first bytes, as far as the rule looks at it after `before`:
  // its first word only after a hyphen, and where it starts with a letter of either case. (The
  // joiner looks for an item only after a full line.)
  LineOpening Opening(std::string_view line, const LineEnding& before) {
    LineOpening opening;
    if (line.empty()) return opening;
    opening.empty = false;
    const unsigned unit = Units::Load(line.data());
    if (unit < 0x80) {  // ASCII, without decoding
      opening.first = unit;
      opening.lowercase = StartsContinuation(unit);
    } else {
      const CodePoint first = Codec<Units>::First(line);
      opening.first = first.known ? first.value : 0;
      // In 8-bit text that is not UTF-8 only 'a'..'z' are known lowercase letters.
      opening.lowercase = first.known ? IsLowercaseLetter(first.value) : StartsContinuation(unit);
    }
    if (before.letterHyphen && (opening.lowercase || IsUppercaseLetter(opening.first))) {
      std::size_t end = 0;
      while (end < line.size()) {
        const CodePoint letter = Codec<Units>::First(line.substr(end));
        if (!IsLetterOf(letter) && !(end > 0 && IsMarkOf(letter))) break;
        end += Step(letter, line.size() - end);
      }
      firstWord_.clear();
      Codec<Units>::AppendUtf8(firstWord_, line.substr(0, end));
      opening.firstWord = firstWord_;
    }
    return opening;
  }

  // The line's first code points, for the rule to tell an item or a heading by.
  static Opener OpensItem(std::string_view line) {
    std::array<char32_t, 16> head{};
    std::size_t n = 0;
    while (n < head.size() && line.size() >= k) {
      const unsigned unit = Units::Load(line.data());
      if (unit < 0x80) {  // ASCII, without decoding
        head[n++] = unit;
        line.remove_prefix(k);
        continue;
      }
      const CodePoint c = Codec<Units>::First(line);
      head[n++] = c.known ? c.value : 0;
      line.remove_prefix(Step(c, line.size()));
    }
    return OpensItemOrHeading({head.data(), n});
  }

 private:
  static constexpr std::size_t k = Units::kSize;

  // The same as ReadEnding for a line whose end the rule reads in ASCII alone, most lines of
  // most texts, without decoding; false where it meets anything else.
  bool EndingInAscii(std::string_view line, LineBefore& before) {
    LineEnding& ending = before.ending;
    const auto at = [&](std::size_t i) { return Units::Load(line.data() + i * k); };
    const std::size_t units = line.size() / k;
    std::size_t end = units;
    while (end > 0 && at(end - 1) < 0x80 && IsBlank(at(end - 1))) --end;
    if (end == 0 || at(end - 1) >= 0x80) return false;
    ending.last = at(end - 1);
    std::size_t within = end;
    while (within > 0 && at(within - 1) < 0x80 && IsClosingMark(at(within - 1))) --within;
    if (within > 0 && at(within - 1) >= 0x80) return false;
    ending.lastWithin = within > 0 ? at(within - 1) : 0;
    before.blanks = units - end;
    if (end == units && at(units - 1) == '-') {
      std::size_t start = units - 1;
      while (start > 0 && at(start - 1) < 0x80 && (at(start - 1) | 0x20) - 'a' < 26u) --start;
      if (start > 0 && at(start - 1) >= 0x80) return false;  // the word may go on in letters
      if (start < units - 1) {
        ending.letterHyphen = true;
        before.hyphenLength = k;
        lastWord_.clear();
        Codec<Units>::AppendUtf8(lastWord_, line.substr(start * k, (units - 1 - start) * k));
        ending.lastWord = lastWord_;
      }
    }
    return true;
  }

  std::string lastWord_, firstWord_;
};

}  // namespace parafold::join
