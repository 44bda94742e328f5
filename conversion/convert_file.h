#pragma once

#include <filesystem>

#include "conversion/join/join_options.h"
#include "conversion/join/text_stats.h"

namespace parafold {

class DictionaryShelf;

// What a conversion takes as its source: anything that can be read (a FIFO, a device), or a
// regular file alone, refused at once otherwise, for a caller that must never wait on a reader.
enum class Sources { kAny, kRegularFilesOnly };

// One step of a ConversionBatch, which plans `output` and decides what is refused before it:
// writes the joined text of `source` to `output`. The source is only read. The output appears
// whole or not at all: it is written to a temporary file beside it and moved into place after
// the whole pass succeeded, replacing an earlier output (see ReplacementFile). A source whose
// text has no name but the entry at `output` (the source is a link to its own output) is
// refused, and so is a source that changed while it was read (its size or modification time,
// or a read that ended early): the result would be of a text that never existed whole. Throws
// ConversionError naming the file and the reason. `dictionaries`: spelling dictionaries kept open
// from one file to the next (null: the file opens its own); `stats`: filled in when given.
void ConvertFile(const std::filesystem::path& source, const std::filesystem::path& output,
                 const JoinOptions& options, Sources sources = Sources::kAny,
                 DictionaryShelf* dictionaries = nullptr, TextStats* stats = nullptr);

}  // namespace parafold
