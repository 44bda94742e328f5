#pragma once

#include <filesystem>

namespace parafold {

// The file a conversion writes: the source's file name without its last "." and what follows,
// plus "_lines_removed.txt", in the source's folder. A name without "." keeps all of it.
// Throws NoFileChosenError for the empty path.
std::filesystem::path OutputPathFor(const std::filesystem::path& source);

}  // namespace parafold
