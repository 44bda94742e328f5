/*
 * Rebuilds paragraphs from a whole text by splitting it into lines and deciding each break between
 * neighbouring lines. PlainParagraphs::Join first splits the text into lines in bytes or 16-bit
 * units, then learns the document's shape and two exact word sets, and only then walks the lines.
 * On that walk it keeps one previous line and a held gap of empty, blank or furniture lines, and
 * asks Decide, or AcrossGap after a gap, for a join::Break that Write applies. Ending and Opening
 * leave the hyphen length and edge words in members that Write and SetJudge use afterwards.
 * RestoreParagraphsPlainly strips a byte order mark, runs the pass and puts the mark back in
 * front.
 */
#pragma once

// The paragraph mode written as plainly as possible, to hold the streaming pass against: the
// whole text is cut into lines, the document is learnt with exact sets (its lines' shapes by the
// same ShapeLearner, fed whole lines), and each break is decided by the mode's rule (DecideBreak)
// from lines decoded whole; the lines that may lie inside a paragraph (empty ones, blank ones,
// page furniture) are held as the pass holds them. No dictionary is used.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "conversion/join/document_shape.h"
#include "conversion/join/line_shape.h"
#include "conversion/join/page_furniture.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"
#include "conversion/join/text_start.h"
#include "conversion/join/units.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::test {

// One decoded code point of a line; when its bytes do not decode, known is false and value is 0,
// and offset and length still mark the bytes it covers.
struct PlainCodePoint {
  char32_t value;
  bool known;
  std::size_t offset, length;  // in bytes, within the line
};

// lines_ and the learnt sets are only ever added to, so each object is meant to be joined once.
class PlainParagraphs {
 public:
  // `text` without its byte order mark; `utf16` with its byte order.
  PlainParagraphs(std::string text, bool utf16, bool bigEndian, bool dropFurniture = false)
      : text_(std::move(text)), utf16_(utf16), bigEndian_(bigEndian), drop_(dropFurniture) {}

  // Empty lines are held in a gap after a real text line, and otherwise each becomes one line end.
  // Blank and furniture lines join the gap too. A text line after a gap is either joined across
  // it, which drops the gap, or the previous line and the gap are written out as they stand.
  std::string Join() {
    SplitLines();
    Learn();
    std::string out;
    Previous prev;
    Gap gap;
    // A gap opens only after a non-empty line that is neither blank nor furniture, so empty lines
    // at the start or after a blank line are written out at once.
    const auto gapCanStart = [&] {
      return prev.have && !prev.text.empty() && !prev.shape.blank && !prev.furniture;
    };
    // prev becomes an empty placeholder, so the line end after the gap comes from Write on that
    // placeholder once the next line is decided; for example "Hello" with one empty line gives
    // "Hello", a line end, the empty gap line and, later, its line end.
    const auto flush = [&] {
      out += prev.text;
      if (gap.lines > 0) out += LineEnd() + gap.text;
      prev = Previous{};
      prev.have = true;
      gap.held = false;
    };
    // Only the lines that are written count in lines; LineEnd goes between them, never after the
    // last one.
    const auto addGapLine = [&](const std::string& line) {
      if (!gap.held) {
        gap = Gap{};
        gap.held = true;
      }
      if (gap.lines > 0) gap.text += LineEnd();
      gap.text += line;
      ++gap.lines;
    };
    for (const std::string& line : lines_) {
      const join::LineShape shape = Shape(line);
      const bool furniture = !shape.blank && Furniture(line, shape);
      // With no gap to hold it, an empty line ends the previous line, and the empty placeholder
      // left in prev is written with its own line end later, so each empty line yields exactly one
      // line end.
      if (line.empty()) {
        if (gap.held || gapCanStart()) {
          addGapLine(line);
          continue;
        }
        if (prev.have) out += prev.text + LineEnd();
        prev = Previous{};
        prev.have = true;
        continue;
      }
      if ((shape.blank || furniture) && (gap.held || gapCanStart())) {
        // Once the gap holds 8 blank or furniture lines, or this line would take its text past
        // 4096 bytes, the gap is flushed and the line falls through to be decided as ordinary
        // text.
        if (gap.textLines >= 8 || gap.text.size() + line.size() > 4096) {
          if (gap.held) flush();
        } else {
          if (!gap.held) {
            gap = Gap{};
            gap.held = true;
          }
          ++gap.textLines;
          if (furniture) gap.furniture = true;
          // Dropped furniture still counts in textLines and marks the gap, but adds no text and no
          // line.
          if (!(furniture && drop_)) addGapLine(line);
          continue;
        }
      }
      // The line without its indentation, which is what gets written when it is joined onto the
      // line before.
      const std::string text = line.substr(shape.indentBytes);
      if (gap.held) {
        const join::Break across = AcrossGap(prev, gap, text, shape);
        // Joined across the gap: the held lines are discarded, and the new line is kept without
        // indentation because it continues prev.
        if (across != join::Break::kKeep) {
          Write(out, prev, across);
          gap.held = false;
          prev = {true, text, shape, furniture};
          continue;
        }
        flush();
      }
      if (!prev.have) {
        // The first text line has nothing to be joined to yet, so it waits whole, indentation
        // included.
        prev = {true, line, shape, furniture};
        continue;
      }
      const join::Break decision = Decide(prev, line, text, shape, furniture);
      Write(out, prev, decision);
      // Only a line that starts a new output line keeps its indentation; a joined one is appended
      // unindented.
      prev = {true, decision == join::Break::kKeep ? line : text, shape, furniture};
    }
    if (gap.held) flush();
    if (prev.have) out += prev.text + LineEnd();
    // SplitLines leaves out an odd last byte of UTF-16 text, so it is appended unchanged after the
    // last line end.
    if (utf16_ && text_.size() % 2 == 1) out += text_.back();  // an odd last byte
    return out;
  }

 private:
  std::size_t unit() const { return utf16_ ? 2 : 1; }
  // Reads the unit at byte offset at in the text's own byte order; for UTF-16 the caller must
  // leave at + 1 inside s.
  unsigned Unit(const std::string& s, std::size_t at) const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (!utf16_) return byte(at);
    return bigEndian_ ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at);
  }
  // CR LF encoded in the text's own units, so that UTF-16 output stays aligned.
  std::string LineEnd() const {
    if (!utf16_) return "\r\n";
    return bigEndian_ ? std::string("\0\r\0\n", 4) : std::string("\r\0\n\0", 4);
  }

  // CR, LF and CR LF each end one line. A last line is added only if units follow the last line
  // end, so "a\r\nb" gives "a" and "b", while "a\r\n" gives only "a".
  void SplitLines() {
    const std::size_t size = text_.size() - text_.size() % unit();
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < size; i += unit()) {
      const unsigned u = Unit(text_, i);
      if (u == join::kCr || u == join::kLf) {
        if (u == join::kCr && i + unit() < size && Unit(text_, i + unit()) == join::kLf) {
          i += unit();
        }
        lines_.push_back(line);
        line.clear();
        open = false;
      } else {
        line.append(text_, i, unit());
        open = true;
      }
    }
    if (open) lines_.push_back(line);
  }

  // An undecodable sequence still takes at least one unit and never more than what is left, so the
  // loop always advances; a stray UTF-8 continuation byte becomes one unknown point of length 1.
  std::vector<PlainCodePoint> Decode(const std::string& line) const {
    std::vector<PlainCodePoint> points;
    for (std::size_t at = 0; at < line.size();) {
      const std::string_view rest(line.data() + at, line.size() - at);
      const DecodedCodePoint d = utf16_
                                     ? DecodeFirstUtf16(rest, bigEndian_ ? ByteOrder::kBigEndian
                                                                         : ByteOrder::kLittleEndian)
                                     : DecodeFirstUtf8(rest);
      const std::size_t length =
          d.valid() ? d.length : std::min(rest.size(), std::max<std::size_t>(d.length, unit()));
      points.push_back({d.valid() ? d.codePoint : 0, d.valid(), at, length});
      at += length;
    }
    return points;
  }

  // Code points counted as the pass counts them: lead bytes, or units but low surrogates.
  std::size_t Length(const std::string& line) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); i += unit()) {
      count += utf16_ ? (Unit(line, i) & 0xFC00) != 0xDC00 : (Unit(line, i) & 0xC0) != 0x80;
    }
    return count;
  }

  std::size_t TrailingBlanks(const std::string& line) const {
    std::size_t blanks = 0;
    for (std::size_t i = line.size(); i >= unit(); i -= unit()) {
      const unsigned u = Unit(line, i - unit());
      if (u != ' ' && u != '\t') break;
      ++blanks;
    }
    return blanks;
  }

  // The unsigned subtraction makes only A to Z fall below 26. The fold is ASCII-only and U+2010 is
  // made an ASCII hyphen, so "Co‐Op" and "co-op" share a key.
  static std::u32string Key(std::u32string word) {
    for (char32_t& c : word) {
      if (c - U'A' < 26u) c += 'a' - 'A';
      if (c == 0x2010) c = '-';
    }
    return word;
  }

  // A combining mark, part of the word of the letter before it.
  static bool IsMark(char32_t c) { return CategoryOf(c) == GeneralCategory::kNonspacingMark; }

  // Shapes come first, each line cut to the prefix the streaming splitter keeps. Words come next:
  // whole_ gets every word and every part of a compound, and hyphenated_ gets each compound that
  // has a hyphen. "well-known term" adds well, known and term to whole_ and well-known to
  // hyphenated_. A second hyphen in a row ends the word.
  void Learn() {
    join::ShapeLearner shapes;
    for (const std::string& line : lines_) {
      WithUnits([&]<class Units>(Units) {
        shapes.AddLine<Units>(std::string_view(line).substr(0, join::LineSplitter<Units>::kKept));
      });
    }
    document_ = shapes.Finish();
    for (const std::string& line : lines_) {
      // Words: letters (a combining mark after one is part of it), and hyphens between letters.
      std::u32string word, compound;
      bool hyphenAfterWord = false;
      const auto end = [&] {
        if (!word.empty()) whole_.insert(Key(word));
        // A trailing hyphen is cut, so a word broken at a line end ("exam-") adds no compound.
        compound.erase(compound.find_last_not_of(U"-\u2010") + 1);  // up to its last letter
        if (compound.find_first_of(U"-\u2010") != std::u32string::npos) {
          hyphenated_.insert(Key(compound));
        }
        word.clear();
        compound.clear();
        hyphenAfterWord = false;
      };
      for (const PlainCodePoint& c : Decode(line)) {
        if (c.known && (IsLetter(c.value) || (!word.empty() && IsMark(c.value)))) {
          word += c.value;
          compound += c.value;
          hyphenAfterWord = false;
        } else if (c.known && join::IsHyphen(c.value) && !word.empty() && !hyphenAfterWord) {
          whole_.insert(Key(word));
          word.clear();
          compound += c.value;
          hyphenAfterWord = true;
        } else {
          end();
        }
      }
      end();
    }
  }

  // Encodes without checking the code points; it turns UTF-16 words into the UTF-8 that the judge
  // and DecideBreak take.
  static std::string Utf8(const std::u32string& word) {
    std::string out;
    for (const char32_t c : word) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  // Answers only from the two learnt sets: kDrop when the joined word alone was seen, kKeep when
  // the hyphenated form alone was seen, and kUnknown when both or neither were seen. For example,
  // "well" and "known" after the text above give kKeep.
  class SetJudge final : public join::SplitWordJudge {
   public:
    explicit SetJudge(const PlainParagraphs& owner) : owner_(owner) {}
    join::HyphenVerdict Judge(std::string_view left, std::string_view right) override {
      const std::u32string l = Decode32(left), r = Decode32(right);
      const bool whole = owner_.whole_.contains(Key(l + r));
      const bool hyphenated = owner_.hyphenated_.contains(Key(l + U"-" + r));
      if (whole == hyphenated) return join::HyphenVerdict::kUnknown;
      return whole ? join::HyphenVerdict::kDrop : join::HyphenVerdict::kKeep;
    }
    bool ShownWhole(std::string_view left, std::string_view right) override {
      return Judge(left, right) == join::HyphenVerdict::kDrop;
    }

   private:
    // Bad sequences become U+FFFD, and a length of 0 consumes the rest so the loop ends.
    static std::u32string Decode32(std::string_view utf8) {
      std::u32string out;
      while (!utf8.empty()) {
        const DecodedCodePoint d = DecodeFirstUtf8(utf8);
        out += d.valid() ? d.codePoint : 0xFFFD;
        utf8.remove_prefix(d.length == 0 ? utf8.size() : d.length);
      }
      return out;
    }
    const PlainParagraphs& owner_;
  };

  // The line still waiting for its break to be decided.
  struct Previous {
    bool have = false;
    std::string text;  // as it is written: without its indentation where it was joined on
    join::LineShape shape{};
    bool furniture = false;
  };
  // textLines counts the blank and furniture lines taken into the gap, against the limits in Join;
  // lines counts only the lines actually written into text.
  struct Gap {
    bool held = false, furniture = false;
    std::string text;
    std::size_t lines = 0, textLines = 0;
  };

  // Picks the unit type at run time, so the templated join functions run with byte, big-endian or
  // little-endian UTF-16 units.
  template <class F>
  void WithUnits(F f) const {
    if (!utf16_) return f(join::ByteUnits{});
    if (bigEndian_) return f(join::Utf16Units<true>{});
    f(join::Utf16Units<false>{});
  }

  join::LineShape Shape(const std::string& line) const {
    join::LineShape shape;
    WithUnits([&]<class Units>(Units) { shape = join::ShapeOf<Units>(line); });
    return shape;
  }

  join::LineHead Head(std::string_view text) const {
    join::LineHead head;
    WithUnits([&]<class Units>(Units) { head = join::HeadOf<Units>(text, 0); });
    return head;
  }

  // Lines longer than 256 units, or whose head is not read completely, are never furniture;
  // otherwise a page number or a learnt running head is.
  bool Furniture(const std::string& line, const join::LineShape& shape) const {
    if (line.size() > 256 * unit()) return false;
    const join::LineHead head = Head(std::string_view(line).substr(shape.indentBytes));
    if (!head.complete) return false;
    const std::span<const char32_t> text(head.text.data(), head.size);
    return join::IsPageNumber(text) || document_.runningHeads.contains(join::RunningHeadKey(text));
  }

  bool Code(const std::string& text) const {
    bool code = false;
    WithUnits([&]<class Units>(Units) { code = join::LooksLikeCode<Units>(text); });
    return code;
  }

  // Only the first 16 units are looked at.
  bool LowercaseItem(const std::string& text) const {
    return join::OpensLowercaseItem(Head(std::string_view(text).substr(0, 16 * unit())), document_);
  }

  // The line before ended early if the next line's first word, a blank and spare would still have
  // fitted: with measure 60, width 40, firstWord 10 and spare 6, it needs 56 plus kBlankWidth to
  // be at most 60. It is never true without a learnt measure or after a blank line.
  bool EndedEarly(const join::LineShape& before, const join::LineShape& after,
                  std::size_t spare) const {
    if (document_.measure == 0 || before.blank) return false;
    return before.width + join::kBlankWidth + after.firstWord + spare <= document_.measure;
  }

  // kDropHyphen cuts hyphenLength_ bytes, which Ending set for this same prev, so Ending must run
  // on prev first. Only kSpace adds a space, and only when the last unit takes one.
  void Write(std::string& out, const Previous& prev, join::Break decision) const {
    std::string written = prev.text;
    if (decision == join::Break::kDropHyphen) written.resize(written.size() - hyphenLength_);
    out += written;
    if (decision == join::Break::kKeep) out += LineEnd();
    if (decision == join::Break::kSpace && !written.empty() &&
        !join::TakesNoSpaceAfter(Unit(written, written.size() - unit()))) {
      out += utf16_ ? (bigEndian_ ? std::string("\0 ", 2) : std::string(" \0", 2)) : " ";
    }
  }

  // last skips trailing blanks, and lastWithin also skips closing marks. The hyphen tests look at
  // the very last code point, blanks included.
  join::LineEnding Ending(const std::string& before) {
    hyphenLength_ = 0;
    join::LineEnding ending;
    lastWord_.clear();
    if (!before.empty()) {
      ending.empty = false;
      WithUnits([&]<class Units>(Units) { ending.leader = join::EndsInLeader<Units>(before); });
      const std::vector<PlainCodePoint> points = Decode(before);
      std::size_t n = points.size();
      while (n > 0 && points[n - 1].known && join::IsBlank(points[n - 1].value)) --n;
      if (n > 0) {
        ending.last = points[n - 1].known ? points[n - 1].value : 0;
        std::size_t w = n;
        while (w > 0 && points[w - 1].known && join::IsClosingMark(points[w - 1].value)) --w;
        ending.lastWithin = w > 0 && points[w - 1].known ? points[w - 1].value : 0;
      }
      // before is not empty here, so Decode returned at least one point.
      const PlainCodePoint& last = points.back();
      if (last.known && last.value == join::kSoftHyphen) {
        ending.softHyphen = true;
        hyphenLength_ = last.length;
      } else if (last.known && join::IsHyphen(last.value)) {
        std::size_t start = points.size() - 1;
        while (start > 0 && points[start - 1].known &&
               (IsLetter(points[start - 1].value) || IsMark(points[start - 1].value))) {
          --start;
        }
        // A word starts with a letter, not with a mark.
        while (start + 1 < points.size() && IsMark(points[start].value)) ++start;
        // At least one letter precedes the hyphen; lastWord_ excludes the hyphen and is made UTF-8
        // for UTF-16 text.
        if (start + 1 < points.size()) {
          ending.letterHyphen = true;
          hyphenLength_ = last.length;
          lastWord_ = before.substr(points[start].offset, last.offset - points[start].offset);
          if (utf16_) lastWord_ = Utf8(Decode16(lastWord_));
        }
      }
    }
    ending.lastWord = lastWord_;
    return ending;
  }

  // `after`: a line's text after its indentation.
  join::LineOpening Opening(const std::string& after) {
    // The first word is the run of leading letters, with marks after the first one; an undecodable
    // first point is judged lowercase from its first unit alone.
    join::LineOpening opening;
    firstWord_.clear();
    if (!after.empty()) {
      opening.empty = false;
      const std::vector<PlainCodePoint> points = Decode(after);
      opening.first = points[0].known ? points[0].value : 0;
      opening.lowercase = points[0].known ? IsLowercaseLetter(points[0].value)
                                          : join::StartsContinuation(Unit(after, 0));
      std::size_t end = 0;
      while (end < points.size() && points[end].known &&
             (IsLetter(points[end].value) || (end > 0 && IsMark(points[end].value)))) {
        ++end;
      }
      firstWord_ = after.substr(0, end < points.size() ? points[end].offset : after.size());
      if (utf16_) firstWord_ = Utf8(Decode16(firstWord_));
    }
    opening.firstWord = firstWord_;
    return opening;
  }

  join::Break Decide(const Previous& prev, const std::string& line, const std::string& text,
                     const join::LineShape& shape, bool furniture) {
    // A blank previous line counts as an empty ending.
    join::LineEnding ending = Ending(prev.text);
    ending.empty = ending.empty || prev.shape.blank;
    ending.furniture = prev.furniture;
    join::LineOpening opening = Opening(shape.blank ? std::string() : text);
    opening.furniture = furniture;
    if (!opening.empty && !ending.empty) {
      // With measure 80, a lowercase line counts as ending early only with 20 units to spare, when
      // it is itself at most 60 wide, and when an utterance ended or either line looks like code.
      // Capitalised lines need only 8 units to spare.
      if (opening.lowercase) {
        ending.endedEarly = EndedEarly(prev.shape, shape, document_.measure / 4) &&
                            shape.width + document_.measure / 4 <= document_.measure &&
                            (join::EndsUtterance(ending) || Code(text) || Code(prev.text));
        opening.opensItem = LowercaseItem(text);
      } else {
        ending.endedEarly = EndedEarly(prev.shape, shape, document_.measure / 10);
        ending.full = document_.measure != 0 && !ending.endedEarly;
        // Item, heading, indent and paragraph-marking openers are weighed only after a full line.
        if (ending.full) {
          std::vector<char32_t> head;
          for (const PlainCodePoint& c : Decode(text)) {
            if (head.size() == 16) break;
            head.push_back(c.known ? c.value : 0);
          }
          const join::Opener opener = join::OpensItemOrHeading(head);
          opening.opensItem = opener == join::Opener::kItem ||
                              (opener == join::Opener::kHeading &&
                               shape.width + document_.measure / 10 <= document_.measure);
          // A form feed opening an indented line counts as an indent.
          const bool formFeed = shape.indent > 0 && Unit(line, 0) == '\f';
          opening.indented =
              formFeed || (shape.indent > document_.margin && shape.indent > prev.shape.indent);
          opening.unmarked = document_.paragraphsMarked && shape.indent <= prev.shape.indent;
        }
      }
    }
    SetJudge judge(*this);
    return join::DecideBreak(ending, opening, judge);
  }

  // Joins across a gap only onto a lowercase line that is not an item, and never over kept
  // furniture. A soft hyphen is dropped outright, a letter hyphen goes to DecideBreak, and
  // otherwise a space is used when a measure is known, no utterance ended and the line before did
  // not end early.
  join::Break AcrossGap(const Previous& prev, const Gap& gap, const std::string& text,
                        const join::LineShape& shape) {
    if (text.empty() || (gap.furniture && !drop_)) return join::Break::kKeep;
    const join::LineEnding ending = Ending(prev.text);
    const join::LineOpening opening = Opening(text);
    if (!opening.lowercase || LowercaseItem(text)) return join::Break::kKeep;
    if (ending.softHyphen) return join::Break::kDropHyphen;
    if (ending.letterHyphen && !opening.firstWord.empty()) {
      SetJudge judge(*this);
      return join::DecideBreak(ending, opening, judge);
    }
    if (document_.measure != 0 && !join::EndsUtterance(ending) &&
        !EndedEarly(prev.shape, shape, document_.measure / 10)) {
      return join::Break::kSpace;
    }
    return join::Break::kKeep;
  }

  // Decodes in the text's own encoding, UTF-8 or UTF-16, with unknown points as U+FFFD.
  std::u32string Decode16(const std::string& bytes) const {
    std::u32string out;
    for (const PlainCodePoint& c : Decode(bytes)) out += c.known ? c.value : 0xFFFD;
    return out;
  }

  std::string text_;
  bool utf16_, bigEndian_;
  std::vector<std::string> lines_;
  // Filled by Learn and read only through SetJudge.
  std::set<std::u32string> whole_, hyphenated_;
  bool drop_;
  join::DocumentShape document_;
  // Set by the latest Ending or Opening call and read by Write and in the structs those calls
  // return.
  std::size_t hyphenLength_ = 0;
  std::string lastWord_, firstWord_;
};

// The whole file: a byte order mark is kept in front; after a UTF-16 one the text is read in
// 16-bit units.
inline std::string RestoreParagraphsPlainly(const std::string& file, bool dropFurniture = false) {
  // Only the first kTextStartBytes are examined, and the flag says whether they are the whole
  // file. Every encoding but kBytes is read as UTF-16, and only kUtf16Be is read big-endian.
  const join::TextStart start =
      join::TextStartOf(std::string_view(file).substr(0, join::kTextStartBytes),
                        file.size() <= join::kTextStartBytes);
  return file.substr(0, start.markSize) +
         PlainParagraphs(file.substr(start.markSize), start.encoding != join::Encoding::kBytes,
                         start.encoding == join::Encoding::kUtf16Be, dropFurniture)
             .Join();
}

}  // namespace parafold::test
