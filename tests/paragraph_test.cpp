// The paragraph mode: its rule at its edges, on text read in pieces of any size, in UTF-8 and
// UTF-16, and the promise that no text is lost.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "conversion/join/paragraph_pass.h"
#include "memory_stream.h"
#include "reference_paragraphs.h"
#include "text_kept.h"
#include "watchdog.h"

namespace parafold {
namespace {

using join::ParagraphSettings;
using join::RestoreParagraphs;

// The mode on `text`, learnt from a first reading, its reads `chunk` bytes at most and only
// `lookAhead` bytes read ahead, so that a small chunk cuts lines, code points and line ends.
std::string Restore(const std::string& text, std::size_t chunk = std::string::npos,
                    std::size_t lookAhead = 0) {
  test::StringSource learn(text), source(text, chunk);
  test::StringSink sink;
  RestoreParagraphs(&learn, source, sink, {.language = "", .lookAhead = lookAhead});
  return sink.text;
}

// A line of the width the document's full lines have.
const std::string kFull = "It was a line of text set as wide as the page allowed it to be set,";
const std::string kFullLines = kFull + "\n" + kFull + "\n" + kFull + "\n";

// A full line of Chinese: 32 ideographs (U+4E2D, U+6587).
const std::string kHan = [] {
  std::string line;
  for (int i = 0; i < 16; ++i) line += "\xE4\xB8\xAD\xE6\x96\x87";
  return line;
}();

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(ParagraphMode, JoinsWhatIsInsideAParagraphOnly) {
  const Case cases[] = {
      {"empty text", "", ""},
      {"one line", "One line", "One line\r\n"},
      {"blank lines stay", "A\n\n\nB\n", "A\r\n\r\n\r\nB\r\n"},
      {"lowercase joins with a space", "The cat\nsat down.\n", "The cat sat down.\r\n"},
      {"no space after a blank", "The cat \nsat.\n", "The cat sat.\r\n"},
      {"never onto an empty line", "A\n\nb\n", "A\r\n\r\nb\r\n"},
      {"Cyrillic lowercase", "\xD0\x9A\xD0\xBE\xD1\x82\n\xD1\x81\xD0\xB8\xD0\xB4\xD0\xB8\xD1\x82",
       "\xD0\x9A\xD0\xBE\xD1\x82 \xD1\x81\xD0\xB8\xD0\xB4\xD0\xB8\xD1\x82\r\n"},
      {"Greek lowercase", "\xCE\x91\n\xCE\xB2\n", "\xCE\x91 \xCE\xB2\r\n"},
      {"Latin-1 bytes: a-z only", "A\n\xE9t\xE9\nb\n", "A\r\n\xE9t\xE9 b\r\n"},
      {"short lines stay apart", "Title\nThe text.\n", "Title\r\nThe text.\r\n"},
      {"uppercase after a full line", kFullLines + "And so on.\n",
       kFull + " " + kFull + " " + kFull + " And so on.\r\n"},
      {"digit and quote after a full line",
       kFullLines + "1887 came.\n" + kFull + "\n\xE2\x80\x9CSo.\n",
       kFull + " " + kFull + " " + kFull + " 1887 came.\r\n" + kFull + " \xE2\x80\x9CSo.\r\n"},
      {"a sentence ends the line", kFull + "\n" + kFull + ".\nNext.\n" + kFull + ":\nNext.\n",
       kFull + " " + kFull + ".\r\nNext.\r\n" + kFull + ":\r\nNext.\r\n"},
      {"a sentence ends before a closing quote", kFullLines + kFull + ".\xE2\x80\x9D\nNext.\n",
       kFull + " " + kFull + " " + kFull + " " + kFull + ".\xE2\x80\x9D\r\nNext.\r\n"},
      {"full-width full stop", kFullLines + kFull + "\xE3\x80\x82\nNext.\n",
       kFull + " " + kFull + " " + kFull + " " + kFull + "\xE3\x80\x82\r\nNext.\r\n"},
      {"list items and headings stay apart",
       kFullLines + "\xE2\x80\xA2 item\n" + kFull + "\n1. item\n" + kFull + "\n(b) item\n" + kFull +
           "\n2.1 Results\n" + kFull + "\n- item\n",
       kFull + " " + kFull + " " + kFull + "\r\n\xE2\x80\xA2 item\r\n" + kFull + "\r\n1. item\r\n" +
           kFull + "\r\n(b) item\r\n" + kFull + "\r\n2.1 Results\r\n" + kFull + "\r\n- item\r\n"},
      {"quantities and years are no headings or items",
       kFullLines + "0.4 W came.\n" + kFull + "\n(2019) said.\n" + kFull + "\n14 Hz rang.\n",
       kFull + " " + kFull + " " + kFull + " 0.4 W came.\r\n" + kFull + " (2019) said.\r\n" +
           kFull + " 14 Hz rang.\r\n"},
      {"Chinese: nothing between ideographs",
       std::string(3, '\n') + kHan + "\n" + kHan + "\n" + kHan + "\n" + kHan + "\xE3\x80\x82\n" +
           "\xE4\xB8\xAD\n",
       "\r\n\r\n\r\n" + kHan + kHan + kHan + kHan + "\xE3\x80\x82\r\n\xE4\xB8\xAD\r\n"},
      {"soft hyphen dropped", "A soft\xC2\xAD\nhyphen.\n", "A softhyphen.\r\n"},
      {"soft hyphen before uppercase", "Pro\xC2\xAD\nDuct.\n", "ProDuct.\r\n"},
      {"split word shown whole elsewhere", "An exam-\nple, one example.\n",
       "An example, one example.\r\n"},
      {"compound shown hyphenated elsewhere", "A well-\nknown, well-known cat.\n",
       "A well-known, well-known cat.\r\n"},
      {"hyphen after a non-letter", "A 1-\nb\n", "A 1-b\r\n"},
      {"CR and CR LF end lines", "The cat\r\rsat\r\nhere", "The cat\r\n\r\nsat here\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Restore(c.input), c.expected) << c.name;
}

// A document of nothing but full lines is one paragraph where no sentence ends a line; one of
// short lines only (verse, a list) is never joined but for lowercase starts.
TEST(ParagraphMode, DocumentsOfOneKindOfLine) {
  std::string full, expected;
  for (int i = 0; i < 10; ++i) {
    full += (i == 0 ? "" : "\n") + kFull;
    expected += (i == 0 ? "" : " ") + kFull;
  }
  EXPECT_EQ(Restore(full), expected + "\r\n");
  EXPECT_EQ(Restore("Roses are red\nViolets are blue\nSugar is sweet\nand so are you\n"),
            "Roses are red\r\nViolets are blue\r\nSugar is sweet and so are you\r\n");
}

// Random text from the characters that matter: multibyte letters, line ends, hyphens, soft
// hyphens, bytes that are not UTF-8, NUL.
std::string RandomText(std::mt19937& random, std::size_t pieces) {
  static const char* const kPieces[] = {"a",
                                        "Z",
                                        " ",
                                        "-",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "word",
                                        "Word",
                                        "1.",
                                        ".",
                                        "\xC3\xA9",
                                        "\xD0\xB4",
                                        "\xC2\xAD",
                                        "\xE2\x80\x90",
                                        "\xE2\x80\xA2 ",
                                        "\xFF",
                                        "\xE2\x80",
                                        "\0",
                                        "\xE2\x80\x9C",
                                        kFull.c_str(),
                                        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t which = pick(random);
    text += which == 18 ? std::string(1, '\0') : std::string(kPieces[which]);
  }
  return text;
}

std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {  // enough of UTF-8 for the pieces above
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t value = c;
    std::size_t length = 1;
    if (c >= 0xE0 && i + 2 < utf8.size()) {
      value = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      value = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
      length = 2;
    }
    units += static_cast<char16_t>(value);
    i += length;
  }
  units += u'\xD800';  // a lone surrogate
  units += u"x";
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

// Reads of any size give the same bytes as one read: code points, surrogate pairs and CR LF
// split between two reads, a hyphen as the last byte of a read.
TEST(ParagraphMode, ReadsOfAnySizeGiveTheSameText) {
  std::mt19937 random(14);
  for (int round = 0; round < 300; ++round) {
    std::string text = RandomText(random, 1 + round % 60);
    if (round % 3 == 1) text = Utf16(text, round % 2 == 0);
    if (round % 3 == 2) text = "\xEF\xBB\xBF" + text;
    const std::string whole = Restore(text);
    for (const std::size_t chunk : {1, 2, 3, 5, 7}) {
      ASSERT_EQ(Restore(text, chunk, 1), whole) << "round " << round << ", reads of " << chunk;
    }
  }
}

// The check itself: a dropped hyphen, a space added, a joined line's indentation dropped, and a
// soft hyphen dropped before a line that starts with the soft hyphen's own first byte pass; a
// byte lost is found where it was.
TEST(ParagraphMode, LostBytesAreFound) {
  struct Row {
    const char* input;
    const char* output;
    std::size_t lost;
  } rows[] = {
      {"a-\nb\nc", "ab c", std::string::npos},
      {"well-\nknown", "well-known", std::string::npos},
      {"'\xC2\xAD\r\xC2\x80", "'\xC2\x80", std::string::npos},
      {"one\ntwo", "onetw", 5},  // offsets in the text without its line ends
      {"one\ntwo", "ontwo", 2},
      {"a-\nb", "a-", 2},
      {"one\n  \ftwo", "one two", std::string::npos},   // a joined line's indentation
      {"one\n\n \ntwo", "one two", std::string::npos},  // and a blank line's blanks
      {"one t\nwo", "onet wo", 3},                      // a blank inside a line is kept
      {"  one", "one", 0},                              // the first line is joined onto nothing
  };
  for (const Row& row : rows) {
    EXPECT_EQ(test::FirstLostByte(row.input, row.output), row.lost) << row.input;
  }
}

void ExpectNothingLost(const std::string& input, const std::string& output) {
  const std::size_t lost = test::FirstLostByte(input, output);
  EXPECT_EQ(lost, std::string::npos) << "lost at input byte " << lost;
}

TEST(ParagraphMode, NoTextIsLost) {
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(random, 1 + round % 80);
    ExpectNothingLost(text, Restore(text));
    if (HasFailure()) return;
  }
  const std::string hyphens(100000, '-');
  ExpectNothingLost(hyphens, Restore(hyphens));
}

// The streaming pass against the plain one, in UTF-8, UTF-16 and 8-bit text. No dictionary is
// opened ("zz" has none): the plain pass uses none.
TEST(ParagraphMode, MatchesThePlainPass) {
  std::mt19937 random(17);
  for (int round = 0; round < 1500; ++round) {
    std::string text = RandomText(random, 1 + round % 90);
    if (round % 4 == 1) text = Utf16(text, round % 8 == 1);
    if (round % 4 == 2) text = "\xEF\xBB\xBF" + text;
    test::StringSource learn(text), source(text, 1 + round % 13);
    test::StringSink sink;
    RestoreParagraphs(&learn, source, sink, {.language = "zz", .lookAhead = 1});
    ASSERT_EQ(sink.text, test::RestoreParagraphsPlainly(text)) << "round " << round;
  }
}

// Pages with the furniture books carry: a running head with the page's number after it or before
// it (arabic or roman, two blanks or a tab apart, on alternate pages or on all), a page number
// alone at the foot, a form feed between pages; heads that start with a digit, a roman numeral's
// letter, another letter or one beyond ASCII, and lines of text that start as the heads do.
std::string PagedText(std::mt19937& random) {
  static const char* const kTitles[] = {
      "The Keeper of Hollow Point", "Into the Hollow",
      "Chapter 2. Results",         "1 Introduction",
      "Civil Engineering Notes",    "fejezet 1: A kottaszed\xC3\xA9s",
      "\xC3\x89tudes et recherches"};
  static const char* const kLines[] = {"the keeper went on up the stair, and then",
                                       "The lamp was lit, the log lay open on the table by the",
                                       "Into the dark the beam swept on and on across the water",
                                       "Chapter 2. Results",
                                       "civil works were done by hand, stone by stone, until",
                                       "12 men had served here before him, and none had",
                                       "iv",
                                       "- 7 -",
                                       "fejezet 1: A kottaszed\xC3\xA9s",
                                       "\xC3\xA9t\xC3\xA9 came late that year, and the",
                                       "word-",
                                       "ing on the wall"};
  static const char* const kRoman[] = {"i", "ii", "iii", "iv", "v", "vi", "vii", "viii"};
  const std::string title = kTitles[random() % std::size(kTitles)];
  const unsigned style = random() % 4;  // number after, before, alternating; roman or arabic
  const bool roman = random() % 2 == 0;
  const char* const apart[] = {"  ", "          ", "\t"};
  const std::string gap = apart[random() % std::size(apart)];
  std::string text;
  const unsigned pages = 3 + random() % 5;
  for (unsigned page = 1; page <= pages; ++page) {
    const std::string number = roman ? kRoman[page - 1] : std::to_string(page);
    const bool before = style == 1 || (style >= 2 && page % 2 == 0);
    if (page > 1) text += "\f";
    text += before ? number + gap + title : title + gap + number;
    text += "\n";
    for (unsigned line = 0, lines = 2 + random() % 6; line < lines; ++line) {
      text += random() % 3 == 0 ? kFull : kLines[random() % std::size(kLines)];
      text += "\n";
    }
    if (random() % 3 == 0) text += "          " + number + "\n";
  }
  return text;
}

// The streaming pass against the plain one on paged text, with and without its furniture: the
// pass decodes only the lines that may be furniture, the plain one every line.
TEST(ParagraphMode, PagedTextMatchesThePlainPass) {
  std::mt19937 random(23);
  for (int round = 0; round < 600; ++round) {
    std::string text = PagedText(random);
    if (round % 5 == 1) text = Utf16(text, round % 10 == 1);
    for (const bool drop : {false, true}) {
      test::StringSource learn(text), source(text, 1 + round % 13);
      test::StringSink sink;
      RestoreParagraphs(&learn, source, sink,
                        {.language = "zz", .lookAhead = 1, .dropPageFurniture = drop});
      ASSERT_EQ(sink.text, test::RestoreParagraphsPlainly(text, drop))
          << "round " << round << (drop ? ", furniture dropped" : "") << "\n"
          << text;
    }
  }
}

// A line longer than the part of it that is held: written as it comes, its end still judged.
TEST(ParagraphMode, LongLinesAreWrittenAsTheyCome) {
  const std::string longLine = "X" + std::string(3 * join::kHeldLine + 17, 'x');
  const std::string text = "Start\n" + longLine + " exam-\nple and example\nnext\n";
  const std::string output = Restore(text, 4096, 1);
  EXPECT_EQ(output, "Start\r\n" + longLine + " example and example next\r\n");
}

// Standard input is learnt from what is read ahead: where that holds the whole text, the
// result is the file's.
TEST(ParagraphMode, StandardInputGivesTheFilesResult) {
  std::mt19937 random(16);
  for (int round = 0; round < 100; ++round) {
    const std::string text = RandomText(random, 200);
    test::StringSource source(text, 1 + round % 9);
    test::StringSink sink;
    RestoreParagraphs(nullptr, source, sink);
    ASSERT_EQ(sink.text, Restore(text)) << "round " << round;
  }
  // Longer than what is read ahead: both learn from the same first bytes.
  std::string text;
  while (text.size() < join::kLookAhead + (1 << 20)) text += RandomText(random, 400);
  test::StringSource source(text, 100000);
  test::StringSink sink;
  RestoreParagraphs(nullptr, source, sink);
  EXPECT_TRUE(sink.text == Restore(text));
}

// A text of many reads gives the same text with one thread as with two that read ahead and
// write behind, in UTF-8 and in UTF-16; within what is learnt from, the plain pass's.
TEST(ParagraphMode, OneThreadOrTwoGiveTheSameText) {
  const test::Watchdog watchdog;
  // Without a dictionary ("zz" has none), as the plain pass.
  const auto restore = [](const std::string& text, std::size_t chunk, unsigned threads) {
    test::StringSource learn(text), source(text, chunk);
    test::StringSink sink;
    RestoreParagraphs(&learn, source, sink, {.language = "zz", .threads = threads});
    return sink.text;
  };
  std::mt19937 random(18);
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += RandomText(random, 1000);
  const std::string learnt = text.substr(0, join::kLookAhead - 1000);
  for (const std::string& input : {learnt, text, Utf16(learnt, false), Utf16(learnt, true)}) {
    const std::string expected = input.size() <= join::kLookAhead
                                     ? test::RestoreParagraphsPlainly(input)
                                     : restore(input, std::string::npos, 1);
    for (const std::size_t chunk : {std::size_t{4093}, std::size_t{300000}}) {
      for (const unsigned threads : {1u, 2u}) {
        ASSERT_TRUE(restore(input, chunk, threads) == expected)
            << input.size() << " bytes, reads of " << chunk << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace parafold
