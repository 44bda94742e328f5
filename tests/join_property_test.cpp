// Holds the streaming pass against the plain reference on many random texts built from the
// characters that matter, with buffers and reads down to a single byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/line_scan.h"
#include "memory_stream.h"
#include "reference_join.h"

namespace parafold {
namespace {

// `lineEnds` is the share of CR and LF among the characters.
std::string RandomText(std::mt19937& random, std::size_t length, double lineEnds = 0.33) {
  static constexpr char kText[] = {'a', 'Z', ' ', '\x80'};
  std::uniform_int_distribution<std::size_t> pickText(0, sizeof kText - 1);
  std::bernoulli_distribution isLineEnd(lineEnds), isCr(0.5);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += isLineEnd(random) ? (isCr(random) ? '\r' : '\n') : kText[pickText(random)];
  }
  return text;
}

// The same alphabet as UTF-16 code units, with a lowercase letter in the high byte now and then.
std::string RandomUtf16(std::mt19937& random, std::size_t units, bool bigEndian) {
  std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  std::uniform_int_distribution<int> highByte(0, 7);
  for (const char low : RandomText(random, units)) {
    const char high = highByte(random) == 0 ? 'a' : '\0';
    text += bigEndian ? high : low;
    text += bigEndian ? low : high;
  }
  if (units % 5 == 0) text += 'a';  // an odd last byte
  return text;
}

std::string RandomFile(std::mt19937& random, int round) {
  std::uniform_int_distribution<std::size_t> length(0, round % 10 == 0 ? 2000 : 120);
  switch (round % 4) {
    case 0:
      return "\xEF\xBB\xBF" + RandomText(random, length(random));
    case 1:
      return RandomUtf16(random, length(random), round % 8 == 1);
    default:
      return RandomText(random, length(random), round % 3 == 0 ? 0.05 : 0.33);
  }
}

TEST(JoinProperty, StreamingPassMatchesPlainReference) {
  std::mt19937 random(20261213);
  const std::size_t bufferSizes[] = {1, 2, 3, 4, 5, 7, 16, 17, 33, 64, 100, 4096};
  std::uniform_int_distribution<std::size_t> chunk(1, 70);
  for (int round = 0; round < 20000; ++round) {
    const std::string input = RandomFile(random, round);
    const std::string expected = test::JoinFilePlainly(input);
    const std::size_t bufferSize = bufferSizes[round % std::size(bufferSizes)];
    const std::size_t readSize = round % 3 == 0 ? chunk(random) : std::string::npos;
    ASSERT_EQ(test::Join(input, bufferSize, readSize), expected)
        << "round " << round << ", buffer " << bufferSize << ", reads of " << readSize;
  }
}

// Every kind of line end, before every kind of next byte, at every offset across the first
// three blocks of the widest vector: the seams between blocks are where a pair is split.
TEST(JoinedCopy, VectorVersionsMatchPlainLoopAtEveryBlockEdge) {
#ifdef PARAFOLD_HAVE_X86_SCAN
  using Copy = JoinedCopy (*)(const char*, const char*, char*) noexcept;
  std::vector<std::pair<const char*, Copy>> versions = {{"SSE2", CopyJoiningLinesSse2}};
  if (CpuHasAvx2()) versions.emplace_back("AVX2", CopyJoiningLinesAvx2);
  if (CpuHasAvx512Vbmi2()) versions.emplace_back("AVX-512", CopyJoiningLinesAvx512);
  for (const std::string lineEnd : {"\r\n", "\r", "\n", "\r\n\r\n", "\n\r"}) {
    for (const char after : {'a', 'Z', '\r', '\n'}) {
      for (std::size_t offset = 0; offset < 200; ++offset) {
        for (std::size_t tail : {0, 1, 2, 70}) {
          const std::string text =
              std::string(offset, 'x') + lineEnd + after + std::string(tail, 'y');
          const char* end = text.data() + text.size();
          std::string expected(text.size() + kJoinedCopySlack, '\0');
          const JoinedCopy plain = CopyJoiningLinesPlain(text.data(), end, expected.data());
          expected.resize(static_cast<std::size_t>(plain.out - expected.data()));
          for (const auto& [name, copy] : versions) {
            std::string actual(text.size() + kJoinedCopySlack, '\0');
            const JoinedCopy result = copy(text.data(), end, actual.data());
            actual.resize(static_cast<std::size_t>(result.out - actual.data()));
            ASSERT_EQ(result.stop, plain.stop) << name << " at " << offset << ", tail " << tail;
            ASSERT_EQ(actual, expected) << name << " at " << offset << ", tail " << tail;
          }
        }
      }
    }
  }
#else
  GTEST_SKIP() << "no vector copy on this processor";
#endif
}

// The vector copies must write and stop exactly as the plain loop does, from any start offset,
// so that every kind of line end is met in every lane and at every block edge.
TEST(JoinedCopy, VectorVersionsMatchPlainLoop) {
#ifdef PARAFOLD_HAVE_X86_SCAN
  using Copy = JoinedCopy (*)(const char*, const char*, char*) noexcept;
  std::vector<std::pair<const char*, Copy>> versions = {{"SSE2", CopyJoiningLinesSse2}};
  if (CpuHasAvx2()) versions.emplace_back("AVX2", CopyJoiningLinesAvx2);
  if (CpuHasAvx512Vbmi2()) versions.emplace_back("AVX-512", CopyJoiningLinesAvx512);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(random, length(random), round % 2 ? 0.33 : 0.03);
    std::uniform_int_distribution<std::size_t> start(0, text.size());
    const char* begin = text.data() + start(random);
    const char* end = text.data() + text.size();
    std::string expected(text.size() + kJoinedCopySlack, '\0');
    const JoinedCopy plain = CopyJoiningLinesPlain(begin, end, expected.data());
    expected.resize(static_cast<std::size_t>(plain.out - expected.data()));
    for (const auto& [name, copy] : versions) {
      std::string actual(text.size() + kJoinedCopySlack, '\0');
      const JoinedCopy result = copy(begin, end, actual.data());
      actual.resize(static_cast<std::size_t>(result.out - actual.data()));
      ASSERT_EQ(result.stop, plain.stop) << name << ", round " << round;
      ASSERT_EQ(actual, expected) << name << ", round " << round;
    }
  }
#else
  GTEST_SKIP() << "no vector copy on this processor";
#endif
}

}  // namespace
}  // namespace parafold
