#pragma once

// The two kinds of code units the pass works on, and how each is read and written.

#include <cstddef>

#include "conversion/join/rule.h"

namespace parafold::join {

// Text as single bytes: ANSI code pages, UTF-8, or anything else.
struct ByteUnits {
  static constexpr std::size_t kSize = 1;
  static constexpr char kLineEnd[] = {'\r', '\n'};
  static constexpr char kSpace[] = {' '};
  static constexpr char kStart[] = {'\n'};  // the line end the start of a text counts as
  static unsigned Load(const char* p) noexcept { return static_cast<unsigned char>(*p); }
};

template <bool kBigEndian>
struct Utf16Units {
  static constexpr std::size_t kSize = 2;
  static constexpr char kLineEnd[] = {kBigEndian ? '\0' : '\r', kBigEndian ? '\r' : '\0',
                                      kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static constexpr char kSpace[] = {kBigEndian ? '\0' : ' ', kBigEndian ? ' ' : '\0'};
  static constexpr char kStart[] = {kBigEndian ? '\0' : '\n', kBigEndian ? '\n' : '\0'};
  static unsigned Load(const char* p) noexcept {
    const unsigned first = static_cast<unsigned char>(p[0]);
    const unsigned second = static_cast<unsigned char>(p[1]);
    return kBigEndian ? (first << 8 | second) : (second << 8 | first);
  }
};

}  // namespace parafold::join
