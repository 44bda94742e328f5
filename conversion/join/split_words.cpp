#include "conversion/join/split_words.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/base/keyed_table.h"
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

// The verdicts given in one document, by split word. The table grows with the document (most
// have a few split words: a table of its full size, cleared for each, was a third of the cost of
// a 3 KB document); once full (a long book has some 10,000 different split words) further words
// are judged each time.
class Verdicts {
 public:
  const HyphenVerdict* Find(std::uint64_t key) const { return table_.Find(key); }
  void Add(std::uint64_t key, HyphenVerdict verdict) {
    if (HyphenVerdict* slot = table_.Insert(key)) *slot = verdict;
  }

 private:
  KeyedTable<HyphenVerdict> table_{std::size_t{1} << 16};  // 576 KiB at most
};

// A dictionary knows a document when it knows two thirds of its frequent words: the right one
// knew 21 to 32 of the 32 commonest in Danish, English, German and Hungarian manuals and Czech
// and Slovak prose from Debian's packages (21: a German manual that quotes English songs), the
// wrong one at most 22 (Polish of English), 20 (Slovak of Czech) and 12 (French of Latin
// filler); but a wrong one is only asked after the right one, which passes.
constexpr std::size_t kKnownThirds = 2;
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

  bool ShownWhole(std::string_view left, std::string_view right) override {
    const Shown shown = Show(left, right);
    return shown.whole && !shown.withHyphen;
  }

  HyphenVerdict Judge(std::string_view left, std::string_view right) override {
    const std::uint64_t key = PairKey(left, right);
    if (const HyphenVerdict* known = verdicts_.Find(key)) return *known;
    const HyphenVerdict verdict = JudgeAnew(left, right);
    verdicts_.Add(key, verdict);
    return verdict;
  }

 private:
  // Whether the document shows the two parts joined, and joined by a hyphen; joined_ and
  // hyphenated_ are set to those words.
  struct Shown {
    bool whole, withHyphen;
  };
  Shown Show(std::string_view left, std::string_view right) {
    joined_.assign(left).append(right);
    hyphenated_.assign(left).append("-").append(right);
    return {words_.whole.MayContain(KeyOf(joined_)),
            words_.hyphenated.MayContain(KeyOf(hyphenated_))};
  }

  HyphenVerdict JudgeAnew(std::string_view left, std::string_view right) {
    const auto [whole, withHyphen] = Show(left, right);
    if (whole != withHyphen) return whole ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
    Dictionary* const dictionary = Chosen();
    if (dictionary == nullptr) return HyphenVerdict::kUnknown;
    // A compound the dictionary lists with its hyphen keeps it ("south-west" in British
    // English); a word it knows whole was split by the typesetter, even where its parts are
    // words too ("after-noon").
    // (A listed compound is of two words; the analysis, ten times the cost of a spelling, is
    // asked only of those.)
    // A word it knows neither whole nor in a part (a name, a term, a word of another language
    // quoted in the text: "direc-tion" in a Hungarian manual) it cannot judge; a part it knows
    // makes a compound ("pre-trained", "non-overlapping").
    // English is spelt two ways: a word the other spelling knows whole ("li-cence" in a British
    // text judged by the American dictionary) was split by the typesetter too.
    // The parts are asked about only as far as the answer needs them: most are pieces of a word
    // ("Infor"), whose spelling costs most where words compound (German: 6 and 4 microseconds
    // for the parts, 16 for the whole word, in a text split on a third of its lines).
    if (!dictionary->Knows(joined_) &&
        (OtherSpelling() == nullptr || !otherSpelling_->Knows(joined_))) {
      return dictionary->Knows(left) || dictionary->Knows(right) ? HyphenVerdict::kKeep
                                                                 : HyphenVerdict::kUnknown;
    }
    if (!dictionary->Knows(left) || !dictionary->Knows(right)) return HyphenVerdict::kDrop;
    const bool listed = dictionary->Lists(hyphenated_) ||
                        (OtherSpelling() != nullptr && otherSpelling_->Lists(hyphenated_));
    return listed ? HyphenVerdict::kKeep : HyphenVerdict::kDrop;
  }

  // A dictionary takes 8 to 17 MB and 50 to 150 ms as Hunspell loads it: one is chosen only
  // for the first word the document does not settle. The likeliest language's, when it knows
  // the document; where it does not, the guess may have been wrong between two languages that
  // share their short words (Spanish and Occitan, Portuguese and Galician), and the second's is
  // tried. Where the likeliest has none, none is: a neighbour's dictionary (Slovak for Czech,
  // Polish for Czech) would keep the hyphen of every word it does not know.
  Dictionary* Chosen() {
    if (chosen_) return dictionary_;
    chosen_ = true;
    if (languages_.empty()) return nullptr;
    if (shelf_ == nullptr) shelf_ = &ownShelf_.emplace();
    const bool canTell = frequent_.size() >= kFewestFrequent;
    for (std::size_t i = 0; i < std::min<std::size_t>(languages_.size(), 2); ++i) {
      Dictionary* const dictionary = shelf_->Get(languages_[i]);
      if (dictionary == nullptr || !canTell) break;
      if (KnowsTheDocument(*dictionary)) {
        dictionary_ = dictionary;
        break;
      }
    }
    if (!canTell) dictionary_ = shelf_->Get(languages_.front());
    return dictionary_;
  }

  // English is spelt two ways, and a compound either lists with its hyphen ("south-west" in
  // British, "well-known" in both) keeps it: without the British list 4 of the 15 compounds of
  // the quality sample's English prose kept their hyphen, with it 12. Opened when first needed;
  // the shelf holds two.
  Dictionary* OtherSpelling() {
    if (otherSpellingAsked_) return otherSpelling_;
    otherSpellingAsked_ = true;
    const std::string& language = dictionary_->language();
    if (!language.starts_with("en")) return nullptr;
    const bool british = language.starts_with("en_GB") || language.starts_with("en-GB");
    otherSpelling_ = shelf_->Get(british ? "en_US" : "en_GB");
    return otherSpelling_;
  }

  bool KnowsTheDocument(Dictionary& dictionary) const {
    const auto known = static_cast<std::size_t>(
        std::count_if(frequent_.begin(), frequent_.end(),
                      [&](const std::string& word) { return dictionary.Knows(word); }));
    return known * 3 >= frequent_.size() * kKnownThirds;
  }

  const DocumentWords& words_;
  const std::vector<std::string> languages_;
  const std::vector<std::string> frequent_;
  DictionaryShelf* shelf_;
  std::optional<DictionaryShelf> ownShelf_;
  bool chosen_ = false;
  Dictionary* dictionary_ = nullptr;
  Dictionary* otherSpelling_ = nullptr;
  bool otherSpellingAsked_ = false;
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
