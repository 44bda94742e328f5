#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "conversion/text/spelling.h"

namespace parafold::text {

// Where Debian installs Hunspell dictionaries (LANG_REGION.aff and .dic).
inline const std::filesystem::path kHunspellFolders[] = {"/usr/share/hunspell",
                                                         "/usr/share/myspell/dicts"};

// OpenDictionary, looking in `folders` in turn.
std::unique_ptr<Dictionary> OpenHunspellDictionary(std::string_view language,
                                                   std::span<const std::filesystem::path> folders);

}  // namespace parafold::text
