#pragma once

// The paragraph mode's rule: which line breaks lie inside a paragraph. It starts from the plain
// rule (rule.h) and adds what a typesetter knows of running text:
//
//   - a line that starts with a lowercase letter of any script is joined (in UTF-8 and UTF-16
//     text; in other 8-bit text, whose code page is unknown, 'a'..'z' as the plain rule says);
//   - a line is read after its leading blanks (its indentation), which a join drops;
//   - a line that starts with a lowercase letter is not joined where the line before it ended
//     early (its next word would have fitted in what was left of the line: a typesetter breaks
//     there only at a paragraph's end or where the text is not running prose: code, a
//     bibliography's fields, a table's rows, verse), nor where it opens an item with a lowercase
//     label ("a)", "iv.") in a document that labels its items so;
//   - a line that starts with an uppercase letter (or a letter of a script without case), a digit
//     or an opening quote or bracket is joined when the line before it is full (its next word
//     would not have fitted) and does not end a sentence or introduce something (. ! ? : and
//     their full-width forms, also before a closing quote or bracket), unless it opens a list item
//     or a numbered heading, or is indented beyond the document's margin and the line before (a
//     paragraph's first line, or a block); between two characters of scripts written without
//     spaces (Chinese, Japanese, Thai) the join puts nothing. In a document that marks where
//     its paragraphs start (an empty line or an indentation before most of them), a full line
//     that ends a sentence with . ! ? is joined to a line without such a mark as well;
//   - a page number or a running head is never joined to the text on either side of it;
//   - a word split by a hyphen at a line end is joined with nothing between, the hyphen dropped
//     or kept as the document or the dictionary shows the word (see SplitWordJudge);
//   - a soft hyphen before a line end is always dropped and its lines joined.
//
// Empty lines are never joined, and nothing is joined onto one.

#include <cstddef>
#include <span>
#include <string_view>

namespace parafold::join {

// Whether a word split at a line-end hyphen is written whole or keeps its hyphen.
enum class HyphenVerdict { kUnknown, kDrop, kKeep };

// Judges words split by a hyphen at a line end. `left` and `right` are the word's two parts as
// they stand in the text (in its encoding), without the hyphen.
class SplitWordJudge {
 public:
  virtual ~SplitWordJudge() = default;
  virtual HyphenVerdict Judge(std::string_view left, std::string_view right) = 0;
  // Whether the document shows the two parts as one word, and never with a hyphen between them.
  virtual bool ShownWhole(std::string_view left, std::string_view right) = 0;
};

// What the rule needs of the line before a break. Code points are 0 where there is none.
struct LineEnding {
  bool empty = true;
  bool full = false;          // its next word would not have fitted in what was left of it
  bool endedEarly = false;    // its next word would have fitted (neither where not known)
  bool furniture = false;     // a page number or a running head
  bool leader = false;        // ends with dot leaders and a page number (EndsInLeader)
  char32_t last = 0;          // the last code point that is not a space or a tab
  char32_t lastWithin = 0;    // the same, past closing quotes and brackets
  bool softHyphen = false;    // ends with U+00AD
  bool letterHyphen = false;  // ends with a letter and '-' or U+2010
  std::string_view lastWord;  // with letterHyphen: the letters before the hyphen
};

// What the rule needs of the line after a break.
struct LineOpening {
  bool empty = true;
  char32_t first = 0;          // its first code point (0 where not decoded)
  bool lowercase = false;      // starts with a lowercase letter, as the text's encoding allows
  bool opensItem = false;      // a bullet, an enumerator such as "1." "(a)" "iv)", or "2.1 Title"
  bool indented = false;       // indented beyond the document's margin and the line before
  bool unmarked = false;       // the document marks paragraph starts, and this line has no mark
  bool furniture = false;      // a page number or a running head
  std::string_view firstWord;  // its leading letters
};

// What becomes of a line break.
enum class Break {
  kKeep,        // written as CR LF
  kSpace,       // joined with one space, unless the line before ends with a blank or a hyphen
  kNothing,     // joined with nothing between
  kDropHyphen,  // joined with nothing between, the line's last hyphen (or soft hyphen) dropped
};

Break DecideBreak(const LineEnding& before, const LineOpening& after, SplitWordJudge& judge);

// What a line whose first code points are `head` (0 for one that is not known) opens: a list
// item (a bullet "•", "-", "*"..., or an enumerator "1." "12)" "(a)" "iv.", followed by a
// blank), a numbered heading (a section number and a title: "2.1 Results"), or neither. A
// heading stands on a line of its own: a full line that starts so is running text ("9.14 Uhr
// traf der Zug ein..."), which the caller knows by the line's width.
enum class Opener { kNone, kItem, kHeading };
Opener OpensItemOrHeading(std::span<const char32_t> head) noexcept;

// Code points the rule and the pass look at.
constexpr bool IsBlank(char32_t c) noexcept { return c == ' ' || c == '\t'; }
bool IsSentenceEnd(char32_t c) noexcept;           // . ! ? : their full-width forms, danda...
bool EndsUtterance(const LineEnding& e) noexcept;  // a sentence end, or a dash or an
                                                   // ellipsis before a closing quote ("can—”")
bool IsClosingMark(char32_t c) noexcept;           // a closing quote or bracket, " and ' too
bool StartsRunOnLine(char32_t c) noexcept;         // not lowercase: a capital, a letter of a script
                                                   // without case, a digit, an opening mark
bool WrittenWithoutSpaces(char32_t c) noexcept;    // Chinese, Japanese, Thai...
// The hyphens a word can be split by at a line end.
inline constexpr char32_t kLineEndHyphens[] = {'-', 0x2010};
constexpr bool IsHyphen(char32_t c) noexcept {
  for (const char32_t hyphen : kLineEndHyphens) {
    if (c == hyphen) return true;
  }
  return false;
}
inline constexpr char32_t kSoftHyphen = 0x00AD;

}  // namespace parafold::join
