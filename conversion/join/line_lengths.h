#pragma once

// The lengths of a document's lines, and the length from which one counts as full.

#include <algorithm>
#include <array>
#include <cstddef>

namespace parafold::join {

// Line lengths in code points, trailing blanks left out; longer lines count as the longest.
class LineLengths {
 public:
  void Add(std::size_t length) {
    if (length > 0) ++counts_[std::min(length, counts_.size() - 1)];
  }

  // The length from which a line counts as full. A document's full lines are the densest band
  // of lengths from 80% of a measure to the measure (justified lines differ by a few characters,
  // ragged ones by the next word at most): the smallest measure whose band holds the most lines.
  // Where no such band holds a quarter of the lines, or the measure is under 30 characters (a
  // list, verse, a table), no line is full.
  std::size_t FullLength() const;

  static constexpr std::size_t kNeverFull = ~std::size_t{0};

 private:
  static constexpr std::size_t kShortest = 30;
  std::array<std::size_t, 512> counts_{};
};

}  // namespace parafold::join
