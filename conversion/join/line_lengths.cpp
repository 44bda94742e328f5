#include "conversion/join/line_lengths.h"

#include <tuple>
#include <utility>

namespace parafold::join {

std::size_t LineLengths::Measure() const {
  // Running sums, so that each band is one subtraction: summing every band anew was a tenth of
  // the paragraph mode's fixed cost on a 3 KB document.
  std::array<std::size_t, std::tuple_size_v<decltype(counts_)> + 1> before{};
  for (std::size_t length = 0; length < counts_.size(); ++length) {
    before[length + 1] = before[length] + counts_[length];
  }
  const std::size_t total = before.back();
  const auto densest = [&](bool textBlock) {
    std::size_t best = 0, bestCount = 0;
    for (std::size_t measure = kShortest; measure < counts_.size(); ++measure) {
      if (textBlock && (total - before[measure + 1]) * kWiderPart > total) continue;
      const std::size_t count = before[measure + 1] - before[measure * 4 / 5];
      if (count > bestCount) {
        best = measure;
        bestCount = count;
      }
    }
    return std::pair(best, bestCount);
  };
  auto [best, bestCount] = densest(false);
  if (best != 0 && bestCount >= 3 && bestCount * kBandPart >= total) {
    return (best + 1) * kLowercaseWidth;  // the band's widest lines, in full
  }
  // A manual's short lines (its options, its code, its contents) may outnumber the full lines of
  // its prose. The text block is still there: the band that few lines are set wider than (a
  // table, a line the extractor ran on into the margin).
  std::tie(best, bestCount) = densest(true);
  if (best == 0 || bestCount < 3 || bestCount * kBlockBandPart < total) return 0;
  return (best + 1) * kLowercaseWidth;
}

}  // namespace parafold::join
