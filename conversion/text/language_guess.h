#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace parafold {

// Guesses the language of a text from a sample of it, for choosing its spelling dictionary: by
// its script, and for text in Latin or Cyrillic letters by the short words each language uses
// most ("the", "und", "que", "что"). Feed it the text's code points in order, from any encoding;
// its memory is fixed however much it is given.
class LanguageGuesser {
 public:
  void Add(char32_t codePoint);
  // UTF-8, in as many pieces as it comes in (a sequence may be split between two); bytes that
  // are not valid UTF-8 count as a gap between words.
  void AddUtf8(std::string_view bytes);

  // A language tag for OpenDictionary ("en", "de", "ru", "el", "ja"...), or empty when the sample
  // does not say: too few letters, or no language clearly ahead.
  std::string Guess() const;

  // How many languages are told apart by their words (en, fr, de, es, it, pt, nl, pl, sv, ru,
  // uk) and how many scripts are counted (Latin, Cyrillic, Greek...; see language_guess.cpp).
  static constexpr std::size_t kWordLanguages = 11;
  static constexpr std::size_t kScripts = 11;

 private:
  void EndWord();

  static constexpr std::size_t kLongestWord = 8;  // in code points; no counted word is longer
  char32_t word_[kLongestWord] = {};
  std::size_t wordLength_ = 0;  // kLongestWord + 1 once the word is too long to count
  std::array<unsigned long, kScripts> letters_ = {};
  std::array<unsigned long, kWordLanguages> wordScores_ = {};
  char pending_[4] = {};  // the start of a UTF-8 sequence split between two pieces
  std::size_t pendingSize_ = 0;
};

// The guess for a sample of UTF-8 text.
std::string GuessLanguage(std::string_view utf8Sample);

}  // namespace parafold
