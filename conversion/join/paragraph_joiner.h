#pragma once

// The second pass of the paragraph mode: the text written out line by line, each break decided by
// the paragraph rule from the lines on either side of it and what the first pass learnt.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/join/byte_scan.h"
#include "conversion/join/code_points.h"
#include "conversion/join/joiner.h"
#include "conversion/join/line_reading.h"
#include "conversion/join/paragraph_pass.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"
#include "conversion/join/units.h"

namespace parafold::join {

template <class Units>
class ParagraphJoiner {
 public:
  ParagraphJoiner(OutputBuffer& out, std::size_t fullLength, SplitWordJudge& judge,
                  bool lineFeeds = false)
      : out_(out), fullLength_(fullLength), judge_(judge), lineEnd_(LineEndOf<Units>(lineFeeds)) {}

  void Feed(const char* p, std::size_t count) {
    units_.Feed(p, count, [this](const char* begin, const char* end) { FeedUnits(begin, end); });
  }

  void Finish() {
    if (lineStarted_) EndLine();  // the last line, when no line end follows it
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
    while (p < end) {
      if constexpr (k == 1) {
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
    if (lineEnd_ == std::string_view("\r\n", 2)) {  // the run as it stands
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
    Open(line);
    MakePrevious(line);
  }

  void AddText(std::string_view text) {
    lineStarted_ = true;
    line_ += text;
    if (line_.size() <= kHeldLine) return;
    // A long line: its start is decided now, and all but its tail written as it comes.
    if (!opened_) Open(line_);
    std::size_t keep = kLineTail - kLineTail % k;
    const std::size_t written = line_.size() - keep;
    chars_ += CountCodePoints<Units>(std::string_view(line_).substr(0, written));
    Put(std::string_view(line_).substr(0, written));
    line_.erase(0, written);
  }

  // Decides the break before `line`, the current line or its start, and writes the line before.
  void Open(std::string_view line) {
    opened_ = true;
    if (!havePrevious_) return;
    havePrevious_ = false;
    if (!previous_.empty() && line.size() >= k) {
      // Most lines of running text start with 'a'..'z', after a line that does not end with a
      // hyphen of any kind: the rule joins them with a space, whatever else it would ask of the
      // line before.
      const unsigned last = Units::Load(previous_.data() + previous_.size() - k);
      if (StartsContinuation(Units::Load(line.data())) && !MayEndInHyphen<Units>(last)) {
        Put(previous_);
        if (!TakesNoSpaceAfter(last)) Put(Units::kSpace);
        ++joins_;
        return;
      }
    }
    if (!endingKnown_) {
      reader_.ReadEnding(previous_, before_);
      endingKnown_ = true;
    }
    LineEnding& ending = before_.ending;
    LineOpening opening = reader_.Opening(line, ending);
    if (!opening.empty && !opening.lowercase && !ending.empty) {
      // Only a line that does not start lowercase needs to know whether the one before is full,
      // and only after a full one whether it opens an item.
      const std::size_t chars = previousWrittenChars_ + CountCodePoints<Units>(previous_);
      ending.full = chars - std::min(chars, before_.blanks) >= fullLength_;
      if (ending.full) opening.opensItem = LineReader<Units>::OpensItem(line);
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
        break;
      case Break::kSpace:
        if (!before_.endsWithoutSpace) Put(Units::kSpace);
        break;
      case Break::kNothing:
      case Break::kDropHyphen:
        break;
    }
  }

  void EndLine() {
    if (line_.empty() && !opened_) {
      // The rule keeps every break beside an empty line: no need to look at either line.
      if (havePrevious_) {
        Put(previous_);
        Put(lineEnd_);
      }
      previous_ = {};
      before_ = {};
      endingKnown_ = true;
      havePrevious_ = true;
      lineStarted_ = false;
      chars_ = 0;
      return;
    }
    if (!opened_) Open(line_);
    previousStore_.swap(line_);
    line_.clear();
    MakePrevious(previousStore_);
  }

  // `line`, just ended, becomes the line before the next break.
  void MakePrevious(std::string_view line) {
    previous_ = line;
    endingKnown_ = false;  // read from it when the next line needs it
    previousWrittenChars_ = chars_;
    havePrevious_ = true;
    opened_ = false;
    lineStarted_ = false;
    chars_ = 0;
  }

  OutputBuffer& out_;
  const std::size_t fullLength_;
  SplitWordJudge& judge_;
  const std::string_view lineEnd_;  // what a kept line end is written as
  std::uint64_t joins_ = 0, hyphensDropped_ = 0, hyphensKept_ = 0;
  std::string line_;           // the current line's held bytes
  std::string_view previous_;  // the last whole line, where it stands or in previousStore_
  std::string previousStore_;
  std::size_t chars_ = 0;  // code points of the current line written before its end
  std::size_t previousWrittenChars_ = 0;
  bool lineStarted_ = false;
  bool opened_ = false;  // the break before the current line is decided and written
  bool havePrevious_ = false;
  LineBefore before_;
  bool endingKnown_ = false;  // before_ is read from previous_
  LineReader<Units> reader_;
  bool afterCr_ = false;
  WholeUnits<Units> units_;
};

}  // namespace parafold::join
