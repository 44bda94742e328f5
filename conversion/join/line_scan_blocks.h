#pragma once

// The line scanners' pass, written once over an instruction set's operations (Ops): a block of
// 16 or 32 bytes gives each byte's width (kByteWidth), its line ends and its blanks. Included
// where the instruction set is enabled, after its target is set.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "conversion/join/line_scan.h"
#include "conversion/join/line_shape.h"

namespace parafold::join {

namespace scan {

// The rest of a line from `q` a byte at a time, `line.width` summed before it: from its start
// (q == p), its indentation first. Static, as each scanner's file compiles it for its own
// instruction set.
static inline ScannedLine Bytes(const char* p, const char* q, const char* end,
                                ScannedLine line) noexcept {
  if (q == p) {
    while (q < end && IsLeadingBlank(static_cast<unsigned char>(*q))) ++q;
    line.indent = static_cast<std::size_t>(q - p);
    line.width = kBlankWidth * line.indent;
  }
  for (; q < end && *q != '\r' && *q != '\n'; ++q) {
    const auto at = static_cast<std::size_t>(q - p);
    if (line.firstBlank == nullptr && at < line.indent + 16 && (*q == ' ' || *q == '\t')) {
      line.firstBlank = q;
      line.firstWord = line.width - kBlankWidth * line.indent;
    }
    line.width += kByteWidth[static_cast<unsigned char>(*q)];
  }
  line.end = q;
  return line;
}

template <class Ops>
ScannedLine ScanLine(const char* p, const char* end) noexcept {
  constexpr int kWidth = Ops::kWidth;
  const auto below = [](std::size_t n) { return (std::uint64_t{1} << n) - 1; };
  typename Ops::Sums sums = Ops::Zero();
  ScannedLine line{p, nullptr, 0, 0, nullptr, 0};
  const char* q = p;
  for (; end - q >= kWidth; q += kWidth) {
    const typename Ops::Block block = Ops::Read(q);
    const std::uint64_t lineEnds = Ops::Bits(block.lineEnd);
    const int n = lineEnds != 0 ? std::countr_zero(lineEnds) : kWidth;
    const auto at = static_cast<std::size_t>(q - p);
    if (at == 0) {
      const int indent = std::countr_one(Ops::Bits(block.leadingBlank));
      if (indent == kWidth) break;  // indented past a block: a byte at a time
      line.indent = static_cast<std::size_t>(indent);
    }
    // The first word's end: a space or a tab within 16 bytes after the indentation.
    if (line.firstBlank == nullptr && at < line.indent + 16) {
      const std::size_t from = line.indent > at ? line.indent - at : 0;
      const std::size_t to = std::min<std::size_t>(n, line.indent + 16 - at);
      const std::uint64_t blanks =
          from < to ? Ops::Bits(block.wordEnd) & below(to) & ~below(from) : 0;
      if (blanks != 0) {
        const int blank = std::countr_zero(blanks);
        line.firstBlank = q + blank;
        line.firstWord = Ops::Total(Ops::Add(sums, Ops::SumFirst(block.widths, blank))) -
                         kBlankWidth * line.indent;
      }
    }
    sums = Ops::Add(sums, Ops::SumFirst(block.widths, n));
    if (lineEnds != 0) {
      line.end = q + n;
      line.width = Ops::Total(sums);
      return line;
    }
  }
  if (q == p) return Bytes(p, p, end, line);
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
