/*
 * Finds a code point's general category in a three-level table built into the program: its top
 * bits pick a block of kMiddle, its middle bits a block of kLeaves, and its low bits the entry
 * there.
 */
#include "conversion/text/unicode.h"

#include "conversion/text/unicode_table.h"  // made at build time from UnicodeData.txt

namespace parafold {

const std::string_view kUnicodeVersion = unicode_table::kVersion;

GeneralCategory CategoryOfTable(char32_t codePoint) noexcept {
  using namespace unicode_table;
  if (codePoint > 0x10FFFF) return GeneralCategory::kUnassigned;
  constexpr unsigned kLeafMask = (1u << kLeafBits) - 1;
  constexpr unsigned kMiddleMask = (1u << kMiddleBits) - 1;
  const unsigned middle = kTop[codePoint >> (kLeafBits + kMiddleBits)];
  const unsigned leaf = kMiddle[(middle << kMiddleBits) | ((codePoint >> kLeafBits) & kMiddleMask)];
  return static_cast<GeneralCategory>(kLeaves[(leaf << kLeafBits) | (codePoint & kLeafMask)]);
}

}  // namespace parafold
