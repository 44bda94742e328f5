#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/rule.h"

namespace parafold {

// True when the line is joined onto the one before it: it starts with 'a' to 'z'.
constexpr bool IsContinuationLine(std::string_view line) noexcept {
  return !line.empty() && join::StartsContinuation(static_cast<unsigned char>(line.front()));
}

// Size of the read and write buffers. Of 64 KiB to 4 MiB, 1 MiB converted PDF-like text fastest
// (about 10% ahead of 256 KiB, with 4 MiB slower again) from the page cache on a 2-core x86-64
// machine, timed with bench/run-bench; peak RSS stays under 5 MiB.
inline constexpr std::size_t kDefaultBufferSize = 1024 * 1024;

// How a pass joins lines. By default nothing is put between joined lines.
struct JoinOptions {
  // Puts one space (U+0020 in the text's encoding) at each join, unless the output line so far
  // is empty or already ends with a space, a tab or a hyphen.
  bool spaceAtJoins = false;
  // Restores paragraphs as they were before the text was cut into lines (see paragraph_rule.h);
  // implies spaceAtJoins.
  bool paragraphs = false;
  // With paragraphs: the language of the spelling dictionary that judges words split at a line
  // end ("en", "de_DE"...); empty to guess it from the text.
  std::string language{};
  // With paragraphs: page numbers and running heads between two lines of a paragraph are left
  // out and the paragraph joined across the page break. The one option that drops text.
  bool dropPageFurniture = false;
};

// Copies `source` to `output`, joining every line that starts with 'a' to 'z' onto the line
// before it. CR, LF and CR LF each end a line; every line written ends with CR LF. A UTF-8 BOM
// is copied first and is not part of the first line; after a UTF-16 BOM (LE or BE) the pass
// works on 16-bit code units and writes the same encoding. All other bytes pass unchanged.
// Memory use is two buffers of `bufferSize` bytes, whatever the length of a line.
void JoinContinuationLines(ByteSource& source, ByteSink& output,
                           std::size_t bufferSize = kDefaultBufferSize,
                           const JoinOptions& options = {});

}  // namespace parafold
