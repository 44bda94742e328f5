/*
 * Get searches the entries in order and stamps a hit with a clock tick. On a miss it opens the
 * language. If capacity is reached, the open dictionary used longest ago is closed. The list is
 * then kept under 64 entries before the new one is added.
 */
#include "conversion/text/spelling_shelf.h"

#include <algorithm>
#include <utility>

namespace parafold {
namespace {
constexpr std::size_t kRemembered = 64;  // languages remembered, with a dictionary or without
}  // namespace

DictionaryShelf::DictionaryShelf(Opener open, std::size_t capacity)
    : open_(std::move(open)), capacity_(std::max<std::size_t>(capacity, 1)) {}

Dictionary* DictionaryShelf::Get(std::string_view language) {
  // Increments on every call, so `used` orders entries by their last access.
  ++clock_;
  for (Entry& entry : entries_) {
    if (entry.language == language) {
      entry.used = clock_;
      return entry.dictionary.get();
    }
  }
  std::unique_ptr<Dictionary> dictionary = open_(language);
  if (dictionary) {
    // The open dictionary used longest ago makes room.
    std::size_t open = 0;
    auto oldest = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (!entry->dictionary) continue;
      ++open;
      if (oldest == entries_.end() || entry->used < oldest->used) oldest = entry;
    }
    // Erasing destroys that Dictionary, which is why a returned pointer lasts only until the next
    // call. `oldest` is set here, as capacity_ is at least 1.
    if (open >= capacity_) entries_.erase(oldest);
  }
  if (entries_.size() >= kRemembered) {  // languages without one, asked for long ago
    // The comparator orders null dictionaries before open ones, then by `used`. It drops the
    // oldest language without a dictionary, or the oldest open one if none lacks one.
    entries_.erase(
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          return (a.dictionary != nullptr) < (b.dictionary != nullptr) ||
                 ((a.dictionary != nullptr) == (b.dictionary != nullptr) && a.used < b.used);
        }));
  }
  Dictionary* const got = dictionary.get();
  // A failed open is stored as null, so later calls return null without searching again.
  entries_.push_back({std::string(language), std::move(dictionary), clock_});
  return got;
}

}  // namespace parafold
