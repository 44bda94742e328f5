#pragma once

// What a conversion counted of a text, for a caller that asks (the library's statistics).

#include <cstdint>
#include <string>

namespace parafold {

struct TextStats {
  std::uint64_t joins = 0;  // line ends taken out: joined, or made a space
  std::uint64_t hyphensDropped =
      0;                          // the paragraph mode's: hyphens at a line end dropped at a join
  std::uint64_t hyphensKept = 0;  // and kept at one
  std::string language{};         // the paragraph mode's dictionary language, given or guessed
  bool dictionaryLoaded = false;  // a spelling dictionary was opened for this text
};

}  // namespace parafold
