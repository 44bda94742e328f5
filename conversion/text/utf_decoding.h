#pragma once

// Decoding of one code point at either end of a span of UTF-8 or UTF-16 bytes, for looking at the
// letters around a line end without decoding the whole text, and encoding one in UTF-8. Nothing
// here throws, and only AppendUtf8 allocates.

#include <cstddef>
#include <string>
#include <string_view>

namespace parafold {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

enum class DecodeStatus : unsigned char {
  kValid,
  // Not a well-formed code point: an overlong form, a surrogate or a value above U+10FFFF in
  // UTF-8, a stray continuation byte, a lone surrogate in UTF-16.
  kInvalid,
  // The span ends (when decoding its first code point) or starts (its last) inside a sequence
  // that may still be well formed: the bytes beyond the span decide.
  kIncomplete,
};

struct DecodedCodePoint {
  char32_t codePoint = kReplacementCharacter;  // U+FFFD unless kValid
  // Bytes taken: the code point's when kValid; 0 when kIncomplete; when kInvalid, the bytes to
  // pass over as one ill-formed unit (for the first code point the longest start of a sequence
  // that was still valid, for the last code point the last byte or code unit).
  std::size_t length = 0;
  DecodeStatus status = DecodeStatus::kIncomplete;

  bool valid() const noexcept { return status == DecodeStatus::kValid; }
};

// UTF-8 as the standard allows it: no overlong forms, no surrogates, nothing above U+10FFFF.
DecodedCodePoint DecodeFirstUtf8(std::string_view bytes) noexcept;
// The code point that ends where `bytes` ends. A sequence cut off by that end is kInvalid.
DecodedCodePoint DecodeLastUtf8(std::string_view bytes) noexcept;

enum class ByteOrder : unsigned char { kLittleEndian, kBigEndian };

// UTF-16 in 2-byte code units of the given order; a surrogate pair takes 4 bytes, a surrogate
// without its partner is kInvalid. DecodeLastUtf16 counts units back from the span's end (an odd
// first byte is never looked at); a high surrogate right at that end is kInvalid.
DecodedCodePoint DecodeFirstUtf16(std::string_view bytes, ByteOrder order) noexcept;
DecodedCodePoint DecodeLastUtf16(std::string_view bytes, ByteOrder order) noexcept;

// Appends `c` to `out` in UTF-8 (the inverse of DecodeFirstUtf8 for a valid code point).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace parafold
