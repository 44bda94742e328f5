#pragma once

#include <filesystem>

#include "conversion/line_joining.h"

namespace parafold {

// Converts one file: writes the joined text of `source` to OutputPathFor(source) and returns
// that path. The source is only read. The output appears whole or not at all: it is written
// to a temporary file beside it and moved into place after the whole pass succeeded, replacing
// an earlier output. A source that is a link to its own output path is refused, since replacing
// the output would replace the source. Throws ConversionError naming the file and the reason.
std::filesystem::path ConvertFile(const std::filesystem::path& source,
                                  const JoinOptions& options = {});

}  // namespace parafold
