#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parafold {

// Guesses the language of a text from a sample of it, for choosing its spelling dictionary: by
// its script, and for text in Latin or Cyrillic letters by the short words each language uses
// most ("the", "und", "que", "что"). It also keeps the sample's commonest words, so that a
// dictionary can be held to the text: one that does not know most of them is the wrong one.
// Feed it the text's code points in order, from any encoding; its memory is fixed however much
// it is given.
class LanguageGuesser {
 public:
  void Add(char32_t codePoint);
  // UTF-8, in as many pieces as it comes in (a sequence may be split between two); bytes that
  // are not valid UTF-8 count as a gap between words.
  void AddUtf8(std::string_view bytes);

  // A language tag for OpenDictionary ("en", "de", "ru", "el", "ja"...), or empty when the sample
  // does not say: too few letters, or no language clearly ahead.
  std::string Guess() const;

  // The languages the sample may be in, likeliest first, at most kMostCandidates: the languages
  // of its script whose words it shows (the guess first, when there is one), or the script's
  // language. Empty when too few letters, or no script is more than half of them.
  std::vector<std::string> Candidates() const;
  static constexpr std::size_t kMostCandidates = 3;

  // The sample's commonest words of two letters or more that it shows at least twice, commonest
  // first, at most kFrequentWords, each in UTF-8 as it was first seen ("Die" where a sentence
  // starts with it: capitals count in German). Counted approximately past kWordsKept different
  // words, as a long sample holds many that are seen once.
  std::vector<std::string> FrequentWords() const;
  static constexpr std::size_t kFrequentWords = 32;

  // How many languages are told apart by their words and how many scripts are counted (Latin,
  // Cyrillic, Greek...; see language_guess.cpp).
  static constexpr std::size_t kWordLanguages = 50;
  static constexpr std::size_t kScripts = 11;

 private:
  void EndWord();
  void CountWord(std::size_t length, std::uint32_t hash);

  static constexpr std::size_t kLongestWord = 8;   // in code points; no listed word is longer
  static constexpr std::size_t kLongestKept = 24;  // longer words are not counted as frequent
  static constexpr std::size_t kWordsKept = 128;
  struct KeptWord {
    std::array<char32_t, kLongestKept> folded{};  // lowercase, the key
    std::array<char32_t, kLongestKept> seen{};    // as first seen
    unsigned char length = 0;
    unsigned count = 0;
  };

  std::array<char32_t, kLongestKept> word_{};  // lowercase
  std::array<char32_t, kLongestKept> seen_{};
  std::size_t wordLength_ = 0;  // kLongestKept + 1 once the word is too long to count
  std::array<unsigned long, kScripts> letters_ = {};
  std::array<unsigned long, kWordLanguages> wordScores_ = {};
  std::array<KeptWord, kWordsKept> kept_{};
  std::array<std::uint32_t, kWordsKept> keptHashes_{};  // of `folded`
  // The kept words by hash, open addressing with linear probing: kept_'s index + 1, or 0.
  static constexpr std::size_t kIndexSlots = 2 * kWordsKept;
  std::array<std::uint8_t, kIndexSlots> index_{};
  std::size_t IndexOf(std::size_t length, std::uint32_t hash) const noexcept;
  void Unindex(std::size_t place) noexcept;
  std::size_t keptSize_ = 0;
  char pending_[4] = {};  // the start of a UTF-8 sequence split between two pieces
  std::size_t pendingSize_ = 0;
};

// The guess for a sample of UTF-8 text.
std::string GuessLanguage(std::string_view utf8Sample);

// A language told apart by its words: its tag and the short words its texts use most,
// lowercase and separated by spaces.
struct LanguageWords {
  std::string_view language;
  std::string_view words;
};
std::span<const LanguageWords> WordListedLanguages();

}  // namespace parafold
