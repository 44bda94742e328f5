#pragma once

// The code points of a line, read from its start or its end in the text's own encoding: UTF-8 or
// 8-bit text read as single bytes, or UTF-16 in either byte order.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/join/paragraph_rule.h"
#include "conversion/join/units.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::join {

// One code point of the text. `known` is false for bytes that are not UTF-8 in 8-bit text (its
// code page is unknown: only ASCII is read there) and for ill-formed UTF-16.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;  // bytes
  bool known = false;
};

// A sequence cut off by the end of what is at hand has length 0.
inline CodePoint FromDecoded(const DecodedCodePoint& decoded, std::size_t unit) {
  if (decoded.valid()) return {decoded.codePoint, decoded.length, true};
  if (decoded.status == DecodeStatus::kIncomplete) return {0, 0, false};
  return {0, std::max(decoded.length, unit), false};
}

// How far to step over `c` in a span of `available` bytes: a cut sequence takes the rest.
inline std::size_t Step(const CodePoint& c, std::size_t available) {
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

// The last code unit of `c` written in the text's encoding (UTF-8 for single bytes).
template <class Units>
constexpr unsigned LastUnit(char32_t c) noexcept {
  if constexpr (Units::kSize == 1) {
    return c < 0x80 ? static_cast<unsigned>(c) : 0x80u | (static_cast<unsigned>(c) & 0x3Fu);
  } else {
    return c < 0x10000 ? static_cast<unsigned>(c) : 0xDC00u | (static_cast<unsigned>(c) & 0x3FFu);
  }
}

// Whether a line whose last code unit is `unit` may end in a hyphen the paragraph rule looks at
// (IsHyphen, or a soft hyphen): a line that cannot is read no further for a lowercase start.
// In 8-bit text of a code page the soft hyphen is the byte 0xAD, UTF-8's last byte of it too.
template <class Units>
constexpr bool MayEndInHyphen(unsigned unit) noexcept {
  for (const char32_t hyphen : kLineEndHyphens) {
    if (unit == LastUnit<Units>(hyphen)) return true;
  }
  return unit == LastUnit<Units>(kSoftHyphen);
}
static_assert(MayEndInHyphen<ByteUnits>('-') && MayEndInHyphen<ByteUnits>(0x90) &&
              MayEndInHyphen<ByteUnits>(0xAD) && !MayEndInHyphen<ByteUnits>('a'));
static_assert(MayEndInHyphen<Utf16Units<false>>(0x2010) && !MayEndInHyphen<Utf16Units<true>>(0x90));

inline bool IsLetterOf(const CodePoint& c) { return c.known && IsLetter(c.value); }
// A combining mark, part of the word of the letter before it: text taken out of PDFs that TeX
// made writes "é" as "e" and U+0301 ("ko\u0308zo\u0308tt").
inline bool IsMarkOf(const CodePoint& c) {
  return c.known && CategoryOf(c.value) == GeneralCategory::kNonspacingMark;
}

}  // namespace parafold::join
