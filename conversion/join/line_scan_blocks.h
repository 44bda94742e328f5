#pragma once

// The line scanners' pass, written once over an instruction set's operations (Ops): a block of
// 16 or 32 bytes gives each byte's width (kByteWidth), its line ends and its blanks. Included
// where the instruction set is enabled, after its target is set.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "conversion/join/line_scan.h"
#include "conversion/join/line_shape.h"

namespace parafold::join {

namespace scan {

// The rest of a line from `q` a byte at a time, `width` summed before it; the first blank is
// looked for where the line's first 16 bytes are not yet read. Static, as each scanner's file
// compiles it for its own instruction set.
static inline ScannedLine Bytes(const char* p, const char* q, const char* end,
                                ScannedLine line) noexcept {
  for (; q < end && *q != '\r' && *q != '\n'; ++q) {
    if (line.firstBlank == nullptr && q - p < 16 && (*q == ' ' || *q == '\t')) {
      line.firstBlank = q;
      line.firstWord = line.width;
    }
    line.width += kByteWidth[static_cast<unsigned char>(*q)];
  }
  line.end = q;
  return line;
}

template <class Ops>
ScannedLine ScanLine(const char* p, const char* end) noexcept {
  constexpr int kWidth = Ops::kWidth;
  typename Ops::Sums sums = Ops::Zero();
  ScannedLine line{p, nullptr, 0, nullptr, 0};
  const char* q = p;
  for (; end - q >= kWidth; q += kWidth) {
    const typename Ops::Block block = Ops::Read(q);
    const std::uint64_t lineEnds = Ops::Bits(block.lineEnd);
    const int n = lineEnds != 0 ? std::countr_zero(lineEnds) : kWidth;
    if (q == p) {
      const std::uint64_t blanks =
          Ops::Bits(block.wordEnd) & ((std::uint64_t{1} << (n < 16 ? n : 16)) - 1);
      if (blanks != 0) {
        const int at = std::countr_zero(blanks);
        line.firstBlank = q + at;
        line.firstWord = Ops::Total(Ops::SumFirst(block.widths, at));
      }
    }
    sums = Ops::Add(sums, Ops::SumFirst(block.widths, n));
    if (lineEnds != 0) {
      line.end = q + n;
      line.width = Ops::Total(sums);
      return line;
    }
  }
  line.width = Ops::Total(sums);
  return Bytes(p, q, end, line);
}

// The lines from `p` one after another, each read by `scanLine`, up to `most`.
template <class ScanOne>
std::size_t ScanLinesWith(const char* p, const char* end, ScannedLine* lines, std::size_t most,
                          ScanOne scanLine) noexcept {
  std::size_t count = 0;
  while (count < most && p < end) {
    const ScannedLine line = scanLine(p, end);
    if (line.end == end) break;
    lines[count++] = line;
    p = line.end + 1;
    if (*line.end == '\r' && p < end && *p == '\n') ++p;
  }
  return count;
}

template <class Ops>
std::size_t ScanLines(const char* p, const char* end, ScannedLine* lines,
                      std::size_t most) noexcept {
  return ScanLinesWith(p, end, lines, most, ScanLine<Ops>);
}

}  // namespace scan

}  // namespace parafold::join
