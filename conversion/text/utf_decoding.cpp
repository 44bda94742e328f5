/*
 * Decodes one code point at either end of a UTF-8 or UTF-16 span and encodes one as UTF-8.
 * DecodeLastUtf8 backs up to a possible lead byte and reuses DecodeFirstUtf8, while the UTF-16
 * pair reads two-byte units in either byte order through UnitAt and joins surrogate pairs.
 */
#include "conversion/text/utf_decoding.h"

namespace parafold {
namespace {

constexpr DecodedCodePoint Valid(char32_t codePoint, std::size_t length) {
  return {codePoint, length, DecodeStatus::kValid};
}
constexpr DecodedCodePoint Invalid(std::size_t length) {
  return {kReplacementCharacter, length, DecodeStatus::kInvalid};
}
constexpr DecodedCodePoint Incomplete() { return {}; }

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

DecodedCodePoint DecodeFirstUtf8(std::string_view bytes) noexcept {
  if (bytes.empty()) return Incomplete();
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return Valid(lead, 1);
  // The sequence's length and the range its second byte must lie in (which rules out overlong
  // forms, surrogates and values above U+10FFFF), as the table of well-formed UTF-8 gives them.
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  char32_t codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    // E0 80 80 would be an overlong U+0000, and ED A0 80 the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Invalid(1);  // a continuation byte, C0, C1 or F5 to FF
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Every byte so far was in range, so bytes beyond the span may still complete the sequence.
    if (i == bytes.size()) return Incomplete();
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // i bytes were accepted, so E2 82 41 gives Invalid(2), passing over the lead and its one good
    // continuation.
    if (byte < low || byte > high) return Invalid(i);
    low = 0x80;
    high = 0xBF;
    // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return Valid(codePoint, length);
}

DecodedCodePoint DecodeLastUtf8(std::string_view bytes) noexcept {
  if (bytes.empty()) return Incomplete();
  // Back over at most three continuation bytes to the byte that may lead them.
  std::size_t start = bytes.size() - 1;
  // Four bytes is the longest sequence, so a continuation found four back is decoded as a stray
  // byte and comes out invalid.
  while (IsContinuation(static_cast<unsigned char>(bytes[start])) && bytes.size() - start < 4) {
    if (start == 0) return Incomplete();  // the lead byte, if any, is before the span
    --start;
  }
  const DecodedCodePoint decoded = DecodeFirstUtf8(bytes.substr(start));
  // The sequence must end at the span's end: for C3 A9 A9 the decode takes C3 A9, two bytes of
  // three, so the last byte is one invalid unit.
  if (decoded.valid() && decoded.length == bytes.size() - start) return decoded;
  return Invalid(1);
}

namespace {

unsigned UnitAt(std::string_view bytes, std::size_t at, ByteOrder order) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  // Callers check that both bytes lie in the span; bytes 3D D8 read as 0xD83D little endian.
  return order == ByteOrder::kLittleEndian ? first | second << 8 : first << 8 | second;
}
constexpr bool IsHighSurrogate(unsigned unit) { return (unit & 0xFC00) == 0xD800; }
constexpr bool IsLowSurrogate(unsigned unit) { return (unit & 0xFC00) == 0xDC00; }
constexpr char32_t FromPair(unsigned high, unsigned low) {
  // D83D with DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

DecodedCodePoint DecodeFirstUtf16(std::string_view bytes, ByteOrder order) noexcept {
  if (bytes.size() < 2) return Incomplete();
  const unsigned unit = UnitAt(bytes, 0, order);
  if (IsLowSurrogate(unit)) return Invalid(2);
  if (!IsHighSurrogate(unit)) return Valid(unit, 2);
  if (bytes.size() < 4) return Incomplete();
  const unsigned next = UnitAt(bytes, 2, order);
  // Only the high surrogate is passed over, so the unit after it is decoded afresh.
  if (!IsLowSurrogate(next)) return Invalid(2);
  return Valid(FromPair(unit, next), 4);
}

DecodedCodePoint DecodeLastUtf16(std::string_view bytes, ByteOrder order) noexcept {
  if (bytes.size() < 2) return Incomplete();
  const std::size_t last = bytes.size() - 2;
  const unsigned unit = UnitAt(bytes, last, order);
  if (IsHighSurrogate(unit)) return Invalid(2);
  if (!IsLowSurrogate(unit)) return Valid(unit, 2);
  // The high surrogate may lie before the span's start.
  if (last < 2) return Incomplete();
  const unsigned before = UnitAt(bytes, last - 2, order);
  if (!IsHighSurrogate(before)) return Invalid(2);
  return Valid(FromPair(before, unit), 4);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 is below 0x800, so it becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace parafold
