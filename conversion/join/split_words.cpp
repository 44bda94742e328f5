#include "conversion/join/split_words.h"

#include <vector>

#include "conversion/text/language_guess.h"
#include "conversion/text/spelling.h"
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
  DocumentJudge(const DocumentWords& words, const std::string& language) : words_(words) {
    english_ = language == "en" || language.starts_with("en_") || language.starts_with("en-");
    if (language.empty()) return;
    if (english_) {
      for (const char* variant : {"en_US", "en_GB"}) Open(variant);
    } else {
      Open(language);
    }
  }

  HyphenVerdict Judge(std::string_view left, std::string_view right) override {
    const std::string joined = std::string(left) + std::string(right);
    const std::string hyphenated = std::string(left) + "-" + std::string(right);
    const bool whole = words_.whole.MayContain(KeyOf(joined));
    const bool withHyphen = words_.hyphenated.MayContain(KeyOf(hyphenated));
    if (whole != withHyphen) return whole ? HyphenVerdict::kDrop : HyphenVerdict::kKeep;
    if (dictionaries_.empty()) return HyphenVerdict::kUnknown;
    if (Knows(joined)) return HyphenVerdict::kDrop;
    if (english_ && Letters(left) >= 4 && Letters(right) >= 4 && Knows(left) && Knows(right)) {
      return HyphenVerdict::kKeep;
    }
    return HyphenVerdict::kUnknown;
  }

 private:
  void Open(const std::string& language) {
    if (std::unique_ptr<Dictionary> dictionary = OpenDictionary(language)) {
      dictionaries_.push_back(std::move(dictionary));
    }
  }

  bool Knows(std::string_view word) {
    for (const std::unique_ptr<Dictionary>& dictionary : dictionaries_) {
      if (dictionary->Knows(word)) return true;
    }
    return false;
  }

  const DocumentWords& words_;
  bool english_ = false;
  std::vector<std::unique_ptr<Dictionary>> dictionaries_;
};

}  // namespace

std::string ChosenLanguage(const std::string& language, std::string_view utf8Sample) {
  return language.empty() ? GuessLanguage(utf8Sample) : language;
}

std::unique_ptr<SplitWordJudge> MakeSplitWordJudge(const DocumentWords& words,
                                                   const std::string& language,
                                                   std::string_view utf8Sample) {
  return std::make_unique<DocumentJudge>(words, ChosenLanguage(language, utf8Sample));
}

}  // namespace parafold::join
