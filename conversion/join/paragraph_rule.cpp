#include "conversion/join/paragraph_rule.h"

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
      return true;
    default:
      return false;
  }
}

bool IsClosingMark(char32_t c) noexcept { return c == '"' || c == '\'' || IsClosingPunctuation(c); }

bool StartsRunOnLine(char32_t c) noexcept {
  return IsUppercaseLetter(c) || IsDecimalDigit(c) || c == '"' || c == '\'' ||
         IsOpeningPunctuation(c);
}

Break DecideBreak(const LineEnding& before, const LineOpening& after, SplitWordJudge& judge) {
  if (before.empty || after.empty) return Break::kKeep;
  if (before.softHyphen) return Break::kDropHyphen;
  if (after.lowercase) {
    if (!before.letterHyphen || after.firstWord.empty()) return Break::kSpace;
    // Most hyphens at a line end were put there by the typesetter: only a word the document or
    // the dictionary shows hyphenated keeps its hyphen.
    return judge.Judge(before.lastWord, after.firstWord) == HyphenVerdict::kKeep
               ? Break::kNothing
               : Break::kDropHyphen;
  }
  if (before.full && !IsSentenceEnd(before.lastWithin) && !after.opensItem &&
      StartsRunOnLine(after.first)) {
    return Break::kSpace;
  }
  return Break::kKeep;
}

}  // namespace parafold::join
