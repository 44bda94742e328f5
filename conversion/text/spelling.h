#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace parafold {

// The spelling dictionary of one language, with its affix rules: it knows inflected forms
// ("examples", "exemples", "Beispiele") that its word list holds only as stems.
// One dictionary is used by one thread at a time, the one that opened it.
class Dictionary {
 public:
  virtual ~Dictionary() = default;

  // True when `word`, one word in UTF-8, is spelt as the language spells it. Capitals count as
  // the checker counts them (a known word is also known capitalised or in capitals). False for an
  // empty word, bytes that are not valid UTF-8, a word with a space or a control character, a
  // word of more than kMaxWordBytes, and a word with a letter the dictionary cannot spell.
  // Hunspell knows a word with hyphens when it knows each part ("well-known", but also
  // "walk-table"); Windows' checker judges such words as it sees fit.
  // A letter written as a letter and combining marks is read as the one letter they make ("e"
  // and U+0301 as "é"), as PDF text often writes them. Recent answers are kept in a small table
  // of fixed size, as a document repeats its words.
  bool Knows(std::string_view word);

  // True when the dictionary lists `word` as it is written, or makes it from an entry by its
  // affix rules: unlike Knows, not for any words joined by hyphens, but only for a compound it
  // lists with its hyphen ("south-west" in British English, not in American). Not kept.
  bool Lists(std::string_view word);

  // The language of the dictionary that was opened, e.g. "en_US" ("en-US" on Windows).
  virtual const std::string& language() const = 0;

  static constexpr std::size_t kMaxWordBytes = 200;

 protected:
  // The checker's answer for a word that Knows may ask about.
  virtual bool LookUp(std::string_view word) = 0;
  // The same for Lists; a checker that cannot tell gives LookUp's answer.
  virtual bool LookUpEntry(std::string_view word) { return LookUp(word); }

 private:
  bool KnowsComposed(std::string_view word);

  static constexpr std::size_t kCachedWordBytes = 30;  // longer words are always looked up
  struct CachedAnswer {
    unsigned char length = 0;  // 0: empty
    bool known = false;
    char word[kCachedWordBytes];
  };
  std::array<CachedAnswer, 256> answers_{};
};

// Opens the dictionary of `language`, a tag such as "en", "en_GB", "en-GB", "de" or "ru". A tag
// with a region falls back to another dictionary of its language when that region has none;
// "en" alone opens en_US when installed, "de" de_DE, and so on. Null when there is none, or
// when the tag is not of that form.
// Linux: the Hunspell dictionaries under /usr/share/hunspell and /usr/share/myspell/dicts
// (Debian's hunspell-* packages). Windows: the system's spell checker (Windows 8 and later, for
// the languages installed); null where it is missing, as under Wine.
std::unique_ptr<Dictionary> OpenDictionary(std::string_view language);

}  // namespace parafold
