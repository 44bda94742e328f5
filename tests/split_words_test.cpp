// Words split at a line-end hyphen, judged with a dictionary of the tests' own
// (tests/data/spelling/qq_QQ.*, through Hunspell): what the dictionary says, when it is taken for
// a document at all, and what one document's judgements leave for the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "conversion/join/paragraph_pass.h"
#include "conversion/text/spelling_hunspell.h"
#include "conversion/text/spelling_shelf.h"
#include "memory_stream.h"

namespace parafold {
namespace {

const std::filesystem::path kFixtures[] = {PARAFOLD_TEST_DATA "/spelling"};

// A shelf of the fixture dictionaries that counts what it opens.
struct FixtureShelf {
  int opened = 0;
  DictionaryShelf shelf{[this](std::string_view language) {
    std::unique_ptr<Dictionary> dictionary = text::OpenHunspellDictionary(language, kFixtures);
    opened += dictionary != nullptr;
    return dictionary;
  }};
};

std::string Restore(const std::string& text, const std::string& language, DictionaryShelf* shelf) {
  test::StringSource learn(text), source(text);
  test::StringSink sink;
  join::RestoreParagraphs(&learn, source, sink,
                          {.language = language, .dictionaries = shelf, .threads = 1});
  return sink.text;
}

TEST(SplitWords, TheFixtureIsADictionary) {
  const std::unique_ptr<Dictionary> dictionary = text::OpenHunspellDictionary("qq", kFixtures);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(dictionary->Knows("afternoons"));
  EXPECT_FALSE(dictionary->Knows("afternoonz"));
}

// One split word at a time, in a document too short to hold a dictionary to (it is taken as the
// language given says), with the fixture and without a dictionary.
TEST(SplitWords, TheDictionarySaysWhatAHyphenIs) {
  const struct {
    const char* name;
    std::string input, withDictionary, without;
    int opens = 1;  // 0: the document settles it, and no dictionary is opened
  } cases[] = {
      {"a word it knows whole", "An infor-\nmation line.\n", "An information line.\r\n",
       "An information line.\r\n"},
      {"both parts words, the whole too", "An after-\nnoon line.\n", "An afternoon line.\r\n",
       "An afternoon line.\r\n"},
      {"a form of its affix rule", "Two after-\nnoons.\n", "Two afternoons.\r\n",
       "Two afternoons.\r\n"},
      {"a compound it lists with its hyphen", "A south-\nwest wind.\n", "A south-west wind.\r\n",
       "A southwest wind.\r\n"},
      {"two words it does not know whole", "A state-\nowned line.\n", "A state-owned line.\r\n",
       "A stateowned line.\r\n"},
      {"a word it knows neither whole nor in a part", "A zqx-\nvbn line.\n", "A zqxvbn line.\r\n",
       "A zqxvbn line.\r\n"},
      {"a part it knows, the whole not", "A zqx-\nline.\n", "A zqx-line.\r\n", "A zqxline.\r\n"},
      {"letters with combining marks are the letter", "A ca-\nfe\xCC\x81 line.\n",
       "A cafe\xCC\x81 line.\r\n", "A cafe\xCC\x81 line.\r\n"},
      {"the document shows it whole", "A state-\nowned stateowned.\n",
       "A stateowned stateowned.\r\n", "A stateowned stateowned.\r\n", 0},
      {"the document shows it hyphenated", "An infor-\nmation infor-mation.\n",
       "An infor-mation infor-mation.\r\n", "An infor-mation infor-mation.\r\n", 0},
      {"a mark before the hyphen", "A cafe\xCC\x81-\nline.\n", "A cafe\xCC\x81-line.\r\n",
       "A cafe\xCC\x81line.\r\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    FixtureShelf fixture;
    EXPECT_EQ(Restore(test.input, "qq", &fixture.shelf), test.withDictionary);
    EXPECT_EQ(fixture.opened, test.opens);
    EXPECT_EQ(Restore(test.input, "zz", nullptr), test.without);
  }
}

// English is spelt two ways: a word that only the other spelling knows whole was split by the
// typesetter (fixtures en_US and en_GB: only the British knows "colour").
TEST(SplitWords, EnglishsOtherSpellingKnowsAWordWhole) {
  FixtureShelf fixture;
  EXPECT_EQ(Restore("A col-\nour line.\n", "en_US", &fixture.shelf), "A colour line.\r\n");
  EXPECT_EQ(fixture.opened, 2);
  EXPECT_EQ(Restore("A col-\nor line.\n", "en_GB", &fixture.shelf), "A color line.\r\n");
}

// A document long enough to show its commonest words: the dictionary is taken only when it
// knows most of them, and otherwise the document is joined as without one.
TEST(SplitWords, ADictionaryThatDoesNotKnowTheDocumentIsNone) {
  std::string itKnows, itDoesNot;
  for (int i = 0; i < 20; ++i) {
    itKnows += "the south wind was well known and the data was owned by the state\n";
    itDoesNot += "lorem ipsum dolor sit amet consectetur adipiscing elit sed eiusmod\n";
  }
  const std::string split = "A state-\nowned line.\n";
  FixtureShelf fixture;
  EXPECT_NE(Restore(itKnows + split, "qq", &fixture.shelf).find("state-owned"), std::string::npos);
  EXPECT_NE(Restore(itDoesNot + split, "qq", &fixture.shelf).find("stateowned"), std::string::npos);
}

// A program that converts many documents keeps its dictionaries open on a shelf; what one
// document showed does not judge the next one's words.
TEST(SplitWords, AShelfOpensOnceAndForgetsTheDocument) {
  FixtureShelf fixture;
  const std::string showsItWhole = "A state-\nowned stateowned.\n";
  const std::string splitOnly = "A state-\nowned line.\n";
  EXPECT_EQ(Restore(showsItWhole, "qq", &fixture.shelf), "A stateowned stateowned.\r\n");
  EXPECT_EQ(Restore(splitOnly, "qq", &fixture.shelf), "A state-owned line.\r\n");
  EXPECT_EQ(Restore(showsItWhole, "qq", &fixture.shelf), "A stateowned stateowned.\r\n");
  EXPECT_EQ(fixture.opened, 1);
  // A language without a dictionary is looked for once too.
  EXPECT_EQ(Restore(splitOnly, "qz", &fixture.shelf), "A stateowned line.\r\n");
  EXPECT_EQ(Restore(splitOnly, "qz", &fixture.shelf), "A stateowned line.\r\n");
  EXPECT_EQ(fixture.opened, 1);
}

// A document judges each distinct split word once, however many it has: a dictionary that knows
// every word, and counts the compounds it is asked to look up (one for each split word judged),
// is asked no more for a document that splits each of 300 words twice than for one that splits
// each once.
TEST(SplitWords, EachDistinctSplitWordIsJudgedOnce) {
  struct Counting final : Dictionary {
    const std::string& language() const override { return name; }
    bool LookUp(std::string_view) override { return true; }
    bool LookUpEntry(std::string_view) override { return ++asked, false; }
    std::string name = "qq";
    int asked = 0;
  };
  const auto asked = [](int times) {
    std::string text;
    for (int n = 0; n < times; ++n) {
      for (int i = 0; i < 300; ++i) {
        const char left[] = {'p', static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26),
                             '\0'};
        text += std::string("The ") + left + "-\nwork goes on.\n";
      }
    }
    Counting* dictionary = nullptr;
    DictionaryShelf shelf([&](std::string_view) {
      auto made = std::make_unique<Counting>();
      dictionary = made.get();
      return made;
    });
    Restore(text, "qq", &shelf);
    return dictionary != nullptr ? dictionary->asked : -1;
  };
  const int once = asked(1);
  EXPECT_EQ(once, 300);
  EXPECT_EQ(asked(2), once);
}

TEST(SplitWords, AShelfClosesTheDictionaryUsedLongestAgo) {
  std::vector<std::string> opened;
  DictionaryShelf shelf(
      [&](std::string_view language) -> std::unique_ptr<Dictionary> {
        opened.emplace_back(language);
        return text::OpenHunspellDictionary("qq", kFixtures);
      },
      2);
  for (const char* language : {"aa", "bb", "aa", "cc", "aa", "bb"}) {
    ASSERT_NE(shelf.Get(language), nullptr) << language;
  }
  // "bb" was closed for "cc", "aa" never.
  EXPECT_EQ(opened, (std::vector<std::string>{"aa", "bb", "cc", "bb"}));
}

}  // namespace
}  // namespace parafold
