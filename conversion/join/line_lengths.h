#pragma once

// The widths of a document's lines, and the measure its full lines are set to.

#include <algorithm>
#include <array>
#include <cstddef>

#include "conversion/join/line_shape.h"

namespace parafold::join {

// Line widths (line_shape.h), in whole lowercase letters; wider lines count as the widest.
class LineLengths {
 public:
  void Add(std::size_t width) {
    const std::size_t letters = width / kLowercaseWidth;
    if (letters > 0) ++counts_[std::min(letters, counts_.size() - 1)];
  }

  // The measure: the width of the document's full lines, 0 where it has none. A document's
  // full lines are the densest band of widths from 80% of a measure to the measure (justified
  // lines differ by a few characters, ragged ones by the next word at most): the smallest
  // measure whose band holds the most lines. Where no such band holds a quarter of the lines, or
  // the measure is under 30 letters (a list, verse, a table), no line is full.
  std::size_t Measure() const;

 private:
  static constexpr std::size_t kShortest = 30;
  static constexpr std::size_t kBandPart = 4;        // the densest band holds 1/4 of the lines
  static constexpr std::size_t kWiderPart = 20;      // or, at most 1/20 of the lines are wider
  static constexpr std::size_t kBlockBandPart = 10;  // than a band that holds 1/10 of them
  std::array<std::size_t, kWidestLine / kLowercaseWidth + 1> counts_{};
};

}  // namespace parafold::join
