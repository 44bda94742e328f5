#include "conversion/text/utf_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace parafold {
namespace {

using Status = DecodeStatus;

std::string Utf8(char32_t c) {  // any value below 2^21, surrogates included
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  std::string bytes;
  int continuation = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  const unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
  bytes += static_cast<char>(leads[continuation] | (c >> (6 * continuation)));
  while (continuation-- > 0) bytes += static_cast<char>(0x80 | ((c >> (6 * continuation)) & 0x3F));
  return bytes;
}

struct Expected {
  std::string bytes;
  Status status;
  char32_t codePoint = kReplacementCharacter;
  std::size_t length = 0;
};

void Check(const DecodedCodePoint& decoded, const Expected& expected) {
  EXPECT_EQ(decoded.status, expected.status);
  EXPECT_EQ(decoded.codePoint, expected.codePoint);
  EXPECT_EQ(decoded.length, expected.length);
}

TEST(Utf8DecodingTest, FirstCodePointAtTheEdgesOfWellFormedUtf8) {
  const Expected cases[] = {
      {"", Status::kIncomplete},
      {"A\x80", Status::kValid, U'A', 1},
      {"\xC2\x80", Status::kValid, 0x80, 2},
      {"\xDF\xBF", Status::kValid, 0x7FF, 2},
      {"\xC0\x80", Status::kInvalid, kReplacementCharacter, 1},  // overlong NUL
      {"\xC1\xBF", Status::kInvalid, kReplacementCharacter, 1},
      {"\xE0\x9F\xBF", Status::kInvalid, kReplacementCharacter, 1},  // overlong
      {"\xE0\xA0\x80", Status::kValid, 0x800, 3},
      {"\xED\x9F\xBF", Status::kValid, 0xD7FF, 3},
      {"\xED\xA0\x80", Status::kInvalid, kReplacementCharacter, 1},  // a surrogate
      {"\xEE\x80\x80", Status::kValid, 0xE000, 3},
      {"\xEF\xBF\xBF", Status::kValid, 0xFFFF, 3},
      {"\xF0\x8F\xBF\xBF", Status::kInvalid, kReplacementCharacter, 1},  // overlong
      {"\xF0\x90\x80\x80", Status::kValid, 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", Status::kValid, 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", Status::kInvalid, kReplacementCharacter, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", Status::kInvalid, kReplacementCharacter, 1},
      {"\x80", Status::kInvalid, kReplacementCharacter, 1},
      {"\xFF", Status::kInvalid, kReplacementCharacter, 1},
      // Cut short by the span's end, or by a byte that cannot continue the sequence.
      {"\xC3", Status::kIncomplete},
      {"\xE2\x82", Status::kIncomplete},
      {"\xF0\x9F\x98", Status::kIncomplete},
      {"\xE2\x82"
       "A",
       Status::kInvalid, kReplacementCharacter, 2},
      {"\xF0\x9F\x98\xC3\xA9", Status::kInvalid, kReplacementCharacter, 3},
      {"\xE2\x82\xAC"
       "5",
       Status::kValid, U'€', 3},
  };
  for (const Expected& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.bytes));
    Check(DecodeFirstUtf8(test.bytes), test);
  }
}

TEST(Utf8DecodingTest, LastCodePointBeforeTheEnd) {
  const Expected cases[] = {
      {"", Status::kIncomplete},
      {"ab", Status::kValid, U'b', 1},
      {"a\xE2\x82\xAC", Status::kValid, U'€', 3},
      {"\xF0\x9F\x98\x80", Status::kValid, 0x1F600, 4},
      {"\xC3\xA9\xF4\x8F\xBF\xBF", Status::kValid, 0x10FFFF, 4},
      // The span starts inside a sequence: what comes before it decides.
      {"\x82\xAC", Status::kIncomplete},
      {"\x9F\x98\x80", Status::kIncomplete},
      // Cut by the end, stray continuations, ill-formed sequences.
      {"a\xE2\x82", Status::kInvalid, kReplacementCharacter, 1},
      {"a\xC3", Status::kInvalid, kReplacementCharacter, 1},
      {"a\x80", Status::kInvalid, kReplacementCharacter, 1},
      {"\xC3\xA9\xA9", Status::kInvalid, kReplacementCharacter, 1},
      {"a\x80\x80\x80\x80", Status::kInvalid, kReplacementCharacter, 1},
      {"\xF0\x80\x80\x80", Status::kInvalid, kReplacementCharacter, 1},
      {"\xED\xB0\x80", Status::kInvalid, kReplacementCharacter, 1},  // a surrogate
      {"\xC1\x81", Status::kInvalid, kReplacementCharacter, 1},
  };
  for (const Expected& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.bytes));
    Check(DecodeLastUtf8(test.bytes), test);
  }
}

// Every code point, surrounded by others, from either end; each part of it alone is incomplete
// from the side it is cut on. Surrogates, written as UTF-8 would write them, are invalid.
TEST(Utf8DecodingTest, EveryCodePointFromEitherEnd) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const std::string bytes = Utf8(c);
    const DecodedCodePoint first = DecodeFirstUtf8(bytes + "\xC3\xA9");
    const DecodedCodePoint last = DecodeLastUtf8("\xE2\x82\xAC" + bytes);
    if (c >= 0xD800 && c <= 0xDFFF) {
      ASSERT_EQ(first.status, Status::kInvalid) << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(last.status, Status::kInvalid) << std::hex << static_cast<unsigned>(c);
      continue;
    }
    ASSERT_TRUE(first.valid() && first.codePoint == c && first.length == bytes.size())
        << std::hex << static_cast<unsigned>(c);
    ASSERT_TRUE(last.valid() && last.codePoint == c && last.length == bytes.size())
        << std::hex << static_cast<unsigned>(c);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      ASSERT_EQ(DecodeFirstUtf8(bytes.substr(0, cut)).status, Status::kIncomplete)
          << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(DecodeLastUtf8(bytes.substr(cut)).status, Status::kIncomplete)
          << std::hex << static_cast<unsigned>(c);
    }
  }
}

// Every string of three bytes is accepted exactly when it starts with the shortest encoding of
// a code point that is no surrogate, and then as that code point.
TEST(Utf8DecodingTest, AcceptsExactlyTheShortestForms) {
  // Which strings of each length are such an encoding, by their bytes read as a number.
  std::vector<bool> encodes[4] = {
      {}, std::vector<bool>(1 << 8), std::vector<bool>(1 << 16), std::vector<bool>(1 << 24)};
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    unsigned number = 0;
    for (unsigned char byte : Utf8(c)) number = number << 8 | byte;
    encodes[Utf8(c).size()][number] = true;
  }
  for (unsigned value = 0; value < 1u << 24; ++value) {
    const std::string bytes = {static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                               static_cast<char>(value)};
    std::size_t expected = 0;
    for (std::size_t size = 1; size <= 3 && expected == 0; ++size) {
      if (encodes[size][value >> (8 * (3 - size))]) expected = size;
    }
    const DecodedCodePoint decoded = DecodeFirstUtf8(bytes);
    if (expected == 0) {
      // A four-byte sequence may yet follow; anything else is refused.
      ASSERT_FALSE(decoded.valid()) << std::hex << value;
      continue;
    }
    ASSERT_TRUE(decoded.valid()) << std::hex << value;
    ASSERT_EQ(decoded.length, expected) << std::hex << value;
    ASSERT_EQ(Utf8(decoded.codePoint), bytes.substr(0, expected)) << std::hex << value;
  }
}

std::string Utf16(const std::vector<unsigned>& units, ByteOrder order) {
  std::string bytes;
  for (unsigned unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit);
    bytes += order == ByteOrder::kLittleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

struct Utf16Case {
  std::vector<unsigned> units;
  Status status;
  char32_t codePoint = kReplacementCharacter;
  std::size_t length = 0;
};

TEST(Utf16DecodingTest, FirstAndLastCodePointInEitherByteOrder) {
  const Utf16Case first[] = {
      {{}, Status::kIncomplete},
      {{0x41, 0xDC00}, Status::kValid, U'A', 2},
      {{0xD7FF}, Status::kValid, 0xD7FF, 2},
      {{0xE000}, Status::kValid, 0xE000, 2},
      {{0xFFFF}, Status::kValid, 0xFFFF, 2},
      {{0xD800, 0xDC00}, Status::kValid, 0x10000, 4},
      {{0xD83D, 0xDE00, 0x41}, Status::kValid, 0x1F600, 4},
      {{0xDBFF, 0xDFFF}, Status::kValid, 0x10FFFF, 4},
      {{0xD800}, Status::kIncomplete},  // the low half may follow the span
      {{0xD800, 0x41}, Status::kInvalid, kReplacementCharacter, 2},
      {{0xD800, 0xD800, 0xDC00}, Status::kInvalid, kReplacementCharacter, 2},
      {{0xDC00, 0x41}, Status::kInvalid, kReplacementCharacter, 2},
  };
  const Utf16Case last[] = {
      {{}, Status::kIncomplete},
      {{0xDC00, 0x41}, Status::kValid, U'A', 2},
      {{0xD800, 0xDC00}, Status::kValid, 0x10000, 4},
      {{0x41, 0xDBFF, 0xDFFF}, Status::kValid, 0x10FFFF, 4},
      {{0xDC00}, Status::kIncomplete},  // the high half may precede the span
      {{0x41, 0xDC00}, Status::kInvalid, kReplacementCharacter, 2},
      {{0xDC00, 0xDC00}, Status::kInvalid, kReplacementCharacter, 2},
      {{0x41, 0xD800}, Status::kInvalid, kReplacementCharacter, 2},  // cut by the end
  };
  for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
    for (const Utf16Case& test : first) {
      const std::string bytes = Utf16(test.units, order);
      SCOPED_TRACE(testing::PrintToString(bytes));
      Check(DecodeFirstUtf16(bytes, order), {bytes, test.status, test.codePoint, test.length});
    }
    for (const Utf16Case& test : last) {
      const std::string bytes = Utf16(test.units, order);
      SCOPED_TRACE(testing::PrintToString(bytes));
      Check(DecodeLastUtf16(bytes, order), {bytes, test.status, test.codePoint, test.length});
    }
  }
}

TEST(Utf16DecodingTest, AnOddByteIsNoCodeUnit) {
  const std::string little = Utf16({0x44B}, ByteOrder::kLittleEndian);  // 'ы'
  EXPECT_EQ(DecodeFirstUtf16(little.substr(0, 1), ByteOrder::kLittleEndian).status,
            Status::kIncomplete);
  // Counted back from the end, a byte left over at the start is never read.
  const DecodedCodePoint last = DecodeLastUtf16("\xD8" + little, ByteOrder::kLittleEndian);
  EXPECT_TRUE(last.valid() && last.codePoint == U'ы' && last.length == 2);
  const DecodedCodePoint big =
      DecodeLastUtf16(std::string_view("\xD8\xDC\x00", 3), ByteOrder::kBigEndian);
  EXPECT_EQ(big.status, Status::kIncomplete);  // 0xDC00: its high half would be before
}

}  // namespace
}  // namespace parafold
