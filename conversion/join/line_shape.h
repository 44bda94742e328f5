#pragma once

// A line's shape as the page gave it: its indentation and how wide it is set. Both passes of the
// paragraph mode measure lines with this one function, so that what the first learns (the
// document's measure and margin) is in the units the second compares with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/join/units.h"

namespace parafold::join {

// Widths are estimated in eighths of an average lowercase letter, from the widths of a common
// book face (Times: lowercase about 0.45 em on average, capitals 0.67, digits 0.5, a space 0.25,
// . , ; : ' about 0.25-0.3): a line in capitals holds some 45 characters where the same measure
// holds 57-64 in mixed case, and counting characters alone would take it for a short line.
// Extracted text is in characters, not in points, so this is an estimate, good to a few percent
// on running text; every other code point counts as a lowercase letter.
inline constexpr unsigned kLowercaseWidth = 8;
inline constexpr unsigned kCapitalWidth = 11;
inline constexpr unsigned kDigitWidth = 9;
inline constexpr unsigned kBlankWidth = 5;
inline constexpr unsigned kNarrowWidth = 5;

// The width of each byte of UTF-8 (0 for a continuation byte: a code point counts once).
inline constexpr std::array<std::uint8_t, 256> kByteWidth = [] {
  std::array<std::uint8_t, 256> widths{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned w = kLowercaseWidth;
    if (b >= 'A' && b <= 'Z') w = kCapitalWidth;
    if (b >= '0' && b <= '9') w = kDigitWidth;
    if (b == ' ' || b == '\t' || b == '\f') w = kBlankWidth;
    if (b == '.' || b == ',' || b == ';' || b == ':' || b == '\'' || b == '!') w = kNarrowWidth;
    if (b < 0x20 && b != '\t' && b != '\f') w = 0;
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
  std::size_t width = i * kBlankWidth;
  std::size_t word = i;
  while (word < units && width < kWidestLine) {
    const unsigned unit = Units::Load(line.data() + word * k);
    if (unit == ' ' || unit == '\t') break;
    width += UnitWidth<Units>(unit);
    ++word;
  }
  shape.firstWord = width - i * kBlankWidth;
  std::size_t end = units;
  while (end > word && (Units::Load(line.data() + (end - 1) * k) == ' ' ||
                        Units::Load(line.data() + (end - 1) * k) == '\t')) {
    --end;
  }
  if constexpr (k == 1) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t j = word; j < end && width < kWidestLine; ++j) width += kByteWidth[p[j]];
  } else {
    for (std::size_t j = word; j < end && width < kWidestLine; ++j) {
      width += UnitWidth<Units>(Units::Load(line.data() + j * k));
    }
  }
  shape.width = width < kWidestLine ? width : kWidestLine;
  return shape;
}

// Whether a line (its indentation aside) reads as code, markup or a table's row rather than
// prose: it holds a character that prose does without ({ } = ; < > \\ | _ $ # @ ~ ^ * [ ]), a
// dot before a lowercase letter or "()", two blanks in a row between its words (columns), or
// starts as a roff request or a path does.
template <class Units>
bool LooksLikeCode(std::string_view text) noexcept {
  constexpr std::size_t k = Units::kSize;
  const std::size_t units = text.size() / k;
  std::size_t start = 0;
  while (start < units && IsLeadingBlank(Units::Load(text.data() + start * k))) ++start;
  if (start == units) return false;
  const unsigned first = Units::Load(text.data() + start * k);
  if (first == '.' || first == '/') return true;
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
