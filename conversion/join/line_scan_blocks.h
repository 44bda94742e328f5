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
    }
    line.width += kByteWidth[static_cast<unsigned char>(*q)];
  }
  line.end = q;
  return line;
}

// The first space or tab in [from, to) of a block's bits `blanks` (0 for none).
inline std::uint64_t FirstBlankBits(std::uint64_t blanks, std::size_t from, std::size_t to) {
  if (from >= to) return 0;
  return blanks & ((std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
}

// Reads the line at `p` into `out`, field by field from registers: a line built whole and then
// copied was stored in parts and read back in halves, which the processor cannot forward.
// (Inlined: called for each line, it set up its tables and saved its registers each time, 30
// instructions a line.)
template <class Ops>
[[gnu::always_inline]] inline void ScanLine(const char* p, const char* end,
                                            ScannedLine& out) noexcept {
  constexpr int kWidth = Ops::kWidth;
  if (end - p < kWidth) {
    out = Bytes(p, p, end, {p, nullptr, 0, 0, nullptr});
    return;
  }
  // The first block: the indentation, and the first word after it, mostly.
  typename Ops::Block block = Ops::Read(p);
  std::uint64_t lineEnds = Ops::LineEnds(block);
  int n = lineEnds != 0 ? std::countr_zero(lineEnds) : kWidth;
  const int leading = std::countr_one(Ops::LeadingBlanks(block));
  if (leading == kWidth) {  // indented past a block
    out = Bytes(p, p, end, {p, nullptr, 0, 0, nullptr});
    return;
  }
  const auto indent = static_cast<std::size_t>(leading);
  const std::size_t wordEnds = indent + 16;  // where the first word's end is looked for
  std::uint64_t blanks =
      FirstBlankBits(Ops::WordEnds(block), indent, std::min<std::size_t>(n, wordEnds));
  const char* firstBlank = nullptr;
  typename Ops::Sums sums = Ops::Zero();
  for (const char* q = p;;) {
    if (blanks != 0) firstBlank = q + std::countr_zero(blanks);
    if (lineEnds != 0) {
      out.begin = p;
      out.end = q + n;
      out.width = Ops::Total(Ops::Add(sums, Ops::SumFirst(block.widths, n)));
      out.indent = indent;
      out.firstBlank = firstBlank;
      return;
    }
    sums = Ops::Add(sums, Ops::SumAll(block.widths));
    q += kWidth;
    if (end - q < kWidth) {
      out = Bytes(p, q, end, {p, nullptr, Ops::Total(sums), indent, firstBlank});
      return;
    }
    block = Ops::Read(q);
    lineEnds = Ops::LineEnds(block);
    n = lineEnds != 0 ? std::countr_zero(lineEnds) : kWidth;
    const auto at = static_cast<std::size_t>(q - p);
    blanks = firstBlank == nullptr && at < wordEnds
                 ? FirstBlankBits(Ops::WordEnds(block), 0, std::min<std::size_t>(n, wordEnds - at))
                 : 0;
  }
}

// The lines from `p` one after another, each read by `scanLine` into its place, up to `most`.
template <void (*scanLine)(const char*, const char*, ScannedLine&) noexcept>
std::size_t ScanLinesWith(const char* p, const char* end, ScannedLine* lines,
                          std::size_t most) noexcept {
  std::size_t count = 0;
  while (count < most && p < end) {
    // Each line's first load waits for the last line's end, so a miss is not overlapped with the
    // next; the bytes a few lines on are asked for ahead. The input was just read in on the other
    // processor: the paragraph mode took 15-17% less time with this (medians of 21 runs, 128 MiB
    // of the benchmark's text, 2-core virtual machine; 1 KiB and 2 KiB ahead alike).
    __builtin_prefetch(p + 2048);
    ScannedLine& line = lines[count];
    scanLine(p, end, line);
    if (line.end == end) break;
    ++count;
    p = line.end + 1;
    if (*line.end == '\r' && p < end && *p == '\n') ++p;
  }
  return count;
}

template <class Ops>
std::size_t ScanLines(const char* p, const char* end, ScannedLine* lines,
                      std::size_t most) noexcept {
  return ScanLinesWith<ScanLine<Ops>>(p, end, lines, most);
}

}  // namespace scan

}  // namespace parafold::join
