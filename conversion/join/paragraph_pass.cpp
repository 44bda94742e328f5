#include "conversion/join/paragraph_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "conversion/join/document_words.h"
#include "conversion/join/io_thread.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/split_words.h"
#include "conversion/text/language_guess.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parafold::join {

namespace {

// One code point of the text. `known` is false for bytes that are not UTF-8 in 8-bit text (its
// code page is unknown: only ASCII is read there) and for ill-formed UTF-16.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;  // bytes
  bool known = false;
};

// A sequence cut off by the end of what is at hand has length 0.
CodePoint FromDecoded(const DecodedCodePoint& decoded, std::size_t unit) {
  if (decoded.valid()) return {decoded.codePoint, decoded.length, true};
  if (decoded.status == DecodeStatus::kIncomplete) return {0, 0, false};
  return {0, std::max(decoded.length, unit), false};
}

// How far to step over `c` in a span of `available` bytes: a cut sequence takes the rest.
std::size_t Step(const CodePoint& c, std::size_t available) {
  return c.length == 0 ? available : std::min(c.length, available);
}

// How the text's code points are read, in either direction.
template <class Units>
struct Codec;

template <>
struct Codec<ByteUnits> {
  static CodePoint First(std::string_view bytes) { return FromDecoded(DecodeFirstUtf8(bytes), 1); }
  static CodePoint Last(std::string_view bytes) { return FromDecoded(DecodeLastUtf8(bytes), 1); }
  static void AppendUtf8(std::string& to, std::string_view bytes) { to += bytes; }
};

template <bool kBigEndian>
struct Codec<Utf16Units<kBigEndian>> {
  static constexpr ByteOrder kOrder = kBigEndian ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
  static CodePoint First(std::string_view bytes) {
    return FromDecoded(DecodeFirstUtf16(bytes, kOrder), 2);
  }
  static CodePoint Last(std::string_view bytes) {
    return FromDecoded(DecodeLastUtf16(bytes, kOrder), 2);
  }
  static void AppendUtf8(std::string& to, std::string_view bytes) {
    while (!bytes.empty()) {
      const CodePoint c = First(bytes);
      parafold::AppendUtf8(to, c.known ? c.value : kReplacementCharacter);
      bytes.remove_prefix(Step(c, bytes.size()));
    }
  }
};

// A line's length: its code points, counted as the lead bytes of UTF-8 and the units of UTF-16
// that are not low surrogates, so that ill-formed text is counted alike wherever it is cut.
// Single bytes are looked at eight at a time: a continuation byte has its high bit set and the
// next one clear.
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

inline std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of each byte of `word` that equals `byte`.
inline std::uint64_t Equal(std::uint64_t word, std::uint64_t byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// The first CR or LF byte in [p, end), or `end`. Most lines are short, too short for memchr's
// setup to pay: 16 bytes at a time in SSE2, 8 without.
inline const char* FindLineEndByte(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found));
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      const std::uint64_t word = Word(p);
      const std::uint64_t found = Equal(word, kCr) | Equal(word, kLf);
      if (found != 0) return p + std::countr_zero(found) / 8;
    }
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

template <class Units>
std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  if constexpr (Units::kSize == 1) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
      const std::uint64_t word = Word(p);
      const std::uint64_t continuations = (word & ~(word << 1) & kHighs) >> 7;
      count += 8 - static_cast<std::size_t>(continuations * kOnes >> 56);  // summed in the top byte
    }
    for (; p < end; ++p) count += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  } else {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      count += (Units::Load(text.data() + i) & 0xFC00) != 0xDC00;
    }
  }
  return count;
}

bool IsLetterOf(const CodePoint& c) { return c.known && IsLetter(c.value); }

// ---------------------------------------------------------------------------------------------
// Learning the document.

// Line lengths in code points, trailing blanks left out; longer lines count as the longest.
class LineLengths {
 public:
  void Add(std::size_t length) {
    if (length > 0) ++counts_[std::min(length, counts_.size() - 1)];
  }

  // The length from which a line counts as full. A document's full lines are the densest band
  // of lengths from 80% of a measure to the measure (justified lines differ by a few characters,
  // ragged ones by the next word at most): the smallest measure whose band holds the most lines.
  // Where no such band holds a quarter of the lines, or the measure is under 30 characters (a
  // list, verse, a table), no line is full.
  std::size_t FullLength() const {
    std::size_t total = 0;
    for (const std::size_t count : counts_) total += count;
    std::size_t best = 0, bestCount = 0;
    for (std::size_t measure = kShortest; measure < counts_.size(); ++measure) {
      std::size_t count = 0;
      for (std::size_t length = measure * 4 / 5; length <= measure; ++length) {
        count += counts_[length];
      }
      if (count > bestCount) {
        best = measure;
        bestCount = count;
      }
    }
    if (best == 0 || bestCount < 3 || bestCount * 4 < total) return kNeverFull;
    return best * 4 / 5;
  }

  static constexpr std::size_t kNeverFull = ~std::size_t{0};

 private:
  static constexpr std::size_t kShortest = 30;
  std::array<std::size_t, 512> counts_{};
};

// Words as the document shows them, cut at anything but letters and hyphens inside a word.
class WordCollector {
 public:
  explicit WordCollector(DocumentWords& words) : words_(words) {}

  void Add(const CodePoint& c) {
    if (IsLetterOf(c)) {
      Letter(c.value);
    } else if (c.known && IsHyphen(c.value)) {
      Hyphen();
    } else {
      End();
    }
  }

  // A run of ASCII that holds no line end: words of 'a'..'z' and 'A'..'Z' are hashed here, in
  // the loop; anything else takes the steps below.
  void AsciiRun(const char* p, const char* end) {
    WordHash word = word_;
    bool inWord = inWord_;
    for (; p < end; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      const bool letter = static_cast<unsigned>((byte | 0x20) - 'a') < 26u;
      if (letter && !inCompound_) {
        word.AddAsciiLetter(byte);
        inWord = true;
        continue;
      }
      word_ = word;
      inWord_ = inWord;
      if (letter) {
        Letter(byte);
      } else if (byte == '-') {
        Hyphen();
      } else {
        End();
      }
      word = word_;
      inWord = inWord_;
    }
    word_ = word;
    inWord_ = inWord;
  }

  void Letter(char32_t c) {
    word_.Add(c);
    inWord_ = true;
    if (inCompound_) {  // only words with a hyphen inside are hashed twice
      compound_.Add(c);
      compoundEnd_ = compound_.value();
      hasHyphen_ = true;
    }
  }

  void Hyphen() {
    if (!inWord_) return End();
    if (!inCompound_) {
      compound_ = word_;
      inCompound_ = true;
    }
    compound_.Add('-');
    words_.whole.Add(word_.value());
    word_ = {};
    inWord_ = false;
  }

  void End() {
    if (inWord_) words_.whole.Add(word_.value());
    if (hasHyphen_) words_.hyphenated.Add(compoundEnd_);
    word_ = {};
    inWord_ = inCompound_ = hasHyphen_ = false;
  }

 private:
  DocumentWords& words_;
  WordHash word_, compound_;
  std::uint64_t compoundEnd_ = 0;  // the compound's hash up to its last letter
  bool inWord_ = false, inCompound_ = false, hasHyphen_ = false;
};

// Reads a text's code points across buffers, keeping a sequence cut by a buffer's end for the
// next one.
template <class Units>
class Learner {
 public:
  explicit Learner(DocumentWords& words) : collector_(words) {}

  // The language the text's first kSampled code points are in, or empty.
  std::string Language() const { return language_.Guess(); }

  void Feed(std::string_view bytes) {
    if (carried_ > 0) {
      // The cut sequence with the bytes after it; no sequence is longer than 4 bytes.
      const std::size_t taken = std::min<std::size_t>(bytes.size(), 4);
      std::memcpy(carry_ + carried_, bytes.data(), taken);
      const std::size_t size = carried_ + taken;
      const std::size_t used = Take({carry_, size}, false);
      if (used < carried_) {  // still cut, so all of `bytes` was taken in
        std::memmove(carry_, carry_ + used, size - used);
        carried_ = size - used;
        return;
      }
      bytes.remove_prefix(used - carried_);
      carried_ = 0;
    }
    const std::size_t used = Take(bytes, false);
    carried_ = bytes.size() - used;
    std::memcpy(carry_, bytes.data() + used, carried_);
  }

  void Finish() {
    std::string_view rest(carry_, carried_);
    while (rest.size() >= Units::kSize) rest.remove_prefix(Take(rest, true));
    EndLine();
  }

  const LineLengths& lengths() const { return lengths_; }

 private:
  // Takes the whole code points at the start of `bytes`; returns the bytes used. At the text's
  // end (`last`) a cut sequence is taken as ill-formed.
  std::size_t Take(std::string_view bytes, bool last) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
      if constexpr (Units::kSize == 1) {
        if (sampled_ >= kSampled) {  // the language is guessed: whole runs at a time
          const char* runEnd = p;
          for (; end - runEnd >= 8; runEnd += 8) {
            const std::uint64_t word = Word(runEnd);
            if (((word & kHighs) | Equal(word, kCr) | Equal(word, kLf)) != 0) break;
          }
          while (runEnd < end) {
            const auto byte = static_cast<unsigned char>(*runEnd);
            if (byte >= 0x80 || byte == kCr || byte == kLf) break;
            ++runEnd;
          }
          if (runEnd > p) {
            SeeAsciiRun(p, runEnd);
            p = runEnd;
            continue;
          }
        }
        // A line end, or ASCII while the language is still being sampled.
        while (p < end && static_cast<unsigned char>(*p) < 0x80) {
          SeeAscii(static_cast<unsigned char>(*p++));
          if (sampled_ >= kSampled) break;
        }
        if (p == end) break;
        if (static_cast<unsigned char>(*p) < 0x80) continue;
      }
      const auto available = static_cast<std::size_t>(end - p);
      if (available < Units::kSize) break;
      CodePoint c = Codec<Units>::First({p, available});
      if (c.length == 0) {
        if (!last) break;
        c = {0, Units::kSize, false};
      }
      const std::size_t step = Step(c, available);
      See(c, CountCodePoints<Units>({p, step}));
      p += step;
    }
    return static_cast<std::size_t>(p - begin);
  }

  // ASCII without a line end.
  void SeeAsciiRun(const char* p, const char* end) {
    afterCr_ = false;
    const auto size = static_cast<std::size_t>(end - p);
    length_ += size;
    const char* text = end;
    while (text > p && IsBlank(static_cast<unsigned char>(text[-1]))) --text;
    blanks_ = text == p ? blanks_ + size : static_cast<std::size_t>(end - text);
    collector_.AsciiRun(p, end);
  }

  // ASCII, most of most texts, without decoding.
  void SeeAscii(unsigned byte) {
    if (byte == kCr || byte == kLf) return See({byte, 1, true}, 1);
    afterCr_ = false;
    if (sampled_ < kSampled) {
      ++sampled_;
      language_.Add(byte);
    }
    ++length_;
    blanks_ = IsBlank(byte) ? blanks_ + 1 : 0;
    if ((byte | 0x20) - 'a' < 26u) {
      collector_.Letter(byte);
    } else if (byte == '-') {
      collector_.Hyphen();
    } else {
      collector_.End();
    }
  }

  // `counted`: what `c` adds to its line's length.
  void See(const CodePoint& c, std::size_t counted) {
    if (c.known && (c.value == kCr || c.value == kLf)) {
      const bool pairLf = afterCr_ && c.value == kLf;
      afterCr_ = c.value == kCr;
      if (!pairLf) EndLine();
      return;
    }
    afterCr_ = false;
    if (sampled_ < kSampled) {
      ++sampled_;
      language_.Add(c.known ? c.value : 0xFFFD);
    }
    length_ += counted;
    blanks_ = c.known && IsBlank(c.value) ? blanks_ + 1 : 0;
    collector_.Add(c);
  }

  void EndLine() {
    lengths_.Add(length_ - blanks_);
    length_ = blanks_ = 0;
    collector_.End();
  }

  // Code points the language is guessed from: its commonest short words show in a few hundred.
  static constexpr std::size_t kSampled = 16 * 1024;
  WordCollector collector_;
  LanguageGuesser language_;
  std::size_t sampled_ = 0;
  LineLengths lengths_;
  std::size_t length_ = 0, blanks_ = 0;
  bool afterCr_ = false;
  char carry_[8] = {};
  std::size_t carried_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Joining.

template <class Units>
class ParagraphJoiner {
 public:
  ParagraphJoiner(OutputBuffer& out, std::size_t fullLength, SplitWordJudge& judge, bool lineFeeds)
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
      // hyphen of any kind (the last unit of '-', U+2010 and U+00AD in UTF-8 and UTF-16): the
      // rule joins them with a space, whatever else it would ask of the line before.
      const unsigned last = Units::Load(previous_.data() + previous_.size() - k);
      if (StartsContinuation(Units::Load(line.data())) && last != '-' && last != 0x90 &&
          last != 0x2010 && last != 0xAD) {
        Put(previous_);
        if (!TakesNoSpaceAfter(last)) Put(Units::kSpace);
        return;
      }
    }
    if (!endingKnown_) SetEnding(previous_);
    LineOpening opening = Opening(line, previousEnding_);
    if (!opening.empty && !opening.lowercase && !previousEnding_.empty) {
      // Only a line that does not start lowercase needs to know whether the one before is full,
      // and only after a full one whether it opens an item.
      const std::size_t chars = previousWrittenChars_ + CountCodePoints<Units>(previous_);
      previousEnding_.full = chars - std::min(chars, previousBlanks_) >= fullLength_;
      if (previousEnding_.full) opening.opensItem = OpensItem(line);
    }
    const Break decision = DecideBreak(previousEnding_, opening, judge_);
    std::string_view previous = previous_;
    if (decision == Break::kDropHyphen) previous.remove_suffix(previousHyphenLength_);
    Put(previous);
    switch (decision) {
      case Break::kKeep:
        Put(lineEnd_);
        break;
      case Break::kSpace:
        if (!previousEndsWithoutSpace_) Put(Units::kSpace);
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
      previousEnding_ = {};
      previousHyphenLength_ = 0;
      previousEndsWithoutSpace_ = true;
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

  // The same as SetEnding for a line whose end the rule reads in ASCII alone, most lines of most
  // texts, without decoding; false where it meets anything else.
  bool EndingInAscii(std::string_view line, LineEnding& ending) {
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
    previousBlanks_ = units - end;
    if (end == units && at(units - 1) == '-') {
      std::size_t start = units - 1;
      while (start > 0 && at(start - 1) < 0x80 && (at(start - 1) | 0x20) - 'a' < 26u) --start;
      if (start > 0 && at(start - 1) >= 0x80) return false;  // the word may go on in letters
      if (start < units - 1) {
        ending.letterHyphen = true;
        previousHyphenLength_ = k;
        lastWord_.clear();
        Codec<Units>::AppendUtf8(lastWord_, line.substr(start * k, (units - 1 - start) * k));
        ending.lastWord = lastWord_;
      }
    }
    return true;
  }

  // The line before a break, from its last bytes and its length.
  // Whether the line is full is left to Open, which knows whether the rule needs it.
  void SetEnding(std::string_view line) {
    endingKnown_ = true;
    LineEnding& ending = previousEnding_;
    ending = {};
    previousHyphenLength_ = previousBlanks_ = 0;
    previousEndsWithoutSpace_ = true;
    if (line.empty()) return;
    ending.empty = false;
    previousEndsWithoutSpace_ = TakesNoSpaceAfter(Units::Load(line.data() + line.size() - k));
    if (EndingInAscii(line, ending)) return;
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
    previousBlanks_ = blanks;
    if (!last.known) return;
    if (last.value == kSoftHyphen) {
      ending.softHyphen = true;
      previousHyphenLength_ = last.length;
    } else if (IsHyphen(last.value) && line.size() > last.length) {
      std::string_view word = line.substr(0, line.size() - last.length);
      std::size_t start = word.size();
      while (start > 0) {
        const CodePoint letter = Codec<Units>::Last(word.substr(0, start));
        if (!IsLetterOf(letter) || letter.length > start) break;
        start -= letter.length;
      }
      if (start < word.size()) {
        ending.letterHyphen = true;
        previousHyphenLength_ = last.length;
        lastWord_.clear();
        Codec<Units>::AppendUtf8(lastWord_, word.substr(start));
        ending.lastWord = lastWord_;
      }
    }
  }

  // The line after a break, from its first bytes, as far as the rule looks at it after `before`:
  // its first word only after a hyphen. (Open looks for an item only after a full line.)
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
    if (before.letterHyphen && opening.lowercase) {
      std::size_t end = 0;
      while (end < line.size()) {
        const CodePoint letter = Codec<Units>::First(line.substr(end));
        if (!IsLetterOf(letter)) break;
        end += Step(letter, line.size() - end);
      }
      firstWord_.clear();
      Codec<Units>::AppendUtf8(firstWord_, line.substr(0, end));
      opening.firstWord = firstWord_;
    }
    return opening;
  }

  // The line's first code points, for the rule to tell an item or a heading by.
  static bool OpensItem(std::string_view line) {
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

  OutputBuffer& out_;
  const std::size_t fullLength_;
  SplitWordJudge& judge_;
  const std::string_view lineEnd_;  // what a kept line end is written as
  std::string line_;                // the current line's held bytes
  std::string_view previous_;       // the last whole line, where it stands or in previousStore_
  std::string previousStore_;
  std::size_t chars_ = 0;  // code points of the current line written before its end
  std::size_t previousWrittenChars_ = 0, previousBlanks_ = 0;
  bool lineStarted_ = false;
  bool opened_ = false;  // the break before the current line is decided and written
  bool havePrevious_ = false;
  LineEnding previousEnding_;
  bool endingKnown_ = false;  // previousEnding_ and the fields below are read from previous_
  std::size_t previousHyphenLength_ = 0;
  bool previousEndsWithoutSpace_ = true;
  std::string lastWord_, firstWord_;
  bool afterCr_ = false;
  WholeUnits<Units> units_;
};

// Reads until `buffer` is full or the source ends.
std::size_t ReadFully(ByteSource& source, std::span<char> buffer) {
  std::size_t have = 0;
  while (have < buffer.size()) {
    const std::size_t count = source.ReadSome(buffer.subspan(have));
    if (count == 0) break;
    have += count;
  }
  return have;
}

template <class Units>
void Run(ByteSource* learnFrom, std::string_view held, std::size_t markSize, IoThread& io,
         OutputBuffer& out, const ParagraphSettings& settings) {
  auto words = std::make_unique<DocumentWords>();
  Learner<Units> learner(*words);
  if (learnFrom != nullptr) {
    // The same bytes as standard input learns from, so that both give the same result.
    const auto buffer = std::make_unique_for_overwrite<char[]>(IoThread::kSlotSize);
    std::size_t skip = markSize, learnt = 0;
    while (learnt < kLookAhead) {
      const std::size_t count =
          learnFrom->ReadSome({buffer.get(), std::min(IoThread::kSlotSize, kLookAhead - learnt)});
      if (count == 0) break;
      const std::size_t skipped = std::min(skip, count);
      skip -= skipped;
      learner.Feed({buffer.get() + skipped, count - skipped});
      learnt += count;
    }
  } else {
    learner.Feed(held);
  }
  learner.Finish();

  const std::string language = settings.language.empty() ? learner.Language() : settings.language;
  std::unique_ptr<SplitWordJudge> judge = MakeSplitWordJudge(*words, language);
  ParagraphJoiner<Units> joiner(out, learner.lengths().FullLength(), *judge, settings.lineFeeds);
  joiner.Feed(held.data(), held.size());
  for (std::span<const char> piece = io.Read(); !piece.empty(); piece = io.Read()) {
    joiner.Feed(piece.data(), piece.size());
  }
  joiner.Finish();
}

}  // namespace

void RestoreParagraphs(ByteSource* learnFrom, ByteSource& source, ByteSink& output,
                       const ParagraphSettings& settings) {
  // With a second reading the look-ahead only needs the start of the text.
  const std::size_t lookAhead = std::max(settings.lookAhead != 0 ? settings.lookAhead
                                         : learnFrom != nullptr  ? 64 * 1024
                                                                 : kLookAhead,
                                         std::max(kTextStartBytes, settings.head.size()));
  const auto held = std::make_unique_for_overwrite<char[]>(lookAhead);
  std::memcpy(held.get(), settings.head.data(), settings.head.size());
  const std::size_t have =
      settings.head.size() +
      ReadFully(source, {held.get() + settings.head.size(), lookAhead - settings.head.size()});
  const TextStart start =
      settings.start ? *settings.start
                     : TextStartOf({held.get(), std::min(have, kTextStartBytes)}, have < lookAhead);
  // The rest of the source is read, and the output written, while the document is learnt and
  // joined.
  IoThread io(source, output, settings.threads > 1);
  OutputBuffer out(io);

  out.Put(held.get(), start.markSize);
  const std::string_view text(held.get() + start.markSize, have - start.markSize);
  WithUnitsOf(start.encoding, [&]<class Units>(Units) {
    Run<Units>(learnFrom, text, start.markSize, io, out, settings);
  });
  out.Flush();
  io.Finish();
}

}  // namespace parafold::join
