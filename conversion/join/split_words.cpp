#include "conversion/join/split_words.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/text/language_guess.h"
#include "conversion/text/spelling.h"
#include "conversion/text/spelling_shelf.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::join {

namespace {

// The key of a UTF-8 word, as the document's words were kept.
std::uint64_t KeyOf(std::string_view word) {
  WordHash hash;
  while (!word.empty()) {
    const DecodedCodePoint c = DecodeFirstUtf8(word);
    hash.Add(c.valid() ? c.codePoint : 0xFFFD);
    word.remove_prefix(c.length == 0 ? word.size() : c.length);
  }
  return hash.value();
}

// A split word's key among the verdicts: its two parts' bytes, FNV-1a, 0 kept for "empty".
std::uint64_t PairKey(std::string_view left, std::string_view right) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : left) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  hash = (hash ^ 0x100) * 0x100000001B3ull;  // no byte: "ab" + "c" differs from "a" + "bc"
  for (const char c : right) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return hash == 0 ? 1 : hash;
}

// The verdicts given in one document, by split word. Once full (a long book has some 10,000
// different split words) further words are judged each time.
class Verdicts {
 public:
  const HyphenVerdict* Find(std::uint64_t key) const {
    if (keys_.empty()) return nullptr;
    for (std::size_t i = key & kMask;; i = (i + 1) & kMask) {
      if (keys_[i] == key) return &verdicts_[i];
      if (keys_[i] == 0) return nullptr;
    }
  }

  void Add(std::uint64_t key, HyphenVerdict verdict) {
    if (size_ >= kSlots * 3 / 4) return;
    if (keys_.empty()) {  // only a document with a split word needs the table
      keys_.assign(kSlots, 0);
      verdicts_.assign(kSlots, HyphenVerdict::kUnknown);
    }
    std::size_t i = key & kMask;
    while (keys_[i] != 0) i = (i + 1) & kMask;
    keys_[i] = key;
    verdicts_[i] = verdict;
    ++size_;
  }

 private:
  static constexpr std::size_t kSlots = std::size_t{1} << 16;  // 576 KiB
  static constexpr std::size_t kMask = kSlots - 1;
  std::vector<std::uint64_t> keys_;
  std::vector<HyphenVerdict> verdicts_;
  std::size_t size_ = 0;
};

// A dictionary knows a document when it knows this part of its frequent words: the right one
// knew 24 to 32 of the 32 commonest in Danish, English, German and Hungarian manuals and Czech
// and Slovak prose from Debian's packages, the wrong one at most 22 (Polish of English) and 20
// (Slovak of Czech), and 12 French of Latin filler.
constexpr std::size_t kKnownTenths = 7;
// Fewer frequent words than this say too little to hold a dictionary to.
constexpr std::size_t kFewestFrequent = 8;

class DocumentJudge final : public SplitWordJudge {
 public:
  DocumentJudge(const DocumentWords& words, const std::string& language,
                const LanguageGuesser& sample, DictionaryShelf* shelf)
      : words_(words),
        languages_(language.empty() ? sample.Candidates() : std::vector<std::string>{language}),
        frequent_(sample.FrequentWords()),
        shelf_(shelf) {}

  HyphenVerdict Judge(std::string_view left, std::string_view right) override {
    const std::uint64_t key = PairKey(left, right);
    if (const HyphenVerdict* known = verdicts_.Find(key)) return *known;
    const HyphenVerdict verdict = JudgeAnew(left, right);
    verdicts_.Add(key, verdict);
    return verdict;
  }

 private:
  HyphenVerdict JudgeAnew(std::string_view left, std::string_view right) {
    joined_.assign(left).append(right);
    hyphenated_.assign(left).append("-").append(right);
    const bool whole = words_.whole.MayContain(KeyOf(joined_));
    const bool withHyphen = words_.hyphenated.MayContain(KeyOf(hyphenated_));
    if (whole != withHyphen) return whole ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
    Dictionary* const dictionary = Chosen();
    if (dictionary == nullptr) return HyphenVerdict::kUnknown;
    // A word the dictionary knows whole was split by the typesetter, even where its parts are
    // words too ("after-noon").
    return dictionary->Knows(joined_) ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
  }

  // A dictionary takes 8 to 17 MB as Hunspell loads it: one is chosen only for the first word
  // the document does not settle.
  Dictionary* Chosen() {
    if (chosen_) return dictionary_;
    chosen_ = true;
    if (languages_.empty()) return nullptr;
    if (shelf_ == nullptr) shelf_ = &ownShelf_.emplace();
    if (frequent_.size() < kFewestFrequent) return dictionary_ = shelf_->Get(languages_.front());
    for (const std::string& language : languages_) {
      Dictionary* const dictionary = shelf_->Get(language);
      if (dictionary != nullptr && KnowsTheDocument(*dictionary)) return dictionary_ = dictionary;
    }
    return nullptr;
  }

  bool KnowsTheDocument(Dictionary& dictionary) const {
    const auto known = static_cast<std::size_t>(
        std::count_if(frequent_.begin(), frequent_.end(),
                      [&](const std::string& word) { return dictionary.Knows(word); }));
    return known * 10 >= frequent_.size() * kKnownTenths;
  }

  const DocumentWords& words_;
  const std::vector<std::string> languages_;
  const std::vector<std::string> frequent_;
  DictionaryShelf* shelf_;
  std::optional<DictionaryShelf> ownShelf_;
  bool chosen_ = false;
  Dictionary* dictionary_ = nullptr;
  Verdicts verdicts_;
  std::string joined_, hyphenated_;
};

}  // namespace

std::unique_ptr<SplitWordJudge> MakeSplitWordJudge(const DocumentWords& words,
                                                   const std::string& language,
                                                   const LanguageGuesser& sample,
                                                   DictionaryShelf* shelf) {
  return std::make_unique<DocumentJudge>(words, language, sample, shelf);
}

}  // namespace parafold::join
