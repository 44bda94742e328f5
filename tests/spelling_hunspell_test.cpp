#include "conversion/text/spelling_hunspell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace parafold::text {
namespace {

class HunspellTest : public test::TempDirTest {
 protected:
  // A dictionary LANGUAGE.aff and .dic of `words`, whose bytes are in the .aff's encoding.
  void WriteDictionary(const std::string& language, const std::string& affix,
                       const std::vector<std::string>& words) {
    std::string list = std::to_string(words.size()) + "\n";
    for (const std::string& word : words) list += word + "\n";
    Write(language + ".aff", affix);
    Write(language + ".dic", list);
  }

  std::unique_ptr<Dictionary> Open(std::string_view language) {
    const std::filesystem::path folders[] = {Path("none"), Path("")};
    return OpenHunspellDictionary(language, folders);
  }
};

// Words arrive in UTF-8 whatever the dictionary's own encoding is.
TEST_F(HunspellTest, WordsAreConvertedToTheDictionarysEncoding) {
  struct Case {
    std::string language, affix;
    std::vector<std::string> words;           // in the dictionary's encoding
    std::vector<std::string> known, unknown;  // UTF-8
  };
  const Case cases[] = {
      {"la_LA",
       "SET ISO8859-1\n",
       {"caf\xE9", "na\xEFve"},
       {"café", "naïve"},
       {"cafe", "cafÉe", "日本"}},
      {"la_NS", "", {"caf\xE9"}, {"café"}, {"caf\xC3", "cafè"}},  // no SET: ISO8859-1
      {"ru_KO", "SET KOI8-R\n", {"\xD0\xD2\xC9\xD7\xC5\xD4"}, {"привет"}, {"привот", "café"}},
      {"ru_WI", "SET microsoft-cp1251\n", {"\xEF\xF0\xE8\xE2\xE5\xF2"}, {"привет"}, {"пр"}},
      {"la_UT", "SET UTF-8\n", {"café"}, {"café"}, {"caf\xE9"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.language);
    WriteDictionary(test.language, test.affix, test.words);
    const std::unique_ptr<Dictionary> dictionary = Open(test.language);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->language(), test.language);
    for (const std::string& word : test.known) EXPECT_TRUE(dictionary->Knows(word)) << word;
    for (const std::string& word : test.unknown) EXPECT_FALSE(dictionary->Knows(word)) << word;
  }
}

TEST_F(HunspellTest, LanguageFindsItsDictionaryInOrder) {
  WriteDictionary("qx_BB", "SET UTF-8\n", {"bee"});
  WriteDictionary("qx_AA", "SET UTF-8\n", {"aye"});
  WriteDictionary("qy", "SET UTF-8\n", {"why"});
  WriteDictionary("qy_YY", "SET UTF-8\n", {"wye"});
  const struct {
    std::string_view asked, opened;
  } cases[] = {
      {"qx_BB", "qx_BB"}, {"qx-bb", "qx_BB"}, {"qx", "qx_AA"},  // any region, the first by name
      {"qx_CC", "qx_AA"}, {"qy_YY", "qy_YY"}, {"qy", "qy"},     // the language alone first
      {"qy_ZZ", "qy"},
  };
  for (const auto& test : cases) {
    const std::unique_ptr<Dictionary> dictionary = Open(test.asked);
    ASSERT_NE(dictionary, nullptr) << test.asked;
    EXPECT_EQ(dictionary->language(), test.opened) << test.asked;
  }
}

TEST_F(HunspellTest, HalfADictionaryIsNone) {
  Write("qz_AA.dic", "1\nword\n");  // its .aff is missing
  Write("qz_BB.aff", "SET UTF-8\n");
  std::filesystem::create_directory(Path("qz_CC.aff"));
  Write("qz_CC.dic", "1\nword\n");
  Write("qw_AA.aff", "SET NO-SUCH-ENCODING\n");
  Write("qw_AA.dic", "1\nword\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Open("qz"), nullptr);
  EXPECT_EQ(Open("qw"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace parafold::text
