#include "conversion/join/text_start.h"

namespace parafold::join {

namespace {

// Whether `head` reads as UTF-16 without a mark in the order whose high byte is at `high` (0 for
// big-endian, 1 for little-endian) of each unit.
bool LooksLikeUtf16(std::string_view head, std::size_t high) noexcept {
  const std::size_t units = head.size() / 2;
  std::size_t latin = 0;  // units of U+0001..U+00FF
  for (std::size_t i = 0; i < units; ++i) {
    const auto hi = static_cast<unsigned char>(head[2 * i + high]);
    const auto lo = static_cast<unsigned char>(head[2 * i + 1 - high]);
    if (hi != 0) continue;
    // U+0000 and control characters are not text: binary data, or text of another kind.
    if (lo < 0x20 ? lo != '\t' && lo != '\n' && lo != '\f' && lo != '\r'
                  : lo == 0x7F || (lo >= 0x80 && lo < 0xA0)) {
      return false;
    }
    ++latin;
  }
  return units >= 2 && latin * 2 > units;
}

}  // namespace

TextStart TextStartOf(std::string_view head, bool whole) noexcept {
  if (head.starts_with("\xEF\xBB\xBF")) return {Encoding::kBytes, 3};
  if (head.starts_with("\xFF\xFE")) return {Encoding::kUtf16Le, 2};
  if (head.starts_with("\xFE\xFF")) return {Encoding::kUtf16Be, 2};
  // A whole text of an odd number of bytes is no UTF-16, nor is one without a zero byte.
  if ((whole && head.size() % 2 != 0) || head.find('\0') == std::string_view::npos) return {};
  if (LooksLikeUtf16(head, 1)) return {Encoding::kUtf16Le, 0};
  if (LooksLikeUtf16(head, 0)) return {Encoding::kUtf16Be, 0};
  return {};
}

}  // namespace parafold::join
