#pragma once

// The second pass of the paragraph mode: the text written out line by line, each break decided by
// the paragraph rule from the lines on either side of it and what the first pass learnt.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "conversion/join/byte_scan.h"
#include "conversion/join/code_points.h"
#include "conversion/join/document_shape.h"
#include "conversion/join/joiner.h"
#include "conversion/join/line_reading.h"
#include "conversion/join/line_scan.h"
#include "conversion/join/line_shape.h"
#include "conversion/join/page_furniture.h"
#include "conversion/join/paragraph_pass.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"
#include "conversion/join/units.h"

namespace parafold::join {

template <class Units>
class ParagraphJoiner {
 public:
  // `dropFurniture`: page numbers and running heads between the lines of a paragraph are left
  // out, and the paragraph joined across them.
  ParagraphJoiner(OutputBuffer& out, const DocumentShape& document, SplitWordJudge& judge,
                  bool dropFurniture, bool lineFeeds = false)
      : out_(out),
        document_(document),
        judge_(judge),
        lineEnd_(LineEndOf<Units>(lineFeeds)),
        dropFurniture_(dropFurniture) {}

  // `scanned`: lines of [p, p + count) from its start, as the line scanner reads them, scanned
  // ahead (perhaps only some, or none).
  void Feed(const char* p, std::size_t count, std::span<const ScannedLine> scanned = {}) {
    ahead_ = scanned;
    units_.Feed(p, count, [this](const char* begin, const char* end) { FeedUnits(begin, end); });
    ahead_ = {};
  }

  void Finish() {
    if (lineStarted_) EndLine();  // the last line, when no line end follows it
    if (gapHeld_) FlushGap();
    if (havePrevious_) {
      Put(previous_);
      Put(lineEnd_);
    }
    Put(units_.left());  // an odd last byte is kept
  }

  // Lines joined so far, and hyphens at a line end dropped and kept at a join.
  std::uint64_t joins() const noexcept { return joins_; }
  std::uint64_t hyphensDropped() const noexcept { return hyphensDropped_; }
  std::uint64_t hyphensKept() const noexcept { return hyphensKept_; }

 private:
  static constexpr std::size_t k = Units::kSize;

  void Put(std::string_view bytes) { out_.Put(bytes.data(), bytes.size()); }
  template <std::size_t n>
  void Put(const char (&bytes)[n]) {
    out_.Put(bytes, n);
  }

  // A line that starts and ends within [p, end) is read where it stands; only the start of a
  // line that goes on past `end`, and the last whole line, whose break is decided by the next
  // one, are copied before the bytes are gone.
  void FeedUnits(const char* p, const char* end) {
    const char* const begin = p;
    scannedNext_ = scannedCount_ = aheadNext_ = 0;  // lines read in the last buffer are gone
    if (!ahead_.empty() && ahead_.front().begin != begin) ahead_ = {};
    while (p < end) {
      if constexpr (k == 1) {
        if (InRunOfText(p)) {
          p = RunOfText(p, end);
          if (p == end) break;
        }
        if (!lineStarted_ && !afterCr_ && end - p >= 4 && std::memcmp(p, "\r\n\r\n", 4) == 0) {
          p = EmptyLines(p, end);
          continue;
        }
      }
      const char* const lineEnd = FindLineEnd(p, end);
      const unsigned unit = lineEnd < end ? Units::Load(lineEnd) : 0;
      if (lineEnd > p) {
        afterCr_ = false;
        const std::string_view text(p, static_cast<std::size_t>(lineEnd - p));
        if (!lineStarted_ && lineEnd < end && text.size() <= kHeldLine) {
          WholeLine(text);
        } else {
          AddText(text);
          if (lineEnd == end) break;
          EndLine();
        }
      } else if (!(afterCr_ && unit == kLf)) {  // the LF of a CR LF ends nothing more
        EndLine();
      }
      afterCr_ = unit == kCr;
      p = lineEnd + k;
      if (afterCr_ && p < end && Units::Load(p) == kLf) {  // the LF of a CR LF, at once
        afterCr_ = false;
        p += k;
      }
    }
    KeepPrevious(begin, end);
  }

  // Whether a line starts at `p` after a line of running text (neither blank nor page
  // furniture), whole and not yet written: where most lines of most documents start. (After a
  // CR, the LF of a CR LF ends no line.)
  bool InRunOfText(const char* p) const noexcept {
    return havePrevious_ && !lineStarted_ && (!afterCr_ || *p != '\n') && !gapHeld_ &&
           !previous_.empty() && !previousShape_.blank && !previousFurniture_;
  }

  // Text in single bytes from `p`, where InRunOfText: each line that starts with 'a'..'z' and
  // that the rule joins onto the line before it with a space (Open's first case), read once for
  // its end, width and first word. Returns where the first line that is not such a line starts,
  // or `end`; the state is then as the general path leaves it. Most lines of running text are
  // such lines; through the general path each cost some 775 instructions (its end, its shape
  // and its first word each read apart, the furniture and gap tests), here less than half of
  // that, its scan (about 145) done where the input is read (callgrind, 16 MiB of the
  // benchmark's text of 64-byte lines, AVX2).
  const char* RunOfText(const char* p, const char* end) {
    while (true) {
      const ScannedLine* const next = ScannedAt(p, end);
      if (next == nullptr) return p;
      const ScannedLine& scanned = *next;
      const auto size = static_cast<std::size_t>(scanned.end - p);
      const std::size_t indent = scanned.indent;
      if (indent >= size || size > kHeldLine) return p;
      const auto first = static_cast<unsigned char>(p[indent]);
      const auto final = static_cast<unsigned char>(p[size - 1]);
      // (GoesOnRunningText asks for 'a'..'z' again; most lines that are not running text are
      // passed over here without their shape.)
      if (!StartsContinuation(first) || final == ' ' || final == '\t') return p;
      // Its first word: up to its first blank, or the whole of a short line. Its width counts
      // only where the line before may have ended early; left 0 otherwise, PreviousEndedEarly
      // answers as it would with it.
      LineShape shape{.blank = false,
                      .indent = indent,
                      .indentBytes = indent,
                      .width = scanned.width < kWidestLine ? scanned.width : kWidestLine,
                      .firstWord = 0};
      if (scanned.firstBlank == nullptr) {
        if (size - indent > 16) return p;  // a first word of more than 16 bytes (a path...)
        shape.firstWord = scanned.width - kBlankWidth * indent;
      } else if (PreviousEndedEarly(LowercaseSpare(), 0)) {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
        shape.firstWord = ByteWidths(bytes, bytes + indent,
                                     static_cast<std::size_t>(scanned.firstBlank - p) - indent);
      }
      const std::string_view line(p, size), text = line.substr(indent);
      shape_ = shape;
      // Page numbers start with a digit, a roman letter or a dash, running heads as the
      // document's do.
      const auto second = indent + 1 < size ? static_cast<unsigned char>(p[indent + 1]) : 0u;
      if ((IsNumeralUnit(first) || MayStartRunningHead(document_, first, second)) &&
          IsFurniture(line)) {
        return p;
      }
      if (GoesOnRunningText(text)) {
        JoinWithSpace();  // its indentation dropped
      } else if (!JoinSplitWord(text)) {
        return p;
      }
      furniture_ = false;
      MakePrevious(text);
      afterCr_ = *scanned.end == '\r';
      p = scanned.end + 1;
      if (afterCr_ && p < end && *p == '\n') {
        afterCr_ = false;
        ++p;
      }
      if (p == end) return p;
    }
  }

  // The line that starts at `p`, read ahead with the buffer or now, in a batch; null for one that
  // does not end within reach. (Lines the general path took are passed over.)
  const ScannedLine* ScannedAt(const char* p, const char* end) {
    while (aheadNext_ < ahead_.size() && ahead_[aheadNext_].begin < p) ++aheadNext_;
    if (aheadNext_ < ahead_.size() && ahead_[aheadNext_].begin == p) return &ahead_[aheadNext_++];
    while (scannedNext_ < scannedCount_ && scanned_[scannedNext_].begin < p) ++scannedNext_;
    if (scannedNext_ == scannedCount_ || scanned_[scannedNext_].begin != p) {
      scannedCount_ = scanLines_(p, end, scanned_, kScannedAhead);
      scannedNext_ = 0;
      if (scannedCount_ == 0) return nullptr;
    }
    return &scanned_[scannedNext_++];
  }

  // Open's first case. Most lines of running text start with 'a'..'z', after a line of text
  // (neither blank nor furniture) that does not end with a hyphen of any kind nor with a dot
  // leader: the rule joins them with a space, whatever else it would ask of the line before,
  // unless the two are short lines of code or verse, or the line opens an item. `text`: the
  // current line after its indentation, its shape in shape_.
  bool GoesOnRunningText(std::string_view text) {
    const unsigned last = Units::Load(previous_.data() + previous_.size() - k);
    // EndsInLeader reads past blanks to a page number: a last unit of neither cannot end one.
    const bool mayEndInLeader = IsNumeralUnit(last) || last == ' ' || last == '\t';
    return StartsContinuation(Units::Load(text.data())) && !MayEndInHyphen<Units>(last) &&
           !(mayEndInLeader && EndsInLeader<Units>(previous_)) && !LowercaseStaysApart(text) &&
           !OpensLowercaseItem(text);
  }

  // Open's case of a word split at the line end, where the rule reads it in ASCII alone, as
  // LineReader does: the line before ends with a hyphen after ASCII letters, and `text` (after
  // its indentation, 'a'..'z' first, neither furniture) goes on with them. The judge keeps the
  // hyphen or drops it, and the line before is written without a space; false, having done
  // nothing, for any other line. In a text split on a third of its lines these went through the
  // general path at some 700 instructions a line.
  bool JoinSplitWord(std::string_view text) {
    if constexpr (k != 1) {
      return false;
    } else {
      const std::string_view before = previous_;
      const std::size_t hyphen = before.size() - 1;
      if (before[hyphen] != '-') return false;
      const auto letter = [](char c) { return (static_cast<unsigned>(c) | 0x20) - 'a' < 26u; };
      std::size_t start = hyphen;
      while (start > 0 && letter(before[start - 1])) --start;
      // A word that may go on in letters beyond ASCII, or no word, is the general path's.
      if (start == hyphen || (start > 0 && static_cast<unsigned char>(before[start - 1]) >= 0x80)) {
        return false;
      }
      std::size_t end = 0;
      while (end < text.size() && letter(text[end])) ++end;
      if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) return false;
      if (EndsInLeader<Units>(before)) return false;  // roman page numbers end in letters
      const bool keep = judge_.Judge({before.data() + start, hyphen - start}, {text.data(), end}) ==
                        HyphenVerdict::kKeep;
      Put({before.data(), keep ? before.size() : hyphen});
      ++joins_;
      ++(keep ? hyphensKept_ : hyphensDropped_);
      return true;
    }
  }

  // Writes the line before, and the one space of a join unless it ends with one.
  void JoinWithSpace() {
    Put(previous_);
    if (!TakesNoSpaceAfter(Units::Load(previous_.data() + previous_.size() - k))) {
      Put(Units::kSpace);
    }
    ++joins_;
  }

  // Two empty lines or more in CR LF at `p`, where a line starts: the first ends the line before
  // them, and the rest are written as they stand, since the rule keeps every break beside an
  // empty line. Returns where they end.
  const char* EmptyLines(const char* p, const char* end) {
    constexpr std::uint64_t kPairs =
        0x0A0D0A0D0A0D0A0Dull;  // "\r\n\r\n\r\n\r\n" read little-endian
    const char* run = p + 4;
    if constexpr (std::endian::native == std::endian::little) {
      while (end - run >= 8 && Word(run) == kPairs) run += 8;
    }
    while (end - run >= 2 && run[0] == '\r' && run[1] == '\n') run += 2;
    EndLine();
    if (gapHeld_) {
      AbsorbEmptyLines(static_cast<std::size_t>(run - p - 2) / 2);
    } else if (lineEnd_ == std::string_view("\r\n", 2)) {  // the run as it stands
      Put(std::string_view(p + 2, static_cast<std::size_t>(run - p - 2)));
    } else {
      for (const char* at = p + 2; at < run; at += 2) Put(lineEnd_);
    }
    return run;
  }

  // The first CR or LF in [p, end), or `end`.
  static const char* FindLineEnd(const char* p, const char* end) {
    if constexpr (k == 1) {
      return FindLineEndByte(p, end);
    } else {
      while (p < end && !IsLineEnd(Units::Load(p))) p += k;
      return p;
    }
  }

  // The last whole line, when it still lies in [begin, end), which its caller may reuse.
  void KeepPrevious(const char* begin, const char* end) {
    const auto at = reinterpret_cast<std::uintptr_t>(previous_.data());
    if (previous_.empty() || at < reinterpret_cast<std::uintptr_t>(begin) ||
        at >= reinterpret_cast<std::uintptr_t>(end)) {
      return;
    }
    previousStore_.assign(previous_);
    previous_ = previousStore_;
  }

  // A line no longer than kHeldLine read where it stands, from its start to its end.
  void WholeLine(std::string_view line) {
    Look(line);
    if (Absorb(line)) {
      opened_ = false;
      return;
    }
    MakePrevious(line.substr(Open(line)));
  }

  void AddText(std::string_view text) {
    lineStarted_ = true;
    line_ += text;
    if (line_.size() <= kHeldLine) return;
    // A long line: its start is decided now, and all but its tail written as it comes.
    if (!opened_) {
      Look(line_);
      line_.erase(0, Open(line_));
    }
    std::size_t keep = kLineTail - kLineTail % k;
    const std::size_t written = line_.size() - keep;
    Put(std::string_view(line_).substr(0, written));
    line_.erase(0, written);
  }

  // Whether the line before ended early: the current line's first word would have fitted in
  // what was left of it with `spare` to spare. The measure is an estimate from characters:
  // full lines of justified text differ by up to a tenth of it (pdftotext of pdflatex, groff and
  // LibreOffice pages: full lines 64-71 letters wide at a measure of 72), and ragged lines set in
  // a proportional face by more, so a word only counts as having fitted with room to spare.
  bool PreviousEndedEarly(std::size_t spare) const {
    return PreviousEndedEarly(spare, shape_.firstWord);
  }
  bool PreviousEndedEarly(std::size_t spare, std::size_t firstWord) const {
    if (document_.measure == 0 || previousShape_.blank) return false;
    return previousShape_.width + kBlankWidth + firstWord + spare <= document_.measure;
  }
  // A tenth of the measure before a line that does not start lowercase; before one that does,
  // a quarter, since most such lines go on a paragraph and only a line that is plainly short
  // (code, a table's row, a bibliography's field, verse) tells otherwise.
  std::size_t RunOnSpare() const { return document_.measure / 10; }
  std::size_t LowercaseSpare() const { return document_.measure / 4; }

  // Whether a lowercase start after a line that ended early stays apart: where the line is short
  // too, and either the line before ends a sentence or one of them reads as code. Code, a
  // table's rows, a bibliography's fields and roff requests are runs of short lines; prose in a
  // narrower block (a note, a definition) is too, but its sentence goes on across them. A short
  // line before a full one that goes on in lowercase is a line the extractor cut where the font
  // or a link changed ("At the" / "bottom of the last crate, wrapped in oilcloth...").
  bool LowercaseStaysApart(std::string_view text) {
    if (!PreviousEndedEarly(LowercaseSpare()) ||
        shape_.width + LowercaseSpare() > document_.measure) {
      return false;
    }
    if (!endingKnown_) {
      reader_.ReadEnding(previous_, before_);
      endingKnown_ = true;
    }
    return EndsUtterance(before_.ending) || LooksLikeCode<Units>(text) ||
           LooksLikeCode<Units>(previous_);
  }

  // Whether the current line opens an item, or a heading on a line of its own (not as wide as the
  // document's full lines).
  bool Opens(Opener opener) const {
    return opener == Opener::kItem ||
           (opener == Opener::kHeading && shape_.width + RunOnSpare() <= document_.measure);
  }

  // A page break an extractor marks with a form feed before a page's first line.
  bool AfterFormFeed(std::string_view line) const {
    return shape_.indent > 0 && Units::Load(line.data()) == '\f';
  }

  // Whether the current line is a page number or a running head. Only short lines are looked at.
  bool IsFurniture(std::string_view line) const {
    if (line.size() > 256 * k) return false;
    // Only a line that may be one is decoded: a page number is a few digits or roman letters,
    // perhaps between dashes; a running head starts as one of the document's heads does.
    const unsigned first = Units::Load(line.data() + shape_.indentBytes);
    // Digits, roman letters, dashes (in UTF-8 an en dash is bytes over 0x7F).
    const auto inNumber = [](unsigned unit) {
      return unit >= 0x80 || unit == '-' || IsNumeralUnit(unit);
    };
    const unsigned second = line.size() >= shape_.indentBytes + 2 * k
                                ? Units::Load(line.data() + shape_.indentBytes + k)
                                : 0;
    if (!MayStartRunningHead(document_, first, second)) {
      // A page number's first word is its number, or a dash. Blanks aside, it is at most 15 bytes
      // (nine roman letters between two en dashes); a line padded with blanks after it, as -layout
      // pads it, is still one. A running head may follow its page number, two blanks or a tab
      // after it ("xii          Preface"), where it starts as the document's heads do.
      std::size_t at = shape_.indentBytes, printed = 0;
      for (; at < line.size(); at += k) {
        const unsigned unit = Units::Load(line.data() + at);
        if (IsLeadingBlank(unit)) break;
        if (!inNumber(unit)) return false;
        ++printed;
      }
      const std::size_t wordEnd = at;
      bool tab = false;
      while (at < line.size() && IsLeadingBlank(Units::Load(line.data() + at))) {
        tab = tab || Units::Load(line.data() + at) == '\t';
        at += k;
      }
      const bool headAfter =
          at < line.size() && (tab || at - wordEnd >= 2 * k) &&
          MayStartRunningHead(document_, Units::Load(line.data() + at),
                              at + k < line.size() ? Units::Load(line.data() + at + k) : 0);
      if (!headAfter) {
        for (; at < line.size(); at += k) {
          if (!IsLeadingBlank(Units::Load(line.data() + at)) && ++printed > 16) return false;
        }
        if (printed > 16) return false;
      }
    }
    const LineHead head = HeadOf<Units>(line, shape_.indentBytes);
    if (!head.complete) return false;
    const std::span<const char32_t> text(head.text.data(), head.size);
    return IsPageNumber(text) || (!document_.runningHeads.empty() &&
                                  document_.runningHeads.contains(RunningHeadKey(text)));
  }

  // Whether `line`, which starts with a lowercase letter after its indentation, opens an item
  // with a lowercase label ("b)", "iv.") in a document that labels items so.
  bool OpensLowercaseItem(std::string_view text) const {
    return (document_.lowercaseItems[kLabelParen] || document_.lowercaseItems[kLabelDot]) &&
           OpensLabelledItem(text);
  }
  [[gnu::noinline]] bool OpensLabelledItem(std::string_view text) const {
    const LineHead head = HeadOf<Units>(text.substr(0, 16 * k), 0);
    return join::OpensLowercaseItem(head, document_);
  }

  // The current line's shape, and whether it is a page number or a running head.
  void Look(std::string_view line) {
    shape_ = ShapeOf<Units>(line);
    furniture_ = !shape_.blank && IsFurniture(line);
  }

  // An empty line, a blank one or page furniture may lie inside a paragraph, at a column's or a
  // page's end: such lines after a line of text are held (a gap) until the next line of text
  // tells whether the paragraph goes on across them.
  bool GapCanStart() const {
    return havePrevious_ && !previous_.empty() && !previousShape_.blank && !previousFurniture_;
  }

  void StartGap() {
    if (gapHeld_) return;
    gapHeld_ = true;
    gapFurniture_ = false;
    gapText_.clear();
    gapLines_ = gapTextLines_ = 0;
  }

  void AddGapLine(std::string_view line) {
    if (gapLines_ > 0) gapText_ += lineEnd_;
    gapText_ += line;
    ++gapLines_;
  }

  void AbsorbEmptyLines(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) AddGapLine({});
  }

  // Takes the current line (Look'ed) into a gap, or starts one with it; false for a line of
  // text, or where the gap has grown past what a page break holds.
  bool Absorb(std::string_view line) {
    if (!shape_.blank && !furniture_) return false;
    if (!gapHeld_ && !GapCanStart()) return false;
    if (gapTextLines_ >= kGapLines || gapText_.size() + line.size() > kGapBytes) {
      if (gapHeld_) FlushGap();
      return false;
    }
    StartGap();
    ++gapTextLines_;
    if (furniture_) {
      gapFurniture_ = true;
      if (dropFurniture_) return true;
    }
    AddGapLine(line);
    return true;
  }

  // Joins the line of text `text` (the current line after its indentation) onto the line before
  // a gap where the paragraph goes on across it: the line before cannot end a paragraph (it ends
  // with a hyphen, or is full and ends no sentence) and `text` starts with a lowercase letter.
  // A gap that holds page furniture is joined across only when the furniture is dropped.
  bool JoinAcrossGap(std::string_view text) {
    if (text.empty() || (gapFurniture_ && !dropFurniture_)) return false;
    if (!endingKnown_) {
      reader_.ReadEnding(previous_, before_);
      endingKnown_ = true;
    }
    const LineEnding& ending = before_.ending;
    const LineOpening opening = reader_.Opening(text, ending);
    if (!opening.lowercase || OpensLowercaseItem(text)) return false;
    Break decision = Break::kKeep;
    if (ending.softHyphen) {
      decision = Break::kDropHyphen;
    } else if (ending.letterHyphen && !opening.firstWord.empty()) {
      decision = DecideBreak(ending, opening, judge_);
    } else if (document_.measure != 0 && !EndsUtterance(ending) &&
               !PreviousEndedEarly(RunOnSpare())) {
      decision = Break::kSpace;
    }
    if (decision == Break::kKeep) return false;
    std::string_view previous = previous_;
    if (decision == Break::kDropHyphen) previous.remove_suffix(before_.hyphenLength);
    Put(previous);
    if (decision == Break::kSpace && !before_.endsWithoutSpace) Put(Units::kSpace);
    ++joins_;
    if (decision == Break::kDropHyphen) ++hyphensDropped_;
    if (decision == Break::kNothing && ending.letterHyphen) ++hyphensKept_;
    gapHeld_ = havePrevious_ = false;
    return true;
  }

  // Writes the line before a gap and the gap's lines as they stand; the break after the last
  // of them is the next line's to write.
  void FlushGap() {
    gapHeld_ = false;
    Put(previous_);
    if (gapLines_ > 0) {
      Put(lineEnd_);
      Put(gapText_);
    }
    AfterEmptyLine();
  }

  // The line before the next break is an empty one: the rule keeps every break beside it.
  void AfterEmptyLine() {
    previous_ = {};
    previousShape_ = {};
    previousFurniture_ = false;
    before_ = {};
    endingKnown_ = true;
    havePrevious_ = true;
  }

  // The most a gap holds: a page break's empty lines, a running head and a page number, the
  // blank lines an extractor adds between them.
  static constexpr std::size_t kGapLines = 8, kGapBytes = 4096;

  // Decides the break before `line`, the current line or its start, and writes the line before.
  // Returns the bytes of indentation to drop from the start of `line`: those of a line joined
  // onto the one before, where the join puts its one space.
  std::size_t Open(std::string_view line) {
    opened_ = true;
    const std::string_view text = line.substr(shape_.indentBytes);
    if (gapHeld_) {
      if (JoinAcrossGap(text)) return shape_.indentBytes;
      FlushGap();
    }
    if (!havePrevious_) return 0;
    havePrevious_ = false;
    if (!previous_.empty() && !previousShape_.blank && !text.empty() && !furniture_ &&
        !previousFurniture_) {
      if (GoesOnRunningText(text)) {
        JoinWithSpace();
        return shape_.indentBytes;
      }
    }
    if (!endingKnown_) {
      reader_.ReadEnding(previous_, before_);
      endingKnown_ = true;
    }
    LineEnding& ending = before_.ending;
    ending.empty = ending.empty || previousShape_.blank;
    ending.furniture = previousFurniture_;
    LineOpening opening = reader_.Opening(shape_.blank ? std::string_view() : text, ending);
    opening.furniture = furniture_;
    if (!opening.empty && !ending.empty) {
      if (opening.lowercase) {
        ending.endedEarly = LowercaseStaysApart(text);
        opening.opensItem = OpensLowercaseItem(text);
      } else {
        ending.endedEarly = PreviousEndedEarly(RunOnSpare());
        ending.full = document_.measure != 0 && !ending.endedEarly;
        // Only after a full line does it matter whether a line opens an item or a paragraph. A
        // line after a page break counts as indented: a page's first line may be a running
        // head that the document repeats too seldom to be known for one.
        if (ending.full) {
          opening.opensItem = Opens(LineReader<Units>::OpensItem(text));
          opening.indented = AfterFormFeed(line) || (shape_.indent > document_.margin &&
                                                     shape_.indent > previousShape_.indent);
          opening.unmarked = document_.paragraphsMarked && shape_.indent <= previousShape_.indent;
        }
      }
    }
    const Break decision = DecideBreak(ending, opening, judge_);
    std::string_view previous = previous_;
    if (decision == Break::kDropHyphen) previous.remove_suffix(before_.hyphenLength);
    Put(previous);
    if (decision != Break::kKeep) ++joins_;
    if (decision == Break::kDropHyphen) ++hyphensDropped_;
    if (decision == Break::kNothing && (ending.letterHyphen || ending.softHyphen)) ++hyphensKept_;
    switch (decision) {
      case Break::kKeep:
        Put(lineEnd_);
        return 0;
      case Break::kSpace:
        if (!before_.endsWithoutSpace) Put(Units::kSpace);
        break;
      case Break::kNothing:
      case Break::kDropHyphen:
        break;
    }
    return shape_.indentBytes;
  }

  void EndLine() {
    if (line_.empty() && !opened_ && (gapHeld_ || GapCanStart())) {
      StartGap();
      AbsorbEmptyLines(1);
      lineStarted_ = false;
      return;
    }
    if (line_.empty() && !opened_) {
      // The rule keeps every break beside an empty line: no need to look at either line.
      if (havePrevious_) {
        Put(previous_);
        Put(lineEnd_);
      }
      AfterEmptyLine();
      lineStarted_ = false;
      return;
    }
    if (!opened_) {
      Look(line_);
      if (Absorb(line_)) {
        line_.clear();
        lineStarted_ = false;
        return;
      }
      line_.erase(0, Open(line_));
    }
    previousStore_.swap(line_);
    line_.clear();
    MakePrevious(previousStore_);
  }

  // `line`, just ended, becomes the line before the next break.
  void MakePrevious(std::string_view line) {
    previous_ = line;
    previousShape_ = shape_;
    previousFurniture_ = furniture_;
    endingKnown_ = false;  // read from it when the next line needs it
    havePrevious_ = true;
    opened_ = false;
    lineStarted_ = false;
  }

  OutputBuffer& out_;
  // Lines of the current buffer read ahead by RunOfText where they were not scanned with it:
  // scanned_[scannedNext_] on, up to scannedCount_. Read one at a time, a line cost the scanner
  // 190 instructions, 150 in batches of 16 (the constants it compares with are set up once a
  // batch).
  static constexpr std::size_t kScannedAhead = 16;
  const LineScanner scanLines_ = SelectedLineScanner();
  ScannedLine scanned_[kScannedAhead];
  std::size_t scannedNext_ = 0, scannedCount_ = 0;
  std::span<const ScannedLine> ahead_;  // read ahead with the buffer being fed: Feed
  std::size_t aheadNext_ = 0;
  const DocumentShape& document_;
  SplitWordJudge& judge_;
  const std::string_view lineEnd_;  // what a kept line end is written as
  std::uint64_t joins_ = 0, hyphensDropped_ = 0, hyphensKept_ = 0;
  LineShape shape_, previousShape_;  // of the current line and of the one before
  bool furniture_ = false, previousFurniture_ = false;
  std::string line_;           // the current line's held bytes
  std::string_view previous_;  // the last whole line, where it stands or in previousStore_
  std::string previousStore_;
  bool lineStarted_ = false;
  bool opened_ = false;  // the break before the current line is decided and written
  bool havePrevious_ = false;
  LineBefore before_;
  bool endingKnown_ = false;  // before_ is read from previous_
  LineReader<Units> reader_;
  bool afterCr_ = false;
  WholeUnits<Units> units_;
  // The lines between the line before (previous_) and the next line of text while it is not
  // known whether a paragraph goes on across them: empty lines, blank ones, page furniture.
  const bool dropFurniture_;
  bool gapHeld_ = false;
  bool gapFurniture_ = false;     // it holds page furniture
  std::string gapText_;           // its lines as written, line ends between them, furniture dropped
  std::size_t gapLines_ = 0;      // lines in gapText_
  std::size_t gapTextLines_ = 0;  // lines of text (blank or furniture) in the gap
};

}  // namespace parafold::join
