#include "conversion/join/line_lengths.h"

#include <tuple>

namespace parafold::join {

std::size_t LineLengths::Measure() const {
  // Running sums, so that each band is one subtraction: summing every band anew was a tenth of
  // the paragraph mode's fixed cost on a 3 KB document.
  std::array<std::size_t, std::tuple_size_v<decltype(counts_)> + 1> before{};
  for (std::size_t length = 0; length < counts_.size(); ++length) {
    before[length + 1] = before[length] + counts_[length];
  }
  const std::size_t total = before.back();
  std::size_t best = 0, bestCount = 0;
  for (std::size_t measure = kShortest; measure < counts_.size(); ++measure) {
    const std::size_t count = before[measure + 1] - before[measure * 4 / 5];
    if (count > bestCount) {
      best = measure;
      bestCount = count;
    }
  }
  if (best == 0 || bestCount < 3 || bestCount * 4 < total) return 0;
  return (best + 1) * kLowercaseWidth;  // the band's widest lines, in full
}

}  // namespace parafold::join
