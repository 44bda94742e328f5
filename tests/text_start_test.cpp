// What the start of a text says of its encoding: byte order marks, UTF-16 without one, and the
// 8-bit text and binary data that must never be taken for it.
#include "conversion/join/text_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "memory_stream.h"

namespace parafold::join {
namespace {

std::string Utf16(const std::string& ascii, bool big) {
  std::string out;
  for (const char c : ascii) {
    out += big ? '\0' : c;
    out += big ? c : '\0';
  }
  return out;
}

TEST(TextStart, MarksAndUtf16WithoutOne) {
  const std::string prose = "The cat\r\nsat on the mat.\r\n";
  const struct {
    const char* name;
    std::string head;
    bool whole;
    Encoding encoding;
    std::size_t markSize;
  } cases[] = {
      {"empty", "", true, Encoding::kBytes, 0},
      {"UTF-8 mark", "\xEF\xBB\xBFok", true, Encoding::kBytes, 3},
      {"UTF-16 LE mark", "\xFF\xFEo\0", true, Encoding::kUtf16Le, 2},
      {"UTF-16 BE mark", "\xFE\xFF\0o", true, Encoding::kUtf16Be, 2},
      {"a cut UTF-8 mark", "\xEF\xBB", true, Encoding::kBytes, 0},
      {"UTF-16 LE", Utf16(prose, false), true, Encoding::kUtf16Le, 0},
      {"UTF-16 BE", Utf16(prose, true), true, Encoding::kUtf16Be, 0},
      {"UTF-16 LE cut mid-text", Utf16(prose, false).substr(0, 20), false, Encoding::kUtf16Le, 0},
      {"UTF-16 LE, Latin-1 letters", std::string("\xE9\0t\0\xE9\0\r\0\n\0", 10), true,
       Encoding::kUtf16Le, 0},
      {"UTF-16 LE, some Cyrillic", std::string("\x14\x04\x30\x04 \0a\0b\0c\0.\0\n\0", 16), true,
       Encoding::kUtf16Le, 0},
      {"one UTF-16 unit", std::string("a\0", 2), true, Encoding::kBytes, 0},
      {"whole text of odd length", Utf16(prose, false) + "x", true, Encoding::kBytes, 0},
      {"ASCII", prose, true, Encoding::kBytes, 0},
      {"a stray NUL", "The cat\0sat\r\n", true, Encoding::kBytes, 0},
      {"U+0000 units", std::string("a\0\0\0b\0\0\0", 8), true, Encoding::kBytes, 0},
      {"UTF-32 LE", std::string("T\0\0\0h\0\0\0e\0\0\0\n\0\0\0", 16), true, Encoding::kBytes, 0},
      {"control bytes between zeros", std::string("\x01\0\x02\0\x03\0\x04\0", 8), true,
       Encoding::kBytes, 0},
      {"C1 controls", std::string("\x85\0\x90\0a\0b\0", 8), true, Encoding::kBytes, 0},
      {"mostly CJK in UTF-16 LE", std::string("\x77\x95\x1F\x67\x6C\x9E\n\0", 8), true,
       Encoding::kBytes, 0},
  };
  for (const auto& c : cases) {
    const TextStart start = TextStartOf(c.head, c.whole);
    EXPECT_EQ(start.encoding, c.encoding) << c.name;
    EXPECT_EQ(start.markSize, c.markSize) << c.name;
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real text in 8-bit and multi-byte code pages (Cyrillic, Greek, Western, Japanese, Chinese,
// Korean, Hebrew, Arabic, Thai, Turkish): single bytes, however its bytes fall; the same text in
// UTF-16 without a mark: UTF-16.
TEST(TextStart, RealCodePagesAreSingleBytes) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PARAFOLD_CODE_PAGES)) {
    const std::string name = entry.path().filename().string();
    const std::string text = ReadFile(entry.path());
    ASSERT_FALSE(text.empty()) << name;
    Encoding expected = Encoding::kBytes;
    if (name.find("utf_16_le") != std::string::npos) expected = Encoding::kUtf16Le;
    if (name.find("utf_16_be") != std::string::npos) expected = Encoding::kUtf16Be;
    EXPECT_EQ(TextStartOf(text, true).encoding, expected) << name;
    // Cut anywhere, as a first read of a pipe may be.
    for (std::size_t cut = 2; cut < text.size(); cut += 7) {
      const TextStart start = TextStartOf(std::string_view(text).substr(0, cut), false);
      if (expected == Encoding::kBytes) EXPECT_EQ(start.encoding, expected) << name << " " << cut;
    }
    ++files;
  }
  EXPECT_GE(files, 20u);
}

// Binary data: random bytes with a zero byte in four, and with runs of zeros, never look like
// UTF-16 text.
TEST(TextStart, BinaryDataIsSingleBytes) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), zero(0, 3);
  for (int round = 0; round < 2000; ++round) {
    std::string head(kTextStartBytes, '\0');
    for (char& c : head) c = zero(random) == 0 ? '\0' : static_cast<char>(byte(random));
    if (round % 2 == 1) head.replace(100, 16, 16, '\0');
    EXPECT_EQ(TextStartOf(head, false).encoding, Encoding::kBytes) << "round " << round;
  }
  // An ELF header and a PNG's start.
  EXPECT_EQ(TextStartOf(std::string("\x7F"
                                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                    20),
                        false)
                .encoding,
            Encoding::kBytes);
  EXPECT_EQ(TextStartOf(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20), false).encoding,
            Encoding::kBytes);
}

// The whole conversion of UTF-16 without a mark: line ends found in 16-bit units and written in
// the text's order, never bytes put between its units.
TEST(TextStart, Utf16WithoutAMarkIsJoinedInItsOrder) {
  for (const bool big : {false, true}) {
    const std::string input = Utf16("Title\r\nText that\nruns on\r\n", big);
    test::StringSource source(input, 3);
    test::StringSink sink;
    JoinContinuationLines(source, sink, 5);
    EXPECT_EQ(sink.text, Utf16("\r\nTitle\r\nText thatruns on\r\n", big)) << "big " << big;
  }
}

}  // namespace
}  // namespace parafold::join
