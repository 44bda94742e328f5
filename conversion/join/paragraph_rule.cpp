#include "conversion/join/paragraph_rule.h"

#include <string_view>

#include "conversion/text/unicode.h"

namespace parafold::join {

bool IsSentenceEnd(char32_t c) noexcept {
  switch (c) {
    case '.':
    case '!':
    case '?':
    case ':':
    case 0x3002:  // ideographic full stop
    case 0xFF0E:  // full-width full stop
    case 0xFF01:  // full-width exclamation mark
    case 0xFF1F:  // full-width question mark
    case 0xFF1A:  // full-width colon
    case 0x0964:  // Devanagari danda
    case 0x0965:  // Devanagari double danda
    case 0x061F:  // Arabic question mark
    case 0x06D4:  // Arabic full stop
      return true;
    default:
      return false;
  }
}

bool IsClosingMark(char32_t c) noexcept {
  if (c < 0x80) return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}';  // most text
  return IsClosingPunctuation(c);
}

bool StartsRunOnLine(char32_t c) noexcept {
  // A letter that is not lowercase: a capital, or one of a script without case (Chinese,
  // Arabic, Hebrew, Thai...), where nothing but the line's width tells a paragraph's end.
  return (IsLetter(c) && !IsLowercaseLetter(c)) || IsDecimalDigit(c) || c == '"' || c == '\'' ||
         IsOpeningPunctuation(c);
}

bool WrittenWithoutSpaces(char32_t c) noexcept {
  return (c >= 0x3000 && c <= 0x30FF) ||    // CJK punctuation, hiragana, katakana
         (c >= 0x3400 && c <= 0x4DBF) ||    // CJK ideographs
         (c >= 0x4E00 && c <= 0x9FFF) ||    //
         (c >= 0xF900 && c <= 0xFAFF) ||    //
         (c >= 0x20000 && c <= 0x3FFFF) ||  //
         (c >= 0xFF00 && c <= 0xFFEF) ||    // full-width and half-width forms
         (c >= 0x0E00 && c <= 0x0EFF) ||    // Thai, Lao
         (c >= 0x1000 && c <= 0x109F) ||    // Myanmar
         (c >= 0x1780 && c <= 0x17FF);      // Khmer
}

bool EndsUtterance(const LineEnding& e) noexcept {
  if (IsSentenceEnd(e.lastWithin) || e.leader) return true;
  // Speech broken off or trailing away ends with a dash or an ellipsis inside its closing quote;
  // the next speaker's words open a paragraph of their own.
  const bool brokenOff = e.lastWithin == 0x2014 || e.lastWithin == 0x2013 || e.lastWithin == 0x2026;
  return brokenOff && e.last != e.lastWithin;
}

Break DecideBreak(const LineEnding& before, const LineOpening& after, SplitWordJudge& judge) {
  if (before.empty || after.empty) return Break::kKeep;
  if (before.furniture || after.furniture || before.leader) return Break::kKeep;
  if (before.softHyphen) return Break::kDropHyphen;
  if (after.lowercase) {
    if (before.letterHyphen && !after.firstWord.empty()) {
      // Most hyphens at a line end were put there by the typesetter: only a word the document or
      // the dictionary shows hyphenated keeps its hyphen.
      return judge.Judge(before.lastWord, after.firstWord) == HyphenVerdict::kKeep
                 ? Break::kNothing
                 : Break::kDropHyphen;
    }
    return after.opensItem || before.endedEarly ? Break::kKeep : Break::kSpace;
  }
  // A name with a capital inside it ("LilyPond", "PostScript", "TrueType"), split before that
  // capital: the hyphen is the typesetter's where the document writes the name whole, and never
  // with a hyphen. A compound's second part keeps its hyphen ("Anglo-Saxon", "Software-Pakete").
  if (before.letterHyphen && !after.firstWord.empty() && IsUppercaseLetter(after.first) &&
      judge.ShownWhole(before.lastWord, after.firstWord)) {
    return Break::kDropHyphen;
  }
  const bool endsParagraph = EndsUtterance(before) && (!after.unmarked || before.lastWithin == ':');
  if (before.full && !endsParagraph && !after.opensItem && !after.indented &&
      StartsRunOnLine(after.first)) {
    // Chinese, Japanese, Thai... put no space between words, so none at a join either.
    return WrittenWithoutSpaces(before.last) && WrittenWithoutSpaces(after.first) ? Break::kNothing
                                                                                  : Break::kSpace;
  }
  return Break::kKeep;
}

Opener OpensItemOrHeading(std::span<const char32_t> head) noexcept {
  const auto at = [&](std::size_t i) { return i < head.size() ? head[i] : char32_t{0}; };
  switch (at(0)) {
    case 0x2022:  // bullet
    case 0x2023:  // triangular bullet
    case 0x2043:  // hyphen bullet
    case 0x2219:  // bullet operator
    case 0x00B7:  // middle dot
    case 0x25A0:  // squares and circles
    case 0x25A1:
    case 0x25AA:
    case 0x25AB:
    case 0x25CB:
    case 0x25CF:
    case 0x25E6:
    case 0x2013:  // en dash
    case 0x2014:  // em dash
    case '-':
    case '*':
    case '+':
      return IsBlank(at(1)) ? Opener::kItem : Opener::kNone;
    default:
      break;
  }
  // An enumerator: up to three digits, one letter or a short roman numeral, maybe in brackets.
  std::size_t i = at(0) == '(' ? 1 : 0;
  const std::size_t start = i;
  bool digits = true;
  while (i - start < 3 && (IsDecimalDigit(at(i)) || IsLetter(at(i)))) {
    digits = digits && IsDecimalDigit(at(i));
    ++i;
  }
  const std::size_t label = i - start;
  if (label == 0) return Opener::kNone;
  if (!digits && label > 1) {  // "The" and "Item" are words, not labels
    for (std::size_t j = start; j < i; ++j) {
      if (std::u32string_view(U"ivxlcIVXLC").find(at(j)) == std::u32string_view::npos) {
        return Opener::kNone;
      }
    }
  }
  if ((at(i) == '.' || at(i) == ')') && IsBlank(at(i + 1))) return Opener::kItem;
  // A section number ("3", "2.1", "4.") and a capitalised word of three letters at least, so
  // that a quantity ("0.4 W", "14 Hz") or a year ("1998 Smith") is not taken for one.
  if (!digits || start == 1 || at(start) == '0' || IsDecimalDigit(at(i))) return Opener::kNone;
  while (at(i) == '.' && IsDecimalDigit(at(i + 1))) {
    i += 1;
    while (IsDecimalDigit(at(i))) ++i;
  }
  if (at(i) == '.') ++i;
  if (!IsBlank(at(i)) || !IsUppercaseLetter(at(i + 1))) return Opener::kNone;
  return IsLetter(at(i + 2)) && IsLetter(at(i + 3)) ? Opener::kHeading : Opener::kNone;
}

}  // namespace parafold::join
