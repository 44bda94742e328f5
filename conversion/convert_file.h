#pragma once

#include <filesystem>

#include "conversion/join/line_joining.h"

namespace parafold {

// One step of a ConversionBatch, which plans `output` and decides what is refused before it:
// writes the joined text of `source` to `output`. The source is only read. The output appears
// whole or not at all: it is written to a temporary file beside it and moved into place after
// the whole pass succeeded, replacing an earlier output (see ReplacementFile). A source whose
// text has no name but the entry at `output` (the source is a link to its own output) is
// refused. Throws ConversionError naming the file and the reason.
void ConvertFile(const std::filesystem::path& source, const std::filesystem::path& output,
                 const JoinOptions& options);

}  // namespace parafold
