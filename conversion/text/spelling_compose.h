#pragma once

#include <string>
#include <string_view>

namespace parafold {

// The precomposed letter for `base` followed by the combining `mark` (U+0065 U+0301 gives U+00E9
// é), or 0 where Unicode has none. A dotless i (U+0131) takes a mark as i does: TeX puts accents
// over a dotless i, and text taken out of its PDFs keeps the two ("tı́pusai" for "típusai").
char32_t ComposeLetter(char32_t base, char32_t mark) noexcept;

// `word`, UTF-8, with each letter and the combining marks after it that Unicode writes as one
// code point so written (in Latin, Greek and Cyrillic letters): what a spelling dictionary
// lists. Dictionaries list "és", PDF text often holds "e" and U+0301.
std::string ComposeLetters(std::string_view word);

// Whether `word` holds a combining mark of U+0300..U+036F, which ComposeLetters may join.
constexpr bool MayCompose(std::string_view word) noexcept {
  for (const char c : word) {
    if (static_cast<unsigned char>(c) == 0xCC || static_cast<unsigned char>(c) == 0xCD) return true;
  }
  return false;
}

}  // namespace parafold
