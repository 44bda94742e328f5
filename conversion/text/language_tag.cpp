/*
 * Splits a tag at its first '-' or '_' and checks both halves, lowercasing the language and
 * uppercasing the region. DefaultRegion maps a language given alone to the region whose dictionary
 * stands for it.
 */
#include "conversion/text/language_tag.h"

#include <utility>

namespace parafold::text {
namespace {

// OR-ing in 0x20 turns an ASCII capital into its lowercase letter, so one range test takes both
// cases; a negative (signed) char stays out of range.
constexpr bool IsAsciiLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<LanguageTag> ParseLanguageTag(std::string_view tag) {
  const std::size_t split = tag.find_first_of("-_");
  const std::string_view language = tag.substr(0, split);
  const std::string_view region =
      split == std::string_view::npos ? std::string_view() : tag.substr(split + 1);
  // A separator with nothing after it ("en-") fails the region check below. A second separator
  // ("en-gb-x") fails the character check on the region.
  if (language.size() < 2 || language.size() > 3) return std::nullopt;
  if (split != std::string_view::npos && (region.size() < 2 || region.size() > 8)) {
    return std::nullopt;
  }
  LanguageTag parsed;
  for (char c : language) {
    if (!IsAsciiLetter(c)) return std::nullopt;
    // "EN_gb" gives language "en" here and region "GB" below.
    parsed.language += static_cast<char>(c | 0x20);
  }
  for (char c : region) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return std::nullopt;
    parsed.region += IsAsciiLetter(c) ? static_cast<char>(c & ~0x20) : c;
  }
  return parsed;
}

std::string_view DefaultRegion(std::string_view language) {
  static constexpr std::pair<std::string_view, std::string_view> kRegions[] = {
      {"cs", "CZ"}, {"da", "DK"}, {"de", "DE"}, {"el", "GR"}, {"en", "US"},
      {"es", "ES"}, {"fr", "FR"}, {"it", "IT"}, {"nl", "NL"}, {"pl", "PL"},
      {"pt", "PT"}, {"ru", "RU"}, {"sr", "RS"}, {"sv", "SE"}, {"uk", "UA"},
  };
  // Linear search; a language not in the table gets an empty view.
  for (const auto& [name, region] : kRegions) {
    if (name == language) return region;
  }
  return {};
}

}  // namespace parafold::text
