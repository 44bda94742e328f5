/*
 * Prepares words for the checker. Knows and Lists first join letters with their combining marks,
 * and IsCheckableWord turns away words no checker is asked about. KnowsComposed keeps one answer
 * in each of 256 hash slots, so that a repeated word skips LookUp.
 */
#include "conversion/text/spelling.h"

#include <cstring>

#include "conversion/text/spelling_compose.h"
#include "conversion/text/unicode.h"
#include "conversion/text/utf_decoding.h"

namespace parafold {
namespace {

// Valid UTF-8 without a space or a control character: what a checker is asked about at all.
bool IsCheckableWord(std::string_view word) {
  // This keeps every word that reaches LookUp within kMaxWordBytes, the size of the Hunspell
  // checker's conversion buffer.
  if (word.empty() || word.size() > Dictionary::kMaxWordBytes) return false;
  while (!word.empty()) {
    const DecodedCodePoint decoded = DecodeFirstUtf8(word);
    if (!decoded.valid()) return false;
    switch (CategoryOf(decoded.codePoint)) {
      case GeneralCategory::kSpaceSeparator:
      case GeneralCategory::kLineSeparator:
      case GeneralCategory::kParagraphSeparator:
      case GeneralCategory::kControl:
        return false;
      default:
        break;
    }
    word.remove_prefix(decoded.length);
  }
  return true;
}

std::size_t Hash(std::string_view word) {  // FNV-1a
  std::uint32_t hash = 2166136261u;
  // 2166136261 and 16777619 are FNV-1a's 32-bit offset basis and prime.
  for (char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

bool Dictionary::Knows(std::string_view word) {
  if (MayCompose(word)) {
    const std::string composed = ComposeLetters(word);
    // Only a shorter result means a mark was joined: "e" with U+0301 is 3 bytes, "é" is 2.
    // Otherwise the word is asked as given.
    if (composed.size() < word.size()) return KnowsComposed(composed);
  }
  return KnowsComposed(word);
}

bool Dictionary::Lists(std::string_view word) {
  if (MayCompose(word)) {
    const std::string composed = ComposeLetters(word);
    if (composed.size() < word.size()) return IsCheckableWord(composed) && LookUpEntry(composed);
  }
  return IsCheckableWord(word) && LookUpEntry(word);
}

bool Dictionary::KnowsComposed(std::string_view word) {
  if (!IsCheckableWord(word)) return false;
  // CachedAnswer::word holds at most 30 bytes.
  if (word.size() > kCachedWordBytes) return LookUp(word);
  // A word whose hash falls in the same slot overwrites the one kept there. An unused slot has
  // length 0, and a checkable word is never empty, so it never matches.
  CachedAnswer& answer = answers_[Hash(word) % answers_.size()];
  if (answer.length == word.size() && std::memcmp(answer.word, word.data(), word.size()) == 0) {
    return answer.known;
  }
  answer.known = LookUp(word);
  answer.length = static_cast<unsigned char>(word.size());
  std::memcpy(answer.word, word.data(), word.size());
  return answer.known;
}

}  // namespace parafold
