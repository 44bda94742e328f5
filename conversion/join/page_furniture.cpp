#include "conversion/join/page_furniture.h"

#include <cstddef>

#include "conversion/text/unicode.h"

namespace parafold::join {

namespace {

constexpr bool IsDash(char32_t c) noexcept { return c == '-' || c == 0x2013 || c == 0x2014; }
constexpr bool IsSpace(char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\f'; }

char32_t Lower(char32_t c) noexcept { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether [begin, end) is a roman numeral up to 399 written by the usual rules, in one case.
bool IsRomanNumeral(std::span<const char32_t> s) noexcept {
  if (s.empty() || s.size() > 9) return false;
  const bool upper = s[0] >= 'A' && s[0] <= 'Z';
  std::size_t i = 0;
  const auto take = [&](char32_t letter) {
    if (i < s.size() && Lower(s[i]) == letter && (s[i] >= 'A' && s[i] <= 'Z') == upper) {
      ++i;
      return true;
    }
    return false;
  };
  const auto takeUpTo = [&](char32_t letter, int most) {
    for (int n = 0; n < most && take(letter);) ++n;
  };
  // A digit: one and ten or one and five (subtraction), else an optional five and up to three ones.
  const auto digit = [&](char32_t one, char32_t five, char32_t ten) {
    const std::size_t start = i;
    if (take(one) && (take(ten) || take(five))) return;
    i = start;
    take(five);
    takeUpTo(one, 3);
  };
  takeUpTo('c', 3);
  digit('x', 'l', 'c');
  digit('i', 'v', 'x');
  return i == s.size();
}

std::span<const char32_t> Trim(std::span<const char32_t> s) noexcept {
  while (!s.empty() && IsSpace(s.front())) s = s.subspan(1);
  while (!s.empty() && IsSpace(s.back())) s = s.first(s.size() - 1);
  return s;
}

bool IsNumber(std::span<const char32_t> s) noexcept {
  if (s.empty()) return false;
  if (IsRomanNumeral(s)) return true;
  if (s.size() > 4 || s[0] == '0') return false;
  for (const char32_t c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsPageNumber(std::span<const char32_t> text) noexcept {
  text = Trim(text);
  if (text.size() >= 2 && IsDash(text.front()) && IsDash(text.back())) {
    text = Trim(text.subspan(1, text.size() - 2));
  }
  return IsNumber(text);
}

std::uint64_t RunningHeadKey(std::span<const char32_t> text, std::size_t* letters, char32_t* first,
                             char32_t* second) noexcept {
  text = Trim(text);
  // A page number at the start or the end, apart from the head by two blanks or more (a word of
  // the head is apart by one) or by a tab.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (!IsSpace(text[i])) continue;
    if (IsNumber(text.first(i)) && (IsSpace(text[i + 1]) || text[i] == '\t')) {
      text = Trim(text.subspan(i));
    }
    break;
  }
  for (std::size_t i = text.size(); i > 2; --i) {
    if (!IsSpace(text[i - 1])) continue;
    if (IsNumber(text.subspan(i)) && (IsSpace(text[i - 2]) || text[i - 1] == '\t')) {
      text = Trim(text.first(i));
    }
    break;
  }
  // A head is a few words: a title, a chapter's name, an author.
  if (text.size() < 4 || text.size() > 100) return 0;
  if (letters != nullptr) *letters = text.size();
  if (first != nullptr) *first = text[0];
  if (second != nullptr) *second = IsSpace(text[1]) ? char32_t{' '} : text[1];
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  bool space = false;
  for (const char32_t c : text) {
    if (IsSpace(c) && space) continue;  // a layout pads a head differently on each page
    space = IsSpace(c);
    hash = (hash ^ static_cast<std::uint64_t>(space ? ' ' : c)) * 0x100000001b3ull;
  }
  return hash | 1;
}

}  // namespace parafold::join
