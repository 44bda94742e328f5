#pragma once

#include <filesystem>

#include "conversion/join/line_joining.h"

namespace parafold {

// Converts one file: writes the joined text of `source` to OutputPathFor(source) and returns
// that path. The source is only read. The output appears whole or not at all: it is written
// to a temporary file beside it and moved into place after the whole pass succeeded, replacing
// an earlier output (see ReplacementFile). A source whose text has no name but the entry at the
// output path (the source is a link to its own output) is refused, and so is a source that
// changed while it was read (its size or modification time, or a read that ended early): the
// result would be of a text that never existed whole. Throws ConversionError naming the file
// and the reason.
std::filesystem::path ConvertFile(const std::filesystem::path& source,
                                  const JoinOptions& options = {});

}  // namespace parafold
