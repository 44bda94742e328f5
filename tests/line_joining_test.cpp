/*
 * Tests the join pass: IsContinuationLine says whether a line starts with a..z, and test::Join
 * runs the pass over bytes with a chosen buffer size, read size and options. The expected outputs
 * set out its rules. Lone CR, lone LF and CR LF each end one line, and LF CR counts as two. Every
 * line end written is a CR LF, and a first line that is not a continuation gets one in front of
 * it. A continuation line is appended to the line before it. A byte order mark stays first, and
 * under a UTF-16 mark the text is read as two-byte units. ExpectJoins runs every case three ways,
 * so line ends fall across buffer and read boundaries.
 */
#include <gtest/gtest.h>

#include <string>

#include "conversion/join/restore_text.h"
#include "memory_stream.h"

namespace parafold {
namespace {

using namespace std::string_literals;

// The backquote (96) and the left brace (123) sit just outside a..z. Leading whitespace and any
// byte above 127 never start a continuation line.
TEST(IsContinuationLine, OnlyLowercaseAsciiStartsOne) {
  struct Row {
    std::string line;
    bool expected;
  } rows[] = {
      {.line = "", .expected = false},
      {.line = "a", .expected = true},
      {.line = "z end", .expected = true},
      {.line = "`", .expected = false},  // 96
      {.line = "{", .expected = false},  // 123
      {.line = "A", .expected = false},
      {.line = " b", .expected = false},
      {.line = "\tb", .expected = false},
      {.line = "1b", .expected = false},
      {.line = "\xC3\xA9t\xC3\xA9", .expected = false},  // é in UTF-8
      {.line = "\x82\xA0", .expected = false},           // a Shift-JIS lead byte
  };
  for (const Row& row : rows) EXPECT_EQ(IsContinuationLine(row.line), row.expected) << row.line;
}

struct JoinCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Every case runs with whole reads and with one byte at a time, so that each line end also
// falls across a buffer boundary.
void ExpectJoins(const JoinCase& row, const JoinOptions& options = {}) {
  // Whole reads into the default buffer.
  EXPECT_EQ(test::Join(row.input, kDefaultBufferSize, std::string::npos, options), row.expected)
      << row.name;
  // One-byte buffers, so every CR LF pair is split between buffers.
  EXPECT_EQ(test::Join(row.input, 1, std::string::npos, options), row.expected)
      << row.name << ", 1-byte buffers";
  // A 3-byte buffer that is filled one byte per read.
  EXPECT_EQ(test::Join(row.input, 3, 1, options), row.expected) << row.name << ", 1-byte reads";
}

TEST(JoinContinuationLines, JoinsLinesThatStartLowercase) {
  // The expected outputs can be traced by line starts. In "continuation after empty line", b joins
  // onto the empty line, so that line disappears: "A\r\n\r\nb" becomes "A", a line end, then "b".
  // In "front group" the first line starts lowercase, so there is no line end in front, and "two"
  // joins onto "one". In "spaces only", b joins onto the line of spaces.
  const JoinCase rows[] = {
      {.name = "empty file", .input = "", .expected = "\r\n"},
      {.name = "one continuation line", .input = "abc", .expected = "abc\r\n"},
      {.name = "one other line", .input = "Abc", .expected = "\r\nAbc\r\n"},
      {.name = "sentence",
       .input = "The cat\r\nsat on\r\nthe mat.",
       .expected = "\r\nThe catsat onthe mat.\r\n"},
      {.name = "no separator added", .input = "Zebra \r\napple", .expected = "\r\nZebra apple\r\n"},
      {.name = "empty lines kept", .input = "A\r\n\r\n\r\nB", .expected = "\r\nA\r\n\r\n\r\nB\r\n"},
      {.name = "continuation after empty line",
       .input = "A\r\n\r\nb",
       .expected = "\r\nA\r\nb\r\n"},
      {.name = "leading space", .input = "A\r\n b", .expected = "\r\nA\r\n b\r\n"},
      {.name = "digit, bracket, capital",
       .input = "A\r\n1b\r\n(b\r\nBb",
       .expected = "\r\nA\r\n1b\r\n(b\r\nBb\r\n"},
      {.name = "spaces only", .input = "A\r\n   \r\nb", .expected = "\r\nA\r\n   b\r\n"},
      {.name = "front group",
       .input = "one\r\ntwo\r\nThree\r\nfour",
       .expected = "onetwo\r\nThreefour\r\n"},
      {.name = "ends with CR LF", .input = "A\r\nb\r\n", .expected = "\r\nAb\r\n"},
      {.name = "ends with two CR LF", .input = "A\r\n\r\n", .expected = "\r\nA\r\n\r\n"},
      {.name = "only CR LF", .input = "\r\n", .expected = "\r\n\r\n"},
      {.name = "lone CR", .input = "A\rb\rC\r", .expected = "\r\nAb\r\nC\r\n"},
      {.name = "lone LF", .input = "A\nb\nC\n", .expected = "\r\nAb\r\nC\r\n"},
      {.name = "LF CR is two line ends", .input = "A\n\rB", .expected = "\r\nA\r\n\r\nB\r\n"},
      {.name = "LF first line lowercase", .input = "a\nb\nC", .expected = "ab\r\nC\r\n"},
      {.name = "mixed line ends",
       .input = "A\r\nb\rc\nD\n\r\ne",
       .expected = "\r\nAbc\r\nD\r\ne\r\n"},
      {.name = "bytes above 127 pass unchanged",
       .input = "\x82\xA0\r\n\xFF\x00z"s,
       .expected = "\r\n\x82\xA0\r\n\xFF\x00z\r\n"s},
      {.name = "NUL is text", .input = "\0\r\n\0"s, .expected = "\r\n\0\r\n\0\r\n"s},
  };
  for (const JoinCase& row : rows) ExpectJoins(row);
}

TEST(JoinContinuationLines, KeepsByteOrderMarksAndEncoding) {
  // Only a whole three-byte UTF-8 mark is kept apart, so the line end for a capital first line
  // goes after it; two of its bytes are ordinary text. In UTF-16 only a full unit is a CR or a
  // letter: a unit with a nonzero high byte starts no continuation, and an odd last byte is copied
  // after the final line end.
  const JoinCase rows[] = {
      {.name = "UTF-8 BOM before a continuation line",
       .input = "\xEF\xBB\xBF"
                "ab\r\ncd",
       .expected = "\xEF\xBB\xBF"
                   "abcd\r\n"},
      {.name = "UTF-8 BOM before a capital",
       .input = "\xEF\xBB\xBF"
                "Ab\r\ncd",
       .expected = "\xEF\xBB\xBF\r\nAbcd\r\n"},
      {.name = "UTF-8 BOM alone", .input = "\xEF\xBB\xBF", .expected = "\xEF\xBB\xBF\r\n"},
      {.name = "part of a BOM is text", .input = "\xEF\xBB", .expected = "\r\n\xEF\xBB\r\n"},
      {.name = "UTF-16 LE",
       .input = "\xFF\xFE"
                "A\0\r\0\n\0b\0\n\0C\0"s,
       .expected = "\xFF\xFE\r\0\n\0A\0b\0\r\0\n\0C\0\r\0\n\0"s},
      {.name = "UTF-16 BE",
       .input = "\xFE\xFF\0a\0\r\0b\0\r\0\n\0\r\0\n"s,
       .expected = "\xFE\xFF\0a\0b\0\r\0\n\0\r\0\n"s},
      {.name = "UTF-16 LE: a CR byte inside a unit is not a line end",
       .input = "\xFF\xFE"
                "A\x0D"
                "a\0"s,
       .expected = "\xFF\xFE\r\0\n\0A\x0D"
                   "a\0\r\0\n\0"s},
      {.name = "UTF-16 BE: a-z needs a zero high byte",
       .input = "\xFE\xFF\0A\0\r\x01"
                "a"s,
       .expected = "\xFE\xFF\0\r\0\n\0A\0\r\0\n\x01"
                   "a\0\r\0\n"s},
      {.name = "UTF-16 odd last byte kept",
       .input = "\xFF\xFE"
                "a\0\r\0X"s,
       .expected = "\xFF\xFE"
                   "a\0\r\0\n\0X"s},
      {.name = "UTF-16 BOM alone", .input = "\xFF\xFE", .expected = "\xFF\xFE\r\0\n\0"s},
  };
  for (const JoinCase& row : rows) ExpectJoins(row);
}

TEST(JoinContinuationLines, SpaceAtJoinsWhereTheLineHasNone) {
  // A space is added at a join only when the line before ends in something other than a space, tab
  // or hyphen and is not empty. In "after lone line ends", b and c each join onto an empty line,
  // so they get no space and stay on lines of their own.
  const JoinCase rows[] = {
      {.name = "words",
       .input = "The cat\r\nsat on\nthe\rmat.",
       .expected = "\r\nThe cat sat on the mat.\r\n"},
      {.name = "first line of the file", .input = "abc\r\ndef", .expected = "abc def\r\n"},
      {.name = "after an empty line", .input = "A\r\n\r\nb\nc", .expected = "\r\nA\r\nb c\r\n"},
      {.name = "after lone line ends", .input = "A\n\nb\r\rc", .expected = "\r\nA\r\nb\r\nc\r\n"},
      {.name = "space, tab or hyphen already there",
       .input = "A \r\nb\t\nc-\rd",
       .expected = "\r\nA b\tc-d\r\n"},
      {.name = "other lines untouched",
       .input = "A\r\nB\n1\r\n b",
       .expected = "\r\nA\r\nB\r\n1\r\n b\r\n"},
      {.name = "line of spaces", .input = "A\r\n  \r\nb", .expected = "\r\nA\r\n  b\r\n"},
      {.name = "after a UTF-8 BOM",
       .input = "\xEF\xBB\xBF"
                "ab\r\ncd",
       .expected = "\xEF\xBB\xBF"
                   "ab cd\r\n"},
      {.name = "BOM then a line end",
       .input = "\xEF\xBB\xBF\nab",
       .expected = "\xEF\xBB\xBF\r\nab\r\n"},
      {.name = "UTF-16 LE",
       .input = "\xFF\xFE"
                "a\0\r\0\n\0b\0-\0\n\0c\0\n\0\n\0d\0"s,
       .expected = "\xFF\xFE"
                   "a\0 \0b\0-\0c\0\r\0\n\0d\0\r\0\n\0"s},
      {.name = "UTF-16 BE",
       .input = "\xFE\xFF\0A\0\r\0b\0\t\0\r\0\n\0c"s,
       .expected = "\xFE\xFF\0\r\0\n\0A\0 \0b\0\t\0c\0\r\0\n"s},
  };
  for (const JoinCase& row : rows) ExpectJoins(row, {.spaceAtJoins = true});
}

// Long lines, so that the joins fall inside the kernels' blocks and across their seams.
TEST(JoinContinuationLines, SpaceAtJoinsInsideLongText) {
  std::string input, expected = "\r\n";
  for (int line = 0; line < 200; ++line) {
    const std::string words(static_cast<std::size_t>(line % 70), 'w');
    const char* ends[] = {"\r\n", "\n", "\r"};
    input += (line % 9 == 0 ? "W" : "w") + words + ends[line % 3];
    if (line % 9 == 0 && line > 0) expected += "\r\n";
    if (line % 9 != 0) expected += ' ';
    expected += (line % 9 == 0 ? "W" : "w") + words;
  }
  // The output ends with one line end after the last line.
  expected += "\r\n";
  ExpectJoins({.name = "long text", .input = input, .expected = expected}, {.spaceAtJoins = true});
}

}  // namespace
}  // namespace parafold
