#pragma once

// Page furniture: what a page carries beside its text (page numbers, running heads), which an
// extractor writes between the two halves of a paragraph that a page break cut.

#include <cstddef>
#include <cstdint>
#include <span>

namespace parafold::join {

// Whether a line whose text (after its leading blanks, trailing blanks cut) is `text` is a page
// number: up to four digits, or a roman numeral in lowercase or capitals (front matter: "xxv"),
// alone or between dashes ("- 12 -", "— 7 —"). A word made of the same letters ("civil", "mix",
// "ill") is no numeral, so it is not taken for one.
bool IsPageNumber(std::span<const char32_t> text) noexcept;

// The key a running head is known by: the line's text with a page number at either end cut off
// ("Chapter 2. Results    17" and "18    Chapter 2. Results" give one key), 0 for a line too
// short or too long to be one.
// `letters` is set to the length of the text the key is made of, `first` and `second` to its
// first two code points (a blank as a space, as the key takes it).
std::uint64_t RunningHeadKey(std::span<const char32_t> text, std::size_t* letters = nullptr,
                             char32_t* first = nullptr, char32_t* second = nullptr) noexcept;

}  // namespace parafold::join
