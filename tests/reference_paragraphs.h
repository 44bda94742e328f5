#pragma once

// The paragraph mode written as plainly as possible, to hold the streaming pass against: the
// whole text is cut into lines, the document is learnt with exact sets, and each break is
// decided by the mode's rule (DecideBreak) from lines decoded whole. No dictionary is used.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "conversion/join/paragraph_rule.h"
#include "conversion/join/rule.h"
#include "conversion/join/text_start.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::test {

struct PlainCodePoint {
  char32_t value;
  bool known;
  std::size_t offset, length;  // in bytes, within the line
};

class PlainParagraphs {
 public:
  // `text` without its byte order mark; `utf16` with its byte order.
  PlainParagraphs(std::string text, bool utf16, bool bigEndian)
      : text_(std::move(text)), utf16_(utf16), bigEndian_(bigEndian) {}

  std::string Join() {
    SplitLines();
    Learn();
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      if (i + 1 == lines_.size()) {
        out += line + LineEnd();
        break;
      }
      const join::Break decision = Decide(line, lines_[i + 1]);
      std::string written = line;
      if (decision == join::Break::kDropHyphen) written.resize(line.size() - hyphenLength_);
      out += written;
      if (decision == join::Break::kKeep) out += LineEnd();
      if (decision == join::Break::kSpace && !line.empty() &&
          !join::TakesNoSpaceAfter(Unit(line, line.size() - unit()))) {
        out += utf16_ ? (bigEndian_ ? std::string("\0 ", 2) : std::string(" \0", 2)) : " ";
      }
    }
    if (utf16_ && text_.size() % 2 == 1) out += text_.back();  // an odd last byte
    return out;
  }

 private:
  std::size_t unit() const { return utf16_ ? 2 : 1; }
  unsigned Unit(const std::string& s, std::size_t at) const {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (!utf16_) return byte(at);
    return bigEndian_ ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at);
  }
  std::string LineEnd() const {
    if (!utf16_) return "\r\n";
    return bigEndian_ ? std::string("\0\r\0\n", 4) : std::string("\r\0\n\0", 4);
  }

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

  static std::u32string Key(std::u32string word) {
    for (char32_t& c : word) {
      if (c - U'A' < 26u) c += 'a' - 'A';
      if (c == 0x2010) c = '-';
    }
    return word;
  }

  void Learn() {
    std::array<std::size_t, 512> counts{};
    for (const std::string& line : lines_) {
      const std::size_t length = Length(line) - TrailingBlanks(line);
      if (length > 0) ++counts[std::min(length, counts.size() - 1)];
      // Words: letters, and hyphens between letters.
      std::u32string word, compound;
      bool hyphenAfterWord = false;
      const auto end = [&] {
        if (!word.empty()) whole_.insert(Key(word));
        compound.erase(compound.find_last_not_of(U"-\u2010") + 1);  // up to its last letter
        if (compound.find_first_of(U"-\u2010") != std::u32string::npos) {
          hyphenated_.insert(Key(compound));
        }
        word.clear();
        compound.clear();
        hyphenAfterWord = false;
      };
      for (const PlainCodePoint& c : Decode(line)) {
        if (c.known && IsLetter(c.value)) {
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
    std::size_t total = 0, best = 0, bestCount = 0;
    for (const std::size_t count : counts) total += count;
    for (std::size_t measure = 30; measure < counts.size(); ++measure) {
      std::size_t count = 0;
      for (std::size_t length = measure * 4 / 5; length <= measure; ++length)
        count += counts[length];
      if (count > bestCount) best = measure, bestCount = count;
    }
    full_ = best == 0 || bestCount < 3 || bestCount * 4 < total ? ~std::size_t{0} : best * 4 / 5;
  }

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

   private:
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

  join::Break Decide(const std::string& before, const std::string& after) {
    hyphenLength_ = 0;
    join::LineEnding ending;
    std::string lastWord, firstWord;
    if (!before.empty()) {
      ending.empty = false;
      const std::vector<PlainCodePoint> points = Decode(before);
      std::size_t n = points.size();
      while (n > 0 && points[n - 1].known && join::IsBlank(points[n - 1].value)) --n;
      if (n > 0) {
        ending.last = points[n - 1].known ? points[n - 1].value : 0;
        std::size_t w = n;
        while (w > 0 && points[w - 1].known && join::IsClosingMark(points[w - 1].value)) --w;
        ending.lastWithin = w > 0 && points[w - 1].known ? points[w - 1].value : 0;
      }
      ending.full = Length(before) - TrailingBlanks(before) >= full_;
      const PlainCodePoint& last = points.back();
      if (last.known && last.value == join::kSoftHyphen) {
        ending.softHyphen = true;
        hyphenLength_ = last.length;
      } else if (last.known && join::IsHyphen(last.value)) {
        std::size_t start = points.size() - 1;
        while (start > 0 && points[start - 1].known && IsLetter(points[start - 1].value)) --start;
        if (start + 1 < points.size()) {
          ending.letterHyphen = true;
          hyphenLength_ = last.length;
          lastWord = before.substr(points[start].offset, last.offset - points[start].offset);
        }
      }
    }
    join::LineOpening opening;
    if (!after.empty()) {
      opening.empty = false;
      const std::vector<PlainCodePoint> points = Decode(after);
      opening.first = points[0].known ? points[0].value : 0;
      opening.lowercase = points[0].known ? IsLowercaseLetter(points[0].value)
                                          : join::StartsContinuation(Unit(after, 0));
      std::size_t end = 0;
      while (end < points.size() && points[end].known && IsLetter(points[end].value)) ++end;
      firstWord = after.substr(0, end < points.size() ? points[end].offset : after.size());
      std::vector<char32_t> head;
      for (std::size_t i = 0; i < points.size() && i < 16; ++i) {
        head.push_back(points[i].known ? points[i].value : 0);
      }
      opening.opensItem = join::OpensItemOrHeading(head);
    }
    if (utf16_) {
      lastWord = Utf8(Decode16(lastWord));
      firstWord = Utf8(Decode16(firstWord));
    }
    ending.lastWord = lastWord;
    opening.firstWord = firstWord;
    SetJudge judge(*this);
    return join::DecideBreak(ending, opening, judge);
  }

  std::u32string Decode16(const std::string& bytes) const {
    std::u32string out;
    for (const PlainCodePoint& c : Decode(bytes)) out += c.known ? c.value : 0xFFFD;
    return out;
  }

  std::string text_;
  bool utf16_, bigEndian_;
  std::vector<std::string> lines_;
  std::set<std::u32string> whole_, hyphenated_;
  std::size_t full_ = 0;
  std::size_t hyphenLength_ = 0;
};

// The whole file: a byte order mark is kept in front; after a UTF-16 one the text is read in
// 16-bit units.
inline std::string RestoreParagraphsPlainly(const std::string& file) {
  const join::TextStart start =
      join::TextStartOf(std::string_view(file).substr(0, join::kTextStartBytes),
                        file.size() <= join::kTextStartBytes);
  return file.substr(0, start.markSize) +
         PlainParagraphs(file.substr(start.markSize), start.encoding != join::Encoding::kBytes,
                         start.encoding == join::Encoding::kUtf16Be)
             .Join();
}

}  // namespace parafold::test
