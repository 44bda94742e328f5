#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parafold::text {

// A language tag taken apart: "en-gb", "en_GB" and "EN_gb" all give {"en", "GB"}.
struct LanguageTag {
  std::string language;  // 2 or 3 lowercase letters
  std::string region;    // 2 to 8 uppercase letters or digits; empty when none was given
};

// Nothing when `tag` is not a language of 2 or 3 letters, optionally followed by '-' or '_' and
// a region: what a user option may hold never reaches a file name or a system call unchecked.
std::optional<LanguageTag> ParseLanguageTag(std::string_view tag);

// The region whose dictionary stands for a language given alone ("US" for "en"), or empty.
std::string_view DefaultRegion(std::string_view language);

}  // namespace parafold::text
