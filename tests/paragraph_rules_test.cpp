// The paragraph mode's rules on small documents that show each one: indentation and margins, the
// width of a line, lowercase labels, lines that ended early, sentence ends in documents that mark
// their paragraphs, paragraphs across empty lines and page breaks, and page furniture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "conversion/join/document_shape.h"
#include "conversion/join/line_scan.h"
#include "conversion/join/line_shape.h"
#include "conversion/join/paragraph_pass.h"
#include "memory_stream.h"
#include "text_kept.h"

namespace parafold {
namespace {

// The mode without a dictionary ("zz" has none): a split word the text does not show whole or
// hyphenated elsewhere loses its hyphen.
std::string Restore(const std::string& text, bool dropFurniture = false) {
  test::StringSource learn(text), source(text);
  test::StringSink sink;
  join::RestoreParagraphs(&learn, source, sink,
                          {.language = "zz", .dropPageFurniture = dropFurniture});
  return sink.text;
}

// Full lines of the document's measure: one that goes on, one that ends a sentence.
const std::string kOn = "It was a line of text set as wide as the page allowed it to be set,";
const std::string kEnd = "It was a line of text set as wide as the page allowed, and it ended.";
const std::string kLower = "twelve steps of the tower, past the oil room and the watch room, and";
const std::string kThree = kOn + "\n" + kOn + "\n" + kOn + "\n";
const std::string kThreeJoined = kOn + " " + kOn + " " + kOn;
const std::string kMargin(10, ' '), kIndent(14, ' ');
const std::string kDash = "\xE2\x80\x94", kOpen = "\xE2\x80\x9C", kClose = "\xE2\x80\x9D";

struct Case {
  const char* name;
  std::string input;
  std::string expected;
  bool dropFurniture = false;
};

TEST(ParagraphRules, DocumentsAsTheyAreSet) {
  const Case cases[] = {
      // A line is read after its indentation; a joined line's indentation becomes the one space.
      {"indented prose",
       "    " + kOn + "\n    " + kOn + "\n    " + kOn + "\n    and so it ended.\n",
       "    " + kThreeJoined + " and so it ended.\r\n"},
      {"a margin, and a paragraph's first line indented beyond it",
       kMargin + kOn + "\n" + kMargin + kOn + "\n" + kMargin + kOn + "\n" + kIndent +
           "Another paragraph begins.\n",
       kMargin + kThreeJoined + "\r\n" + kIndent + "Another paragraph begins.\r\n"},
      // A word split before a capital inside it: a name the text writes whole loses the hyphen,
      // as a word in capitals does; a compound the text never writes whole keeps it.
      {"a name with a capital inside, split before it",
       "LilyPond and PostScript.\n" + kThree +
           "and as it was set as wide as the page allowed it, its free Lily-\n"
           "Pond writes text set as wide as the page allowed it to be as Post-\n"
           "Script set as wide as the page allowed it to be set, with Anglo-\n"
           "Saxon names set as wide as the page allowed it to be set, OP-\n"
           "TIONAL fields are OPTIONAL.\n",
       "LilyPond and PostScript.\r\n" + kThreeJoined +
           " and as it was set as wide as the page allowed it, its free LilyPond writes text set"
           " as wide as the page allowed it to be as PostScript set as wide as the page allowed"
           " it to be set, with Anglo-Saxon names set as wide as the page allowed it to be set,"
           " OPTIONAL fields are OPTIONAL.\r\n"},
      // Widths: a line in capitals is full with fewer characters than one in lowercase.
      {"a line in capitals is full",
       kThree + "THE SUPPLIER SHALL NOT BE LIABLE FOR ANY DIRECT\nOR INDIRECT LOSS.\n",
       kThreeJoined + " THE SUPPLIER SHALL NOT BE LIABLE FOR ANY DIRECT OR INDIRECT LOSS.\r\n"},
      {"a line whose next word would not have fitted",
       kThree + "It was a line of text set as wide as the page\nInternationalisation, it said.\n",
       kThreeJoined + " It was a line of text set as wide as the page Internationalisation, it " +
           "said.\r\n"},
      {"a line that ended early before a capital", kThree + "It was a short line\nThe next one.\n",
       kThreeJoined + " It was a short line\r\nThe next one.\r\n"},
      // Items with lowercase labels, where the document has a list of them.
      {"lowercase labels open items",
       kThree + "se entiende por:\na) la primera cosa,\nb) la segunda cosa.\n",
       kThreeJoined + " se entiende por:\r\na) la primera cosa,\r\nb) la segunda cosa.\r\n"},
      {"one label is no list", kThree + "a) word.\n", kThreeJoined + " a) word.\r\n"},
      // A lowercase start after a line that ended early, where both are short: code, verse.
      {"short lines stay apart",
       kThree + "a canvas follows.\nfrom reportlab import canvas\ncanvas.save()\n",
       kThreeJoined + " a canvas follows.\r\nfrom reportlab import canvas\r\ncanvas.save()\r\n"},
      {"a note in a narrower block goes on",
       kThree + "Note: users of Windows have to use\ndouble quotes in place of single ones\n",
       kThreeJoined + " Note: users of Windows have to use double quotes in place of single " +
           "ones\r\n"},
      {"a short line before a full one in lowercase",
       kEnd + "\nAt the\nbottom of the crate, wrapped in oilcloth, was a letter with its seal,\n" +
           kOn + "\n",
       kEnd + "\r\nAt the bottom of the crate, wrapped in oilcloth, was a letter with its " +
           "seal, " + kOn + "\r\n"},
      // A sentence's end inside a paragraph, where the document marks paragraphs.
      {"paragraphs marked by empty lines",
       kOn + "\n" + kEnd + "\n" + kOn + "\nshort end.\n\n" + kOn + "\nshort end.\n\n" + kOn +
           "\nshort end.\n\n" + kOn + "\nshort end.\n",
       kOn + " " + kEnd + " " + kOn + " short end.\r\n\r\n" + kOn + " short end.\r\n\r\n" + kOn +
           " short end.\r\n\r\n" + kOn + " short end.\r\n"},
      {"no marks: a sentence's end ends the paragraph", kOn + "\n" + kEnd + "\n" + kThree,
       kOn + " " + kEnd + "\r\n" + kThreeJoined + "\r\n"},
      // Across empty lines and form feeds.
      {"a split word across an empty line", kThree + "de su ex-\n\nperiencia y\n",
       kThreeJoined + " de su experiencia y\r\n"},
      {"a form feed before a page's first line", kThree + "\fand so it went on.\n",
       kThreeJoined + " and so it went on.\r\n"},
      {"a column break", kThree + "\n\f\nand so on.\n", kThreeJoined + " and so on.\r\n"},
      {"not after a sentence's end", kThree + kEnd + "\n\nand then.\n",
       kThreeJoined + " " + kEnd + "\r\n\r\nand then.\r\n"},
      {"not onto a short line", "Title\n\nthe text.\n", "Title\r\n\r\nthe text.\r\n"},
      // Page furniture is never glued into prose; it is dropped only when asked.
      {"a page number in roman numerals", kThree + "xxv\ncontinued here.\n",
       kThreeJoined + "\r\nxxv\r\ncontinued here.\r\n"},
      {"a page number padded with blanks", kThree + "xxv" + std::string(30, ' ') + "\ncontinued.\n",
       kThreeJoined + "\r\nxxv" + std::string(30, ' ') + "\r\ncontinued.\r\n"},
      {"a page number between empty lines", kThree + "\n12\n\ncontinued here.\n",
       kThreeJoined + "\r\n\r\n12\r\n\r\ncontinued here.\r\n"},
      {"a page number dropped", kThree + "\n12\n\ncontinued here.\n",
       kThreeJoined + " continued here.\r\n", true},
      {"a word of roman letters is no numeral", kThree + "civil\n" + kLower + "\n",
       kThreeJoined + " civil " + kLower + "\r\n"},
      // A table of contents: each entry ends with leaders and its page number.
      {"entries of a table of contents",
       kThree + "1 Introduction . . . . . . . . . . . 3\n2.2 first steps and more . . . . . 7\n" +
           "index of terms .......................... xii\n",
       kThreeJoined + "\r\n1 Introduction . . . . . . . . . . . 3\r\n2.2 first steps and more " +
           ". . . . . 7\r\nindex of terms .......................... xii\r\n"},
      {"an ellipsis and a number are no leader", kThree + "the count went on... 12\nmore came.\n",
       kThreeJoined + " the count went on... 12 more came.\r\n"},
      // Times and quantities that look like section numbers, in running text.
      {"a time is no heading",
       kThree + "9.14 Uhr traf der Zug in Berlin ein, und alle Fahrgaeste stiegen aus,\n",
       kThreeJoined + " 9.14 Uhr traf der Zug in Berlin ein, und alle Fahrgaeste stiegen aus,\r\n"},
      {"speech broken off",
       kThree + "It was a line of text set as wide as the page allowed that tin can" + kDash +
           kClose + "\n" + kOpen + "Can wait.\n",
       kThreeJoined + " It was a line of text set as wide as the page allowed that tin can" +
           kDash + kClose + "\r\n" + kOpen + "Can wait.\r\n"},
  };
  for (const Case& c : cases) {
    const std::string output = Restore(c.input, c.dropFurniture);
    EXPECT_EQ(output, c.expected) << c.name;
    if (!c.dropFurniture) {
      EXPECT_EQ(test::FirstLostByte(c.input, output), std::string::npos) << c.name;
    }
  }
}

// A manual whose short lines (its options, its code) outnumber its prose: the prose's full lines
// still set the measure, so a code example after a short line stays apart from the prose.
TEST(ParagraphRules, AManualsShortLinesDoNotHideItsMeasure) {
  std::string text;
  for (int i = 0; i < 16; ++i)
    text += "-o" + std::to_string(i) + "   Sets option " + std::to_string(i) + ".\n";
  text += kOn + "\n" + kOn + "\n" + kOn + "\nthe statement\n   CALL X USING Y.\n" +
          "will be converted into C like this:\n   int (*f)() = resolve(x);\n";
  EXPECT_NE(Restore(text, false)
                .find("\r\n   CALL X USING Y.\r\nwill be converted into C like " +
                      std::string("this:\r\n   int (*f)() = resolve(x);\r\n")),
            std::string::npos);
}

// Running heads: a line repeated at the edges of pages, with the page's number beside it, after
// it or before it in roman numerals (which a head that starts with a roman letter may not hide).
// Lines of the text that start with the head's first letter are no heads.
TEST(ParagraphRules, RunningHeadsStayApartOrAreDropped) {
  const std::string title = "The Keeper of Hollow Point";
  const std::string last = "She did not open it on the landing; she carried it up the hundred and";
  const std::string roman[] = {"i", "ii", "iii", "iv"};
  const struct {
    const char* name;
    std::string (*head)(const std::string& title, const std::string& roman, int page);
  } styles[] = {
      {"number after", [](const std::string& t, const std::string&,
                          int page) { return t + "          " + std::to_string(page); }},
      {"roman before",
       [](const std::string& t, const std::string& r, int) { return r + "          " + t; }},
      {"roman letter first", [](const std::string&, const std::string& r,
                                int) { return r + "          Into the Hollow"; }},
  };
  for (const auto& style : styles) {
    std::string text = style.head(title, roman[0], 1) + "\n" + kThree + last + "\n";
    for (int page = 2; page <= 4; ++page) {
      text += "\f" + style.head(title, roman[page - 1], page) + "\n" + kLower + "\n" +
              "The lamp was lit; the keeper's log lay open on the table by the stair,\n" +
              "Then the wind rose, and the sea beyond the point began to work at the\n" + last +
              "\n";
    }
    const std::string head2 = style.head(title, roman[1], 2);
    const std::string kept = Restore(text);
    EXPECT_NE(kept.find("and\r\n\f" + head2 + "\r\n" + kLower), std::string::npos)
        << style.name << "\n"
        << kept;
    EXPECT_EQ(test::FirstLostByte(text, kept), std::string::npos) << style.name;
    const std::string dropped = Restore(text, true);
    EXPECT_EQ(dropped.find(head2), std::string::npos) << style.name << "\n" << dropped;
    EXPECT_NE(dropped.find(last + " " + kLower + " The lamp"), std::string::npos)
        << style.name << "\n"
        << dropped;
  }
}

// The widths summed 16 bytes at a time are the table's, at every length and offset, for every
// byte (continuation bytes, controls, NUL among them).
TEST(ParagraphRules, LineWidthsAreTheTablesSum) {
  std::mt19937 random(21);
  for (int round = 0; round < 2000; ++round) {
    std::string line(1 + round % 90, ' ');
    for (char& c : line) c = static_cast<char>(random());
    const std::size_t from = static_cast<std::size_t>(round % 7) % line.size();
    std::size_t expected = 0;
    for (std::size_t i = from; i < line.size(); ++i) {
      expected += join::kByteWidth[static_cast<unsigned char>(line[i])];
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    ASSERT_EQ(join::ByteWidths(bytes, bytes + from, line.size() - from), expected) << round;
  }
}

// A line's head is its code points after the indentation, the first 128 of them: ASCII taken
// 16 bytes at a time up to the first byte that is not, at every length and offset.
TEST(ParagraphRules, LineHeadsAreTheLinesCodePoints) {
  std::mt19937 random(23);
  for (int round = 0; round < 2000; ++round) {
    std::string line(static_cast<std::size_t>(random() % 150), 'a');
    for (char& c : line) c = static_cast<char>(' ' + random() % 95);
    if (round % 2 == 0 && !line.empty()) line[random() % line.size()] = '\xC3';  // a lead byte
    if (round % 2 == 0 && !line.empty()) line.insert(random() % line.size(), "\xC3\xA9");
    const std::size_t indent = static_cast<std::size_t>(round % 5) % (line.size() + 1);
    const join::LineHead head = join::HeadOf<join::ByteUnits>(line, indent);
    std::u32string expected;
    std::string_view rest = std::string_view(line).substr(indent);
    while (!rest.empty() && expected.size() < head.text.size()) {
      const join::CodePoint c = join::Codec<join::ByteUnits>::First(rest);
      expected += c.known ? c.value : U'\uFFFD';
      rest.remove_prefix(join::Step(c, rest.size()));
    }
    ASSERT_EQ(std::u32string(head.text.data(), head.size), expected) << round;
    ASSERT_EQ(head.complete, rest.empty()) << round;
  }
}

// Every line scanner this processor runs reads the lines as the byte loop does (their ends,
// widths and first words), on random bytes heavy in line ends and blanks, at every offset and
// batch size; and the byte loop's width and first word are the line's shape (ShapeOf) where the
// line starts with a letter and ends with none of its blanks.
TEST(ParagraphRules, LineScannersReadAsTheByteLoop) {
  join::NamedLineScanner scanners[3];
  const std::size_t count = join::LineScanners(scanners);
  ASSERT_STREQ(scanners[0].name, "plain");
  static constexpr char kHeavy[] = {'\r', '\n', ' ', ' ', ' ', '\t', '\f', 'a', 'Z', '5', '@', '['};
  std::mt19937 random(22);
  for (int round = 0; round < 3000; ++round) {
    std::string text(1 + round % 300, ' ');
    for (char& c : text) {
      const unsigned pick = random() % 4;
      c = pick == 0 ? kHeavy[random() % sizeof kHeavy] : static_cast<char>(random());
      if (pick == 1 && round % 3 == 0) c = 'x';  // long runs without a line end
    }
    const std::size_t from = static_cast<std::size_t>(round % 37) % text.size();
    const char* begin = text.data() + from;
    const char* end = text.data() + text.size();
    const std::size_t most = 1 + round % 20;
    join::ScannedLine expected[20], got[20];
    const std::size_t lines = scanners[0].scan(begin, end, expected, most);
    for (std::size_t s = 1; s < count; ++s) {
      ASSERT_EQ(scanners[s].scan(begin, end, got, most), lines) << scanners[s].name << round;
      for (std::size_t i = 0; i < lines; ++i) {
        const auto same = [](const join::ScannedLine& a, const join::ScannedLine& b) {
          return a.begin == b.begin && a.end == b.end && a.width == b.width &&
                 a.indent == b.indent && a.firstBlank == b.firstBlank;
        };
        ASSERT_TRUE(same(expected[i], got[i]))
            << scanners[s].name << ", round " << round << ", line " << i;
      }
    }
    for (std::size_t i = 0; i < lines; ++i) {
      const std::string_view line(expected[i].begin,
                                  static_cast<std::size_t>(expected[i].end - expected[i].begin));
      const std::size_t indent = expected[i].indent;
      if (indent >= line.size() || !std::isalpha(static_cast<unsigned char>(line[indent])) ||
          line.back() == ' ' || line.back() == '\t') {
        continue;
      }
      const join::LineShape shape = join::ShapeOf<join::ByteUnits>(line);
      ASSERT_EQ(indent, shape.indentBytes) << round;
      ASSERT_EQ(std::min(expected[i].width, join::kWidestLine), shape.width) << round;
      if (expected[i].firstBlank != nullptr) {  // where ShapeOf's first word ends
        const auto* const bytes = reinterpret_cast<const unsigned char*>(line.data());
        ASSERT_EQ(join::ByteWidths(
                      bytes, bytes + indent,
                      static_cast<std::size_t>(expected[i].firstBlank - line.data()) - indent),
                  shape.firstWord)
            << round;
      }
    }
  }
}

}  // namespace
}  // namespace parafold
