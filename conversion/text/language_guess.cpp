#include "conversion/text/language_guess.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold {
namespace {

// The languages in the order of LanguageGuesser's counts, each with the short words its texts
// use most. A word that several languages use counts for each in part.
struct WordList {
  std::string_view language;
  std::string_view words;  // separated by spaces, lowercase
};
constexpr WordList kWordLists[] = {
    {"en",
     "the and of to is that with for are this was be by as not which from have it or an on "
     "at were has but"},
    {"fr",
     "le la les et des est une du que qui dans pour pas sur au avec ce sont par il aux ne se "
     "cette un en plus"},
    {"de",
     "der die und das ist nicht mit ein eine den von zu sich auf für dem des auch wird sind "
     "im es als werden oder bei"},
    {"es",
     "el los las y que de en es por con una para del se no lo como más pero su al un la está "
     "son"},
    {"it",
     "il di che e la per non del della un sono con gli nel è le si da una anche dei delle "
     "alla questo ha"},
    {"pt", "o os as e que do da em um uma não para com no na dos se por mais é das ao ou foi são"},
    {"nl",
     "de het een en van is dat niet op te zijn met voor die er aan ook als maar wordt worden "
     "bij naar dit om"},
    {"pl", "i w nie na się z że do to jest jak o po od za dla przez jego ale czy tak co są"},
    {"sv",
     "och att det som en på är av för med till den har de inte om ett var jag men sig från "
     "vid"},
    {"ru", "и в не на что с как это по он к но из у за от то для же было она они был его при или"},
    {"uk", "і в не на що з як це та до у за від для але його є він вона було при або які так із"},
};
constexpr std::size_t kLanguages = std::size(kWordLists);
static_assert(kLanguages == LanguageGuesser::kWordLanguages);
constexpr std::size_t kCyrillicLanguagesFrom = 9;  // ru, uk

// A counted word: its UTF-8 bytes and, per language, the part of a point it earns there (out
// of kWhole, shared evenly among the languages that list it).
constexpr unsigned kWhole = 60;
struct CountedWord {
  std::string word;
  unsigned share[kLanguages] = {};
};

const std::vector<CountedWord>& CountedWords() {
  static const std::vector<CountedWord> words = [] {
    std::vector<CountedWord> all;
    for (std::size_t language = 0; language < kLanguages; ++language) {
      std::string_view list = kWordLists[language].words;
      while (!list.empty()) {
        const std::size_t end = std::min(list.find(' '), list.size());
        const std::string word(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
        auto found = std::find_if(all.begin(), all.end(),
                                  [&](const CountedWord& counted) { return counted.word == word; });
        if (found == all.end()) found = all.insert(all.end(), {word});
        found->share[language] = 1;
      }
    }
    for (CountedWord& counted : all) {
      unsigned languages = 0;
      for (unsigned listed : counted.share) languages += listed;
      for (unsigned& share : counted.share) share *= kWhole / languages;
    }
    std::sort(all.begin(), all.end(),
              [](const CountedWord& a, const CountedWord& b) { return a.word < b.word; });
    return all;
  }();
  return words;
}

enum Script {
  kLatin,
  kCyrillic,
  kGreek,
  kArmenian,
  kHebrew,
  kArabic,
  kDevanagari,
  kThai,
  kHangul,
  kKana,
  kHan,
  kNoScript
};
static_assert(kNoScript == LanguageGuesser::kScripts);
// The tag a text in each script gets when its words do not tell (Latin and Cyrillic: none).
constexpr std::string_view kScriptLanguages[] = {"",   "",   "el", "hy", "he", "ar",
                                                 "hi", "th", "ko", "ja", "zh"};

Script ScriptOf(char32_t c) {
  struct Range {
    char32_t first, last;
    Script script;
  };
  static constexpr Range kRanges[] = {
      {0x0041, 0x024F, kLatin},    {0x0370, 0x03FF, kGreek},      {0x0400, 0x052F, kCyrillic},
      {0x0530, 0x058F, kArmenian}, {0x0590, 0x05FF, kHebrew},     {0x0600, 0x06FF, kArabic},
      {0x0750, 0x077F, kArabic},   {0x0900, 0x097F, kDevanagari}, {0x0E00, 0x0E7F, kThai},
      {0x1100, 0x11FF, kHangul},   {0x1E00, 0x1EFF, kLatin},      {0x1F00, 0x1FFF, kGreek},
      {0x3040, 0x30FF, kKana},     {0x3130, 0x318F, kHangul},     {0x3400, 0x4DBF, kHan},
      {0x4E00, 0x9FFF, kHan},      {0xAC00, 0xD7AF, kHangul},     {0xF900, 0xFAFF, kHan},
  };
  for (const Range& range : kRanges) {
    if (c >= range.first && c <= range.last) return range.script;
  }
  return kNoScript;
}

// Lowercase for the capitals that start a sentence in the languages counted.
char32_t Lowercase(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А to Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ to Џ: Ё, Є, І, Ї...
  return c;
}

// Fewer letters than this say nothing; a language must lead by this many words' worth.
constexpr unsigned long kFewestLetters = 16;
constexpr unsigned long kLead = kWhole;

}  // namespace

void LanguageGuesser::Add(char32_t codePoint) {
  if (!IsLetter(codePoint) &&
      !(wordLength_ > 0 && CategoryOf(codePoint) == GeneralCategory::kNonspacingMark)) {
    EndWord();
    return;
  }
  if (const Script script = ScriptOf(codePoint); script != kNoScript) ++letters_[script];
  if (wordLength_ < kLongestWord) {
    word_[wordLength_] = Lowercase(codePoint);
  }
  if (wordLength_ <= kLongestWord) ++wordLength_;
}

void LanguageGuesser::EndWord() {
  const std::size_t length = wordLength_;
  wordLength_ = 0;
  if (length == 0 || length > kLongestWord) return;
  std::string word;
  for (std::size_t i = 0; i < length; ++i) AppendUtf8(word, word_[i]);
  const std::vector<CountedWord>& words = CountedWords();
  const auto found = std::lower_bound(
      words.begin(), words.end(), word,
      [](const CountedWord& counted, const std::string& key) { return counted.word < key; });
  if (found == words.end() || found->word != word) return;
  for (std::size_t language = 0; language < kLanguages; ++language) {
    wordScores_[language] += found->share[language];
  }
}

void LanguageGuesser::AddUtf8(std::string_view bytes) {
  // First the sequence the last piece ended inside, completed byte by byte.
  while (pendingSize_ > 0 && !bytes.empty()) {
    pending_[pendingSize_++] = bytes.front();
    bytes.remove_prefix(1);
    const DecodedCodePoint decoded = DecodeFirstUtf8({pending_, pendingSize_});
    if (decoded.status == DecodeStatus::kIncomplete) continue;
    Add(decoded.codePoint);  // U+FFFD, a gap, when invalid
    // What the invalid sequence did not take starts afresh.
    char rest[4];
    const std::size_t restSize = pendingSize_ - decoded.length;
    std::memcpy(rest, pending_ + decoded.length, restSize);
    pendingSize_ = 0;
    AddUtf8({rest, restSize});
  }
  while (!bytes.empty()) {
    const DecodedCodePoint decoded = DecodeFirstUtf8(bytes);
    if (decoded.status == DecodeStatus::kIncomplete) {
      std::memcpy(pending_, bytes.data(), bytes.size());  // at most 3 bytes
      pendingSize_ = bytes.size();
      return;
    }
    Add(decoded.codePoint);
    bytes.remove_prefix(decoded.length);
  }
}

std::string LanguageGuesser::Guess() const {
  LanguageGuesser ended = *this;
  ended.EndWord();
  unsigned long total = 0;
  for (unsigned long count : ended.letters_) total += count;
  if (total < kFewestLetters) return {};
  const auto most = std::max_element(ended.letters_.begin(), ended.letters_.end());
  if (*most * 2 < total) return {};  // no script is more than half the letters
  const auto script = static_cast<Script>(most - ended.letters_.begin());
  if (script == kHan && ended.letters_[kKana] * 10 >= *most) return "ja";  // kanji with kana
  if (script != kLatin && script != kCyrillic) return std::string(kScriptLanguages[script]);
  // The languages of the script, by their words.
  const std::size_t first = script == kLatin ? 0 : kCyrillicLanguagesFrom;
  const std::size_t end = script == kLatin ? kCyrillicLanguagesFrom : kLanguages;
  std::size_t best = first;
  unsigned long second = 0;
  for (std::size_t language = first + 1; language < end; ++language) {
    if (ended.wordScores_[language] > ended.wordScores_[best]) {
      second = ended.wordScores_[best];
      best = language;
    } else {
      second = std::max(second, ended.wordScores_[language]);
    }
  }
  if (ended.wordScores_[best] < second + kLead) return {};
  return std::string(kWordLists[best].language);
}

std::string GuessLanguage(std::string_view utf8Sample) {
  LanguageGuesser guesser;
  guesser.AddUtf8(utf8Sample);
  return guesser.Guess();
}

}  // namespace parafold
