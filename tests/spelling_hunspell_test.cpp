#include "conversion/text/spelling_hunspell.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A word list cut short, or one that is no word list, makes a dictionary that knows nothing and
// would keep every hyphen: it is none, and Hunspell says nothing of it.
TEST_F(HunspellTest, ACorruptDictionaryIsNone) {
  const struct {
    const char* name;
    std::string affix, words;
  } cases[] = {
      {"no count", "SET UTF-8\n", "word\nother\n"},
      {"empty word list", "SET UTF-8\n", ""},
      {"a count and no words", "SET UTF-8\n", "2\n"},
      {"binary", "SET UTF-8\n", std::string("\x00\x01\xFF\xFE\x7F\x00garbage", 14)},
      {"words it cannot take alone", "SET UTF-8\nNEEDAFFIX X\n", "2\nword/X\nother/X\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Write("qc_AA.aff", test.affix);
    Write("qc_AA.dic", test.words);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open("qc"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  Write("qc_AA.dic", "2\nword\nother\n");  // the same files whole
  EXPECT_NE(Open("qc"), nullptr);
}

// A dictionary that its user may not read is none; Hunspell would print "error: ... cannot
// open" and load an empty one. Run by an ordinary user, as root reads any file.
TEST_F(HunspellTest, AnUnreadableDictionaryIsNoneAndSilent) {
  WriteDictionary("qu_AA", "SET UTF-8\n", {"word"});
  WriteDictionary("qu_BB", "SET UTF-8\n", {"word"});
  std::filesystem::permissions(Path("qu_AA.aff"), std::filesystem::perms::owner_write);
  std::filesystem::permissions(Path("qu_BB.dic"), std::filesystem::perms::owner_write);
  std::filesystem::permissions(Path(""), std::filesystem::perms::all);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // nobody, where root runs the test; an ordinary user cannot read 0200 files either.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      _exit(2);
    }
    dup2(report[1], STDERR_FILENO);
    const bool none = Open("qu_AA") == nullptr && Open("qu_BB") == nullptr;
    _exit(none ? 0 : 1);
  }
  close(report[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, got);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable dictionary was opened";
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace parafold::text
