#include "conversion/join/split_words.h"

#include <vector>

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

std::size_t Letters(std::string_view word) {
  std::size_t count = 0;
  for (const char c : word) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

class DocumentJudge final : public SplitWordJudge {
 public:
  DocumentJudge(const DocumentWords& words, const std::string& language, DictionaryShelf* shelf)
      : words_(words), language_(language), shelf_(shelf) {
    english_ = language == "en" || language.starts_with("en_") || language.starts_with("en-");
  }

  HyphenVerdict Judge(std::string_view left, std::string_view right) override {
    const std::string joined = std::string(left) + std::string(right);
    const std::string hyphenated = std::string(left) + "-" + std::string(right);
    const bool whole = words_.whole.MayContain(KeyOf(joined));
    const bool withHyphen = words_.hyphenated.MayContain(KeyOf(hyphenated));
    if (whole != withHyphen) return whole ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
    OpenDictionaries();
    if (dictionaries_.empty()) return HyphenVerdict::kUnknown;
    if (english_ && Letters(left) >= 4 && Letters(right) >= 4 && Knows(left) && Knows(right)) {
      return HyphenVerdict::kKeep;
    }
    return Knows(joined) ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
  }

 private:
  // A dictionary takes 8 to 17 MB as Hunspell loads it: it is opened only for the first word the
  // document does not settle, and only one, so that a run stays under 16 MiB in all. (English
  // checked against British spelling as well fixed 95.0% of the quality sample's split words
  // instead of 92.7%, and took 24 MB.)
  void OpenDictionaries() {
    if (opened_) return;
    opened_ = true;
    if (language_.empty()) return;
    const std::string language = english_ ? "en_US" : language_;
    if (shelf_ != nullptr) {
      if (Dictionary* dictionary = shelf_->Get(language)) dictionaries_.push_back(dictionary);
    } else if (std::unique_ptr<Dictionary> dictionary = OpenDictionary(language)) {
      dictionaries_.push_back(dictionary.get());
      owned_.push_back(std::move(dictionary));
    }
  }

  bool Knows(std::string_view word) {
    for (Dictionary* dictionary : dictionaries_) {
      if (dictionary->Knows(word)) return true;
    }
    return false;
  }

  const DocumentWords& words_;
  const std::string language_;
  bool english_ = false;
  bool opened_ = false;
  DictionaryShelf* shelf_;
  std::vector<Dictionary*> dictionaries_;  // from the shelf, or owned_
  std::vector<std::unique_ptr<Dictionary>> owned_;
};

}  // namespace

std::unique_ptr<SplitWordJudge> MakeSplitWordJudge(const DocumentWords& words,
                                                   const std::string& language,
                                                   DictionaryShelf* shelf) {
  return std::make_unique<DocumentJudge>(words, language, shelf);
}

}  // namespace parafold::join
