/*
 * Keeps a Bloom filter of kBits bits, each word set at three bits derived from its one 64-bit
 * hash. Add also records which 64-bit words its first kTrackedAdds calls changed, so Clear can
 * zero just those; past that count it zeroes the whole array.
 */
#include "conversion/join/document_words.h"

#include <algorithm>

namespace parafold::join {

WordFilter::WordFilter()
    : bits_(std::make_unique<std::uint64_t[]>(kBits / 64)),
      touched_(std::make_unique_for_overwrite<std::uint32_t[]>(3 * kTrackedAdds)) {}

void WordFilter::Clear() noexcept {
  if (adds_ > kTrackedAdds) {
    std::fill_n(bits_.get(), kBits / 64, std::uint64_t{0});
  } else {
    for (std::size_t i = 0; i < 3 * adds_; ++i) bits_[touched_[i]] = 0;
  }
  adds_ = 0;
}

namespace {
// Three probes from one 64-bit hash (double hashing).
template <class Visit>
bool Probes(std::uint64_t hash, Visit visit) {
  constexpr std::size_t kBits = WordFilter::kBits;
  // The swapped halves give a second hash. Or-ing in 1 makes the step odd, so with kBits a power
  // of two the three probes fall on three different bits.
  const std::uint64_t step = (hash >> 32 | hash << 32) | 1;
  for (int i = 0; i < 3; ++i, hash += step) {
    if (!visit(hash % kBits)) return false;
  }
  return true;
}
}  // namespace

void WordFilter::Add(std::uint64_t hash) noexcept {
  // No further indices are recorded after kTrackedAdds adds, but adds_ keeps counting so that
  // Clear knows to zero every word.
  std::uint32_t* touched = adds_ < kTrackedAdds ? touched_.get() + 3 * adds_ : nullptr;
  ++adds_;
  Probes(hash, [&](std::uint64_t bit) {
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    if (touched != nullptr) *touched++ = static_cast<std::uint32_t>(bit / 64);
    return true;
  });
}

bool WordFilter::MayContain(std::uint64_t hash) const noexcept {
  return Probes(hash, [&](std::uint64_t bit) { return (bits_[bit / 64] >> (bit % 64) & 1) != 0; });
}

}  // namespace parafold::join
