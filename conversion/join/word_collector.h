#pragma once

// The words a document shows, whole and with a hyphen inside, gathered as its text is read.

#include <cstdint>

#include "conversion/join/code_points.h"
#include "conversion/join/document_words.h"
#include "conversion/join/paragraph_rule.h"

namespace parafold::join {

// Words as the document shows them, cut at anything but letters and hyphens inside a word.
class WordCollector {
 public:
  explicit WordCollector(DocumentWords& words) : words_(words) {}

  void Add(const CodePoint& c) {
    if (IsLetterOf(c) || (inWord_ && IsMarkOf(c))) {
      Letter(c.value);
    } else if (c.known && IsHyphen(c.value)) {
      Hyphen();
    } else {
      End();
    }
  }

  // A run of ASCII that holds no line end: words of 'a'..'z' and 'A'..'Z' are hashed here, in
  // the loop; anything else takes the steps below.
  void AsciiRun(const char* p, const char* end) {
    WordHash word = word_;
    bool inWord = inWord_;
    for (; p < end; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      const bool letter = static_cast<unsigned>((byte | 0x20) - 'a') < 26u;
      if (letter && !inCompound_) {
        word.AddAsciiLetter(byte);
        inWord = true;
        continue;
      }
      word_ = word;
      inWord_ = inWord;
      if (letter) {
        Letter(byte);
      } else if (byte == '-') {
        Hyphen();
      } else {
        End();
      }
      word = word_;
      inWord = inWord_;
    }
    word_ = word;
    inWord_ = inWord;
  }

  void Letter(char32_t c) {
    word_.Add(c);
    inWord_ = true;
    if (inCompound_) {  // only words with a hyphen inside are hashed twice
      compound_.Add(c);
      compoundEnd_ = compound_.value();
      hasHyphen_ = true;
    }
  }

  void Hyphen() {
    if (!inWord_) return End();
    if (!inCompound_) {
      compound_ = word_;
      inCompound_ = true;
    }
    compound_.Add('-');
    words_.whole.Add(word_.value());
    word_ = {};
    inWord_ = false;
  }

  void End() {
    if (inWord_) words_.whole.Add(word_.value());
    if (hasHyphen_) words_.hyphenated.Add(compoundEnd_);
    word_ = {};
    inWord_ = inCompound_ = hasHyphen_ = false;
  }

 private:
  DocumentWords& words_;
  WordHash word_, compound_;
  std::uint64_t compoundEnd_ = 0;  // the compound's hash up to its last letter
  bool inWord_ = false, inCompound_ = false, hasHyphen_ = false;
};

}  // namespace parafold::join
