#include "conversion/join/line_lengths.h"

namespace parafold::join {

std::size_t LineLengths::Measure() const {
  std::size_t total = 0;
  for (const std::size_t count : counts_) total += count;
  std::size_t best = 0, bestCount = 0;
  for (std::size_t measure = kShortest; measure < counts_.size(); ++measure) {
    std::size_t count = 0;
    for (std::size_t length = measure * 4 / 5; length <= measure; ++length)
      count += counts_[length];
    if (count > bestCount) {
      best = measure;
      bestCount = count;
    }
  }
  if (best == 0 || bestCount < 3 || bestCount * 4 < total) return 0;
  return (best + 1) * kLowercaseWidth;  // the band's widest lines, in full
}

}  // namespace parafold::join
