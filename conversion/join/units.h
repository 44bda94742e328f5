#pragma once

// The two kinds of code units the pass works on, and how each is read and written.

#include <cstddef>
#include <string_view>

#include "conversion/join/rule.h"

namespace parafold::join {

// Text as single bytes: ANSI code pages, UTF-8, or anything else.
struct ByteUnits {
  static constexpr std::size_t kSize = 1;
  static constexpr char kLineEnd[] = {'\r', '\n'};
  static constexpr char kLineFeed[] = {'\n'};
  static constexpr char kSpace[] = {' '};
  static constexpr char kStart[] = {'\n'};  // the line end the start of a text counts as
  static unsigned Load(const char* p) noexcept { return static_cast<unsigned char>(*p); }
};

template <bool kBigEndian>
struct Utf16Units {
  static constexpr std::size_t kSize = 2;
  static constexpr char kLineEnd[] = {kBigEndian ? '\0' : '\r', kBigEndian ? '\r' : '\0',
                                      kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static constexpr char kLineFeed[] = {kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static constexpr char kSpace[] = {kBigEndian ? '\0' : ' ', kBigEndian ? ' ' : '\0'};
  static constexpr char kStart[] = {kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static unsigned Load(const char* p) noexcept {
    const unsigned first = static_cast<unsigned char>(p[0]);
    const unsigned second = static_cast<unsigned char>(p[1]);
    return kBigEndian ? (first << 8 | second) : (second << 8 | first);
  }
};

// The line end the output's lines end with.
template <class Units>
constexpr std::string_view LineEndOf(bool lineFeeds) noexcept {
  return lineFeeds ? std::string_view(Units::kLineFeed, sizeof Units::kLineFeed)
                   : std::string_view(Units::kLineEnd, sizeof Units::kLineEnd);
}

// The byte of a code unit that one read ended in the middle of, kept for the next read: feeds
// only whole units on, an odd last byte of a text held for the caller to keep.
template <class Units>
class WholeUnits {
 public:
  template <class FeedUnits>
  void Feed(const char* bytes, std::size_t count, FeedUnits feed) {
    if (carried_ && count > 0) {
      const char unit[2] = {carry_, bytes[0]};
      feed(unit, unit + 2);
      carried_ = false;
      ++bytes;
      --count;
    }
    const std::size_t whole = count - count % Units::kSize;
    feed(bytes, bytes + whole);
    if (whole < count) {
      carry_ = bytes[whole];
      carried_ = true;
    }
  }

  // The odd last byte, if the text ended with one.
  std::string_view left() const noexcept { return {&carry_, carried_ ? 1u : 0u}; }

 private:
  bool carried_ = false;
  char carry_ = 0;
};

}  // namespace parafold::join
