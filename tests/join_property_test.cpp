// Holds the streaming pass against the plain reference on many random texts built from the
// characters that matter, with buffers and reads down to a single byte.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conversion/join/join_kernels.h"
#include "memory_stream.h"
#include "reference_join.h"

namespace parafold {
namespace {

// `lineEnds` is the share of CR and LF among the characters.
std::string RandomText(std::mt19937& random, std::size_t length, double lineEnds = 0.33) {
  static constexpr char kText[] = {'a', 'Z', ' ', '\x80', '-', '\t'};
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

TEST(JoinProperty, SpacesAtJoinsMatchPlainReference) {
  std::mt19937 random(20261214);
  const std::size_t bufferSizes[] = {1, 2, 3, 5, 16, 33, 100, 130, 4096};
  std::uniform_int_distribution<std::size_t> chunk(1, 70);
  for (int round = 0; round < 20000; ++round) {
    const std::string input = RandomFile(random, round);
    const std::string expected = test::JoinFilePlainly(input, true);
    const std::size_t bufferSize = bufferSizes[round % std::size(bufferSizes)];
    const std::size_t readSize = round % 3 == 0 ? chunk(random) : std::string::npos;
    ASSERT_EQ(test::Join(input, bufferSize, readSize, {.spaceAtJoins = true}), expected)
        << "round " << round << ", buffer " << bufferSize << ", reads of " << readSize;
  }
}

// Where `kernel` stops in [begin, end), what it writes, and whether a join right after the stop
// would take no space.
struct Copied {
  std::ptrdiff_t stop;
  std::string out;
  bool noSpace;
  std::uint64_t joins;
  bool operator==(const Copied&) const = default;
};
Copied CopiedBy(const JoinKernel& kernel, const char* begin, const char* end,
                join::JoinState state) {
  std::string out(2 * static_cast<std::size_t>(end - begin) + kJoinedCopySlack, '\0');
  const JoinedCopy result = kernel.copy(begin, end, out.data(), state);
  out.resize(static_cast<std::size_t>(result.out - out.data()));
  return {result.stop - begin, out, state.noSpace, state.joins};
}

// The states a kernel may start in: without spaces; with, after text or after a space; each
// writing CR LF or LF.
constexpr join::JoinState kStartStates[] = {{.spaces = false},
                                            {.spaces = true, .noSpace = false},
                                            {.spaces = true, .noSpace = true},
                                            {.spaces = false, .lineFeeds = true},
                                            {.spaces = true, .noSpace = false, .lineFeeds = true},
                                            {.spaces = true, .noSpace = true, .lineFeeds = true}};

// `kernel` must stop where the plain loop stops, write the same bytes and leave the same state,
// from each start state.
void ExpectMatchesPlain(const JoinKernel& kernel, const char* begin, const char* end,
                        const std::string& where) {
  const JoinKernel& plain = JoinKernels().back();
  for (const join::JoinState& start : kStartStates) {
    const Copied expected = CopiedBy(plain, begin, end, start);
    const Copied actual = CopiedBy(kernel, begin, end, start);
    ASSERT_EQ(actual.stop, expected.stop) << where;
    ASSERT_EQ(actual.out, expected.out)
        << "spaces " << start.spaces << ", LF " << start.lineFeeds << ", " << where;
    ASSERT_EQ(actual.noSpace, expected.noSpace) << where;
    ASSERT_EQ(actual.joins, expected.joins) << where;
  }
}

// One entry per vector kernel in the test run's list, each held against the plain loop (the
// yardstick, itself held against the reference by the tests above): a kernel this processor
// cannot run shows as skipped, so a run without AVX-512 says it lost that coverage.
class KernelCoverage : public ::testing::TestWithParam<std::string> {
 protected:
  // The kernel named by the test's parameter; skips the test when this processor cannot run it.
  const JoinKernel& Kernel() {
    for (const JoinKernel& kernel : JoinKernels()) {
      if (kernel.name == GetParam()) return kernel;
    }
    throw std::logic_error("no kernel " + GetParam());
  }
};

std::vector<std::string> VectorKernelNames() {
  std::vector<std::string> names;
  for (const JoinKernel& kernel : JoinKernels()) {
    if (&kernel != &JoinKernels().back()) names.emplace_back(kernel.name);
  }
  return names;
}

// Every kind of line end, after and before every kind of byte, at every offset across the
// first blocks of the widest vector: the seams between blocks are where a pair is split.
TEST_P(KernelCoverage, MatchesThePlainLoopAtEveryBlockEdge) {
  const JoinKernel& kernel = Kernel();
  if (!kernel.supported()) GTEST_SKIP() << "not tested: this processor cannot run " << kernel.name;
  for (const std::string lineEnd : {"\r\n", "\r", "\n", "\r\n\r\n", "\n\r"}) {
    for (const char before : {'x', ' ', '\t', '-', ',', '\n'}) {
      for (const char after : {'a', 'z', '`', '{', 'Z', '\r', '\n'}) {
        for (std::size_t offset = 0; offset < 200; ++offset) {
          for (std::size_t tail : {0, 1, 2, 70}) {
            const std::string text =
                std::string(offset, 'x') + before + lineEnd + after + std::string(tail, 'y');
            ExpectMatchesPlain(kernel, text.data() + 1, text.data() + text.size(),
                               "at " + std::to_string(offset) + ", tail " + std::to_string(tail));
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// The same on random text from any start offset, so that every kind of line end is met in
// every lane; the bytes are those each class the rule looks at starts and ends with, and their
// neighbours outside it.
TEST_P(KernelCoverage, HeldAgainstThePlainLoop) {
  const JoinKernel& kernel = Kernel();
  if (!kernel.supported()) GTEST_SKIP() << "not tested: this processor cannot run " << kernel.name;
  static constexpr char kBytes[] = {'`', 'a', 'm',  'z',  '{',  'A',    'Z',    ' ',  '\t', '-',
                                    ',', '.', '\v', '\f', '\0', '\x80', '\xFF', '\r', '\n'};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> length(0, 300), pick(0, sizeof kBytes - 3);
  for (int round = 0; round < 20000; ++round) {
    std::bernoulli_distribution isLineEnd(round % 2 ? 0.33 : 0.03), isCr(0.5);
    std::string text(length(random), '\0');
    for (char& c : text)
      c = isLineEnd(random) ? (isCr(random) ? '\r' : '\n') : kBytes[pick(random)];
    std::uniform_int_distribution<std::size_t> start(0, text.size());
    ExpectMatchesPlain(kernel, text.data() + start(random), text.data() + text.size(),
                       "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(JoinKernel, KernelCoverage, ::testing::ValuesIn(VectorKernelNames()),
                         [](const auto& info) { return info.param; });

// PARAFOLD_KERNEL picks a kernel by name; a name that is not a kernel this processor runs is an
// error, never a quiet fallback.
TEST(JoinKernel, ChosenByName) {
  const JoinKernel* best = nullptr;
  for (const JoinKernel& kernel : JoinKernels()) {
    if (best == nullptr && kernel.supported()) best = &kernel;
  }
  EXPECT_EQ(&ChooseJoinKernel(nullptr), best);
  EXPECT_EQ(&ChooseJoinKernel(""), best);
  for (const JoinKernel& kernel : JoinKernels()) {
    if (kernel.supported()) {
      EXPECT_EQ(&ChooseJoinKernel(std::string(kernel.name).c_str()), &kernel);
    } else {
      EXPECT_THROW(ChooseJoinKernel(std::string(kernel.name).c_str()), std::runtime_error);
    }
  }
  EXPECT_EQ(ChooseJoinKernel("plain").name, "plain");
  EXPECT_THROW(ChooseJoinKernel("AVX2"), std::runtime_error);
  EXPECT_THROW(ChooseJoinKernel("neon"), std::runtime_error);
}

}  // namespace
}  // namespace parafold
