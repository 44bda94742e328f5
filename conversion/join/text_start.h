#pragma once

// What the start of a text says of its encoding: the one place that reads it, for every pass.

#include <cstddef>
#include <string_view>

#include "conversion/join/units.h"

namespace parafold::join {

enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

struct TextStart {
  Encoding encoding = Encoding::kBytes;
  std::size_t markSize = 0;  // 3 for UTF-8's byte order mark, 2 for UTF-16's, 0 without one
};

// Bytes of a text's start that TextStartOf looks at: enough to tell UTF-16 without a mark from
// single bytes by hundreds of code units.
inline constexpr std::size_t kTextStartBytes = 1024;

// The encoding of a text whose first bytes are `head` (its first kTextStartBytes, or all of a
// shorter text; `whole` when that is the whole text). A byte order mark decides. Without one the
// text is taken for UTF-16 when most of its code units in one byte order are characters of
// U+0001..U+00FF and none is U+0000 or a control character but tab, LF, FF and CR, which no
// 8-bit text gives (it has no zero bytes) nor binary data (its zero bytes come in runs and among
// control bytes). Anything else is single bytes.
TextStart TextStartOf(std::string_view head, bool whole) noexcept;

// Calls `run` with the code units of `encoding`: ByteUnits, or Utf16Units in its byte order.
template <class Run>
decltype(auto) WithUnitsOf(Encoding encoding, Run&& run) {
  switch (encoding) {
    case Encoding::kUtf16Le:
      return run(Utf16Units<false>{});
    case Encoding::kUtf16Be:
      return run(Utf16Units<true>{});
    case Encoding::kBytes:
      break;
  }
  return run(ByteUnits{});
}

}  // namespace parafold::join
