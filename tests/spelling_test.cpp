#include "conversion/text/spelling.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/text/language_guess.h"

namespace parafold {
namespace {

// Where dictionaries come from: Debian's hunspell-* packages, or Windows' own spell checker,
// which Wine does not have.
#ifdef _WIN32
constexpr const char* kWhereFrom = "the system's spell checker (Wine has none)";
#else
constexpr const char* kWhereFrom = "the hunspell-* packages";
#endif

// Words each installed dictionary must know, and words it must not.
struct LanguageCase {
  std::string_view language;
  std::vector<std::string_view> known, unknown;
};

TEST(SpellingTest, InstalledDictionariesKnowTheirLanguage) {
  const LanguageCase cases[] = {
      {"en", {"example", "examples", "Example", "EXAMPLE", "color"}, {"exmaple", "Beispiele"}},
      {"en_GB", {"colour", "organisation", "examples"}, {"exmaple", "exemples"}},
      {"fr", {"exemples", "été", "Été", "œuvre", "chaîne"}, {"exemplle", "Beispiele"}},
      {"de-DE", {"Beispiele", "Fahrplan", "Straße", "größte"}, {"Beispeile", "exemples"}},
      {"ru", {"пример", "примеры", "Москва", "ещё"}, {"приммер", "example"}},
  };
  int opened = 0;
  for (const LanguageCase& test : cases) {
    const std::unique_ptr<Dictionary> dictionary = OpenDictionary(test.language);
    if (!dictionary) {
      std::cout << "no dictionary for " << test.language << " in " << kWhereFrom
                << ": not checked\n";
      continue;
    }
    ++opened;
    SCOPED_TRACE(dictionary->language());
    EXPECT_EQ(dictionary->language().substr(0, 2), test.language.substr(0, 2));
    for (std::string_view word : test.known) EXPECT_TRUE(dictionary->Knows(word)) << word;
    for (std::string_view word : test.unknown) EXPECT_FALSE(dictionary->Knows(word)) << word;
  }
  if (opened == 0) GTEST_SKIP() << "no spelling dictionary in " << kWhereFrom;
}

// Each language the guess tells apart by its words has its own dictionary, which knows most of
// those words: a list with a word of another language, or a tag that opens another language's
// dictionary (Norwegian is "nb" and "nn" there, never "no"), fails here.
TEST(SpellingTest, EachGuessedLanguageOpensItsOwnDictionary) {
  int opened = 0;
  for (const LanguageWords& listed : WordListedLanguages()) {
    const std::unique_ptr<Dictionary> dictionary = OpenDictionary(listed.language);
    if (!dictionary) {
      std::cout << "no dictionary for " << listed.language << " in " << kWhereFrom
                << ": not checked\n";
      continue;
    }
    ++opened;
    SCOPED_TRACE(dictionary->language());
    const std::string_view opened = dictionary->language();
    EXPECT_TRUE(opened.starts_with(listed.language) &&
                (opened.size() == listed.language.size() || opened[listed.language.size()] == '_' ||
                 opened[listed.language.size()] == '-'));
    std::size_t words = 0, known = 0;
    std::string unknown;
    for (std::string_view rest = listed.words; !rest.empty();) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      const std::string_view word = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      ++words;
      if (dictionary->Knows(word)) {
        ++known;
      } else {
        unknown += " " + std::string(word);
      }
    }
    EXPECT_GE(known * 4, words * 3) << "unknown:" << unknown;
  }
  if (opened == 0) GTEST_SKIP() << "no spelling dictionary in " << kWhereFrom;
}

TEST(SpellingTest, RegionFallsBackToTheLanguage) {
  const std::unique_ptr<Dictionary> english = OpenDictionary("en");
  if (!english) GTEST_SKIP() << "no English dictionary in " << kWhereFrom;
  // No English of Mars, but English all the same; a tag is read in any case and separator.
  for (std::string_view tag : {"en-ZZ", "EN_zz", "en_ZZ"}) {
    const std::unique_ptr<Dictionary> dictionary = OpenDictionary(tag);
    ASSERT_NE(dictionary, nullptr) << tag;
    EXPECT_EQ(dictionary->language(), english->language());
  }
}

TEST(SpellingTest, NoDictionaryForMalformedOrUnknownLanguages) {
  for (std::string_view tag : {"", "e", "english", "../en_US", "en/US", "en_", "en_US.UTF-8",
                               "en_US/../../x", "e\xC3\xA9", "qaa", "zz_ZZ"}) {
    EXPECT_EQ(OpenDictionary(tag), nullptr) << tag;
  }
}

TEST(SpellingTest, WordsThatAreNoWordsAreUnknown) {
  const std::unique_ptr<Dictionary> dictionary = OpenDictionary("en");
  if (!dictionary) GTEST_SKIP() << "no English dictionary in " << kWhereFrom;
  ASSERT_TRUE(dictionary->Knows("example"));
  const std::string_view notWords[] = {
      "",
      std::string_view("example\0s", 9),  // the checker would see only "example"
      "examp\xC3",                        // cut UTF-8
      "ex\xC0\xA1mple",                   // overlong
      "two words",
      "example\n",
      "ex\tample",
  };
  for (std::string_view word : notWords) {
    EXPECT_FALSE(dictionary->Knows(word)) << testing::PrintToString(std::string(word));
  }
  EXPECT_FALSE(dictionary->Knows(std::string(Dictionary::kMaxWordBytes + 1, 'a')));
}

// A checker whose answers are known in advance: a word is known when its length is even.
class CountingDictionary : public Dictionary {
 public:
  const std::string& language() const override { return language_; }
  int lookUps = 0;

 protected:
  bool LookUp(std::string_view word) override {
    ++lookUps;
    return word.size() % 2 == 0;
  }

 private:
  std::string language_ = "test";
};

TEST(SpellingTest, KeptAnswersAreTheCheckersAnswers) {
  CountingDictionary dictionary;
  // Far more words than answers are kept, so that each place in the table is taken in turn.
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) words.push_back(std::string("w").append(std::to_string(i)));
  words.push_back(std::string(40, 'x'));  // too long to keep: asked each time
  for (int round = 0; round < 2; ++round) {
    for (const std::string& word : words) {
      ASSERT_EQ(dictionary.Knows(word), word.size() % 2 == 0) << word;
    }
  }
  // A word asked again at once is answered from the table; a long one never is.
  const int before = dictionary.lookUps;
  EXPECT_TRUE(dictionary.Knows("word"));
  EXPECT_TRUE(dictionary.Knows("word"));
  EXPECT_EQ(dictionary.lookUps, before + 1);
  EXPECT_TRUE(dictionary.Knows(words.back()));
  EXPECT_TRUE(dictionary.Knows(words.back()));
  EXPECT_EQ(dictionary.lookUps, before + 3);
}

}  // namespace
}  // namespace parafold
