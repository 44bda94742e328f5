#pragma once

// A line's shape as the page gave it: its indentation and how wide it is set. Both passes of the
// paragraph mode measure lines with this one function, so that what the first learns (the
// document's measure and margin) is in the units the second compares with.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conversion/join/units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parafold::join {

// Widths are estimated in eighths of an average lowercase letter, from the widths of a common
// book face (Times: lowercase about 0.45 em on average, capitals 0.67, digits 0.5, a space 0.25):
// a line in capitals holds some 45 characters where the same measure holds 57-64 in mixed case,
// and counting characters alone would take it for a short line. Extracted text is in characters,
// not in points, so this is an estimate, good to a few percent on running text; every other code
// point counts as a lowercase letter (punctuation too: telling it apart cost more time than the
// estimate gained).
inline constexpr unsigned kLowercaseWidth = 8;
inline constexpr unsigned kCapitalWidth = 11;
inline constexpr unsigned kDigitWidth = 9;
inline constexpr unsigned kBlankWidth = 5;

// The width of each byte of UTF-8 (0 for a continuation byte: a code point counts once).
inline constexpr std::array<std::uint8_t, 256> kByteWidth = [] {
  std::array<std::uint8_t, 256> widths{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned w = kLowercaseWidth;
    if (b >= 'A' && b <= 'Z') w = kCapitalWidth;
    if (b >= '0' && b <= '9') w = kDigitWidth;
    if (b == ' ' || b == '\t' || b == '\f') w = kBlankWidth;
    if ((b & 0xC0) == 0x80) w = 0;
    widths[b] = static_cast<std::uint8_t>(w);
  }
  return widths;
}();

template <class Units>
unsigned UnitWidth(unsigned unit) noexcept {
  if constexpr (Units::kSize == 1) {
    return kByteWidth[unit & 0xFF];
  } else {
    if (unit < 0x80) return kByteWidth[unit];
    return (unit & 0xFC00) == 0xDC00 ? 0 : kLowercaseWidth;  // a pair counts once
  }
}

// Leading blanks: spaces, tabs and form feeds (a page break that an extractor writes before the
// first line of a page is no part of that line's text).
constexpr bool IsLeadingBlank(unsigned unit) noexcept {
  return unit == ' ' || unit == '\t' || unit == '\f';
}

#if defined(__SSE2__)
// Each of 16 bytes' width, kByteWidth (0 to kCapitalWidth), where `blanks` marks their spaces,
// tabs and form feeds.
inline __m128i WidthsOf16(__m128i v, __m128i blanks) noexcept {
  const auto in = [&](char first, char size) {  // first <= byte < first + size
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - first)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + size)));
  };
  const auto part = [](__m128i mask, unsigned value) {
    return _mm_and_si128(mask, _mm_set1_epi8(static_cast<char>(value)));
  };
  const __m128i continuation = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));  // 0x80..0xBF
  __m128i widths = _mm_set1_epi8(static_cast<char>(kLowercaseWidth));
  widths = _mm_add_epi8(widths, part(in('A', 26), kCapitalWidth - kLowercaseWidth));
  widths = _mm_add_epi8(widths, part(in('0', 10), kDigitWidth - kLowercaseWidth));
  widths = _mm_sub_epi8(widths, part(blanks, kLowercaseWidth - kBlankWidth));
  return _mm_sub_epi8(widths, part(continuation, kLowercaseWidth));
}
#endif

// The width of the `n` bytes at `p` of UTF-8 or 8-bit text: kByteWidth summed, 16 bytes at a time
// in SSE2 (most lines are read whole, so this is most of the mode's own work per byte); bytes
// from `from` on may be read.
inline std::size_t ByteWidths(const unsigned char* from, const unsigned char* p,
                              std::size_t n) noexcept {
  std::size_t width = 0, i = 0;
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();
  const auto add = [&](__m128i v) {
    const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'))));
    // Summed eight bytes at a time.
    sums = _mm_add_epi64(sums, _mm_sad_epu8(WidthsOf16(v, blanks), _mm_setzero_si128()));
  };
  for (; n - i >= 16; i += 16) add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  if (i < n && p + n - from >= 16) {
    // The last bytes, in the 16 that end with them; those before are taken for continuation
    // bytes, which count nothing.
    alignas(16) static constexpr unsigned char kKeep[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + (n - i)));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    add(_mm_or_si128(_mm_and_si128(last, keep),
                     _mm_andnot_si128(keep, _mm_set1_epi8(static_cast<char>(0x80)))));
    i = n;
  }
  width = static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
          static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < n; ++i) width += kByteWidth[p[i]];
  return width;
}

struct LineShape {
  bool blank = true;            // nothing but blanks
  std::size_t indent = 0;       // leading blanks, in code units
  std::size_t indentBytes = 0;  // the same in bytes
  std::size_t width = 0;        // its estimated width, leading blanks in, trailing ones out
  std::size_t firstWord = 0;    // the width of its first word, after the leading blanks
};

// Lines wider than this are all alike to the rule: no measure is wider.
inline constexpr std::size_t kWidestLine = 511 * kLowercaseWidth;

template <class Units>
LineShape ShapeOf(std::string_view line) noexcept {
  constexpr std::size_t k = Units::kSize;
  LineShape shape;
  const std::size_t units = line.size() / k;
  std::size_t i = 0;
  while (i < units && IsLeadingBlank(Units::Load(line.data() + i * k))) ++i;
  shape.indent = i;
  shape.indentBytes = i * k;
  if (i == units) return shape;
  shape.blank = false;
  const auto isBlank = [&](std::size_t at) {
    const unsigned unit = Units::Load(line.data() + at * k);
    return unit == ' ' || unit == '\t';
  };
  std::size_t end = units;
  while (end > i && isBlank(end - 1)) --end;
  std::size_t width = i * kBlankWidth;
  if constexpr (k == 1) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t word = i;
#if defined(__SSE2__)
    for (; end - word >= 16; word += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + word));
      const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
      if (found != 0) {
        word += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
        break;
      }
    }
#endif
    while (word < end && !isBlank(word)) ++word;
    // The whole line in one sum; its first word, mostly a few letters, again by the table.
    if (word - i <= 16) {
      for (std::size_t j = i; j < word; ++j) shape.firstWord += kByteWidth[bytes[j]];
    } else {
      shape.firstWord = ByteWidths(bytes, bytes + i, word - i);
    }
    width += ByteWidths(bytes, bytes + i, end - i);
  } else {
    std::size_t j = i;
    for (; j < end && !isBlank(j) && width < kWidestLine; ++j) {
      width += UnitWidth<Units>(Units::Load(line.data() + j * k));
    }
    shape.firstWord = width - i * kBlankWidth;
    for (; j < end && width < kWidestLine; ++j) {
      width += UnitWidth<Units>(Units::Load(line.data() + j * k));
    }
  }
  shape.width = width < kWidestLine ? width : kWidestLine;
  return shape;
}

// Whether an ASCII unit is a digit or a letter of a roman numeral: what a page number is written
// with (page_furniture.h says which strings of them are one).
inline constexpr std::array<bool, 128> kNumeralUnits = [] {
  std::array<bool, 128> numeral{};
  for (const char c : std::string_view("0123456789ivxlcIVXLC"))
    numeral[static_cast<unsigned char>(c)] = true;
  return numeral;
}();
constexpr bool IsNumeralUnit(unsigned unit) noexcept { return unit < 0x80 && kNumeralUnits[unit]; }

// Whether a line ends as an entry of a table of contents or an index does: a leader of four dots
// or more, spaced or not, and then a page number ("Introduction . . . . . 3", "options ....... 10",
// "Preface ..... xi"). A leader takes the eye across to the number at the margin; the next line is
// the next entry, never the rest of a sentence, even where it starts as one would go on ("2.2
// first steps"). An ellipsis ends in three.
template <class Units>
bool EndsInLeader(std::string_view line) noexcept {
  constexpr std::size_t k = Units::kSize;
  std::size_t n = line.size() / k;
  const auto at = [&](std::size_t i) { return Units::Load(line.data() + i * k); };
  const auto blank = [](unsigned unit) { return unit == ' ' || unit == '\t'; };
  while (n > 0 && blank(at(n - 1))) --n;
  const std::size_t end = n;
  if (n == 0 || !IsNumeralUnit(at(n - 1))) return false;
  while (n > 0 && IsNumeralUnit(at(n - 1))) --n;
  if (end - n > 9) return false;
  std::size_t dots = 0;
  while (n > 0 && (at(n - 1) == '.' || blank(at(n - 1)))) {
    dots += at(n - 1) == '.';
    --n;
  }
  return dots >= 4;
}

// Whether a line (its indentation aside) reads as code, markup or a table's row rather than
// prose: it holds a character that prose does without ({ } = ; < > \\ | _ $ # @ ~ ^ * [ ]), a
// dot before a lowercase letter or "()", two blanks in a row between its words (columns), or
// starts as a roff request, a path or a command line's option does.
template <class Units>
bool LooksLikeCode(std::string_view text) noexcept {
  constexpr std::size_t k = Units::kSize;
  const std::size_t units = text.size() / k;
  std::size_t start = 0;
  while (start < units && IsLeadingBlank(Units::Load(text.data() + start * k))) ++start;
  if (start == units) return false;
  const unsigned first = Units::Load(text.data() + start * k);
  if (first == '.' || first == '/') return true;
  if (first == '-' && start + 1 < units) {  // a command line's option: "-Q", "--help"
    const unsigned next = Units::Load(text.data() + (start + 1) * k);
    if (next == '-' || (next | 0x20) - 'a' < 26u) return true;
  }
  std::size_t end = units;
  while (end > 0 && (Units::Load(text.data() + (end - 1) * k) == ' ' ||
                     Units::Load(text.data() + (end - 1) * k) == '\t')) {
    --end;
  }
  bool blank = false;
  for (std::size_t i = start; i < end; ++i) {
    const unsigned unit = Units::Load(text.data() + i * k);
    switch (unit) {
      case '{':
      case '}':
      case '=':
      case ';':
      case '<':
      case '>':
      case '\\':
      case '|':
      case '_':
      case '$':
      case '#':
      case '@':
      case '~':
      case '^':
      case '*':
      case '[':
      case ']':
        return true;
      case ' ':
      case '\t':
        if (blank) return true;
        blank = true;
        break;
      case '.':  // a name's parts ("canvas.save", "reportlab.pdfgen"), a call's empty brackets
      case '(':
        if (i + 1 < end) {
          const unsigned next = Units::Load(text.data() + (i + 1) * k);
          if ((unit == '.' && next - 'a' < 26u) || (unit == '(' && next == ')')) return true;
        }
        blank = false;
        break;
      default:
        blank = false;
    }
  }
  return false;
}

}  // namespace parafold::join
