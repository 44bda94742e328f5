// LF line ends through every pass, and the lines each pass counts as joined.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "conversion/join/restore_text.h"
#include "memory_stream.h"
#include "reference_join.h"

namespace parafold {
namespace {

// Text of the characters the rule looks at, line ends a third of them.
std::string RandomLines(std::mt19937& random, std::size_t length) {
  static constexpr char kText[] = {'a', 'Z', ' ', '\xE9', '-', '\t', '\r', '\n', '\r', '\n'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kText - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kText[pick(random)];
  return text;
}

// The same text in every encoding the passes read: single bytes with and without UTF-8's mark,
// UTF-16 in both orders with and without a mark (the text is of U+0009..U+00E9, so it is
// recognised without one), and with a mark and an odd last byte.
std::string Encoded(const std::string& text, int encoding) {
  if (encoding == 0) return text;
  if (encoding == 1) return "\xEF\xBB\xBF" + text;
  const bool big = encoding % 2 == 0 && encoding != 6;
  std::string out = encoding < 4 || encoding == 6 ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : text) {
    out += big ? '\0' : c;
    out += big ? c : '\0';
  }
  if (encoding == 6) out += 'a';
  return out;
}

// The lines the reference joins onto the line before (a first line that starts a..z is not
// joined onto anything).
std::uint64_t JoinsOf(const std::string& text) {
  std::uint64_t joins = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (i + 1 < text.size() && text[i + 1] >= 'a' && text[i + 1] <= 'z') ++joins;
  }
  return joins;
}

TEST(LineEnds, StreamPassWritesLfAndCountsJoins) {
  std::mt19937 random(22);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  const std::size_t bufferSizes[] = {1, 2, 3, 7, 64, 4096};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomLines(random, length(random));
    const int encoding = round % 7;
    const std::string file = Encoded(text, encoding);
    const bool spaces = round % 2 == 1;
    const std::size_t bufferSize = bufferSizes[round % std::size(bufferSizes)];
    test::StringSource source(file, round % 3 == 0 ? 5 : std::string::npos);
    test::StringSink sink;
    TextStats stats;
    RestoreText(source, nullptr, sink, {.spaceAtJoins = spaces, .lineFeeds = true},
                {.bufferSize = bufferSize, .stats = &stats});
    ASSERT_EQ(sink.text, test::JoinFilePlainly(file, spaces, true))
        << "round " << round << ", encoding " << encoding << ", buffer " << bufferSize;
    // Two bytes of UTF-16 alone are too few to be recognised without a mark.
    if (encoding < 4 || encoding == 6 || text.size() >= 2) {
      ASSERT_EQ(stats.joins, JoinsOf(text)) << "round " << round << ", encoding " << encoding;
    }
  }
}

TEST(LineEnds, ChunkedPassWritesLfAndCountsJoins) {
  std::mt19937 random(23);
  std::uniform_int_distribution<std::size_t> length(0, 3000), chunk(1, 300);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomLines(random, length(random));
    const std::string file = round % 5 == 0 ? "\xEF\xBB\xBF" + text : text;
    const bool spaces = round % 2 == 1;
    const std::size_t size = round % 7 == 0 ? 1 + round % 4 : chunk(random);
    test::MemoryFile memory(file);
    test::StringSink sink;
    TextStats stats;
    RestoreText(memory, &memory, sink, {.spaceAtJoins = spaces, .lineFeeds = true},
                {.threads = 2 + round % 2u, .chunkSize = size, .stats = &stats});
    ASSERT_EQ(sink.text, test::JoinFilePlainly(file, spaces, true))
        << "round " << round << ", chunks of " << size;
    ASSERT_EQ(stats.joins, JoinsOf(text)) << "round " << round << ", chunks of " << size;
  }
}

// With CR LF every line end written is a CR LF and no CR stands alone, so LF's output is CR LF's
// with its CR units taken out.
std::string WithoutCr(const std::string& file, const std::string& output) {
  const join::TextStart start = test::StartOf(file);
  const std::size_t unit = start.encoding == join::Encoding::kBytes ? 1 : 2;
  const std::size_t cr = start.encoding == join::Encoding::kUtf16Be ? 1 : 0;
  std::string out = output.substr(0, start.markSize);
  std::size_t i = start.markSize;
  for (; i + unit <= output.size(); i += unit) {
    const bool isCr = output[i + cr] == '\r' && (unit == 1 || output[i + 1 - cr] == '\0');
    if (!isCr) out.append(output, i, unit);
  }
  return out + output.substr(i);
}

TEST(LineEnds, ParagraphPassWritesLf) {
  std::mt19937 random(24);
  std::uniform_int_distribution<std::size_t> length(0, 400);
  const std::string prose =
      "Results\r\n\r\nLong-term monitoring of seabird colonies is expensive and often\r\n"
      "disruptive. We describe a solar-powered sensor that records Atlantic\r\n"
      "colonies over many seasons without a visit, and we de-\r\nscribe it here.\r\n\r\n\r\n"
      "\r\n1. A list item\r\nNext\rline\nend";
  for (int round = 0; round < 400; ++round) {
    const std::string text = round == 0 ? prose : RandomLines(random, length(random));
    const std::string file = Encoded(text, round % 7);
    for (const bool asFile : {false, true}) {
      std::string outputs[2];
      for (const bool lineFeeds : {false, true}) {
        test::MemoryFile memory(file);
        test::StringSink sink;
        RestoreText(
            memory, asFile ? &memory : nullptr, sink,
            {.spaceAtJoins = true, .paragraphs = true, .lineFeeds = lineFeeds, .language = "zz"},
            {.threads = 1});
        outputs[lineFeeds] = sink.text;
      }
      ASSERT_EQ(outputs[1], WithoutCr(file, outputs[0])) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace parafold
