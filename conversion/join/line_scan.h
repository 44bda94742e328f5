#pragma once

// A line of UTF-8 or 8-bit text read in one pass for its end and its shape, for the paragraph
// mode's run of running text (paragraph_joiner.h), where it is most of the work per line. On
// lines of 64 bytes (callgrind, the benchmark's text) a line cost 240 instructions in SSE2 one
// at a time, about 145 in AVX2 in batches (its indentation read too), where each byte's width and
// classes are looked up by its two halves (_mm256_shuffle_epi8) instead of compared with each
// class's bounds. Where the paragraph mode reads ahead on a thread of its own, that thread scans
// the lines as it reads them (io_thread.h).
//
// The pass is written once (line_scan_blocks.h) over each instruction set's operations.

#include <cstddef>
#include <cstdint>

#include "conversion/join/line_shape.h"

namespace parafold::join {

// A line as ShapeOf reads it, for a line that does not end with blanks (its width then counts
// them), but for the width of its first word, which its reader rarely needs.
struct ScannedLine {
  const char* begin;
  const char* end;         // its line end: the first CR or LF from `begin` on
  std::size_t width;       // of the bytes before it: kByteWidth summed, as ByteWidths
  std::size_t indent;      // its leading blanks (IsLeadingBlank), in bytes
  const char* firstBlank;  // the first space or tab within 16 bytes after the indent, or null
};

// Reads the lines that start at `p` and one after another end in [p, end), `most` of them at
// most, into `lines`; returns how many. (In batches, as the constants a block is compared with
// cost as much to set up as a line's blocks.)
using LineScanner = std::size_t (*)(const char* p, const char* end, ScannedLine* lines,
                                    std::size_t most) noexcept;

// The best scanner this processor runs.
LineScanner SelectedLineScanner() noexcept;

// Every scanner this processor runs, the byte loop first, for tests that hold them against it.
struct NamedLineScanner {
  const char* name;
  LineScanner scan;
};
std::size_t LineScanners(NamedLineScanner (&scanners)[3]) noexcept;

}  // namespace parafold::join
