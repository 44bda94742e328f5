#pragma once

// The paragraph mode's promise on what it changes: every byte of the source but its line ends
// is in the output, in order, apart from hyphens dropped at joins and the indentation of lines
// (the blanks, tabs and form feeds that start a line) that a join may drop; what it adds is
// line ends and spaces at joins. For text in single bytes (UTF-8 or 8-bit).

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace parafold::test {

// The offset in `input` where the promise first fails, or npos when it holds. A dropped hyphen
// may begin with the very byte that follows it (a soft hyphen, C2 AD, before a line that starts
// with C2), so where a byte could be either kept or dropped both readings are tried.
inline std::size_t FirstLostByte(const std::string& input, const std::string& output) {
  // The text without its line ends, and which of its bytes are a line's indentation.
  std::string in, out;
  std::vector<bool> indentation;
  bool lineStart = false;
  for (const char c : input) {
    if (c == '\r' || c == '\n') {
      lineStart = true;
      continue;
    }
    lineStart = lineStart && (c == ' ' || c == '\t' || c == '\f');
    in += c;
    indentation.push_back(lineStart);
  }
  for (const char c : output) {
    if (c != '\r' && c != '\n') out += c;
  }
  const auto hyphen = [&](std::size_t i) -> std::size_t {  // the length of one at i, or 0
    if (in.compare(i, 1, "-") == 0) return 1;
    if (in.compare(i, 2, "\xC2\xAD") == 0) return 2;
    if (in.compare(i, 3, "\xE2\x80\x90") == 0) return 3;
    return 0;
  };
  std::vector<std::pair<std::size_t, std::size_t>> untried{{0, 0}};  // (i, o) to go on from
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::size_t furthest = 0;
  while (!untried.empty()) {
    auto [i, o] = untried.back();
    untried.pop_back();
    for (;;) {
      // Where the promise fails, the readings could be many: a bound keeps a failing test quick.
      if (seen.size() > 4'000'000 || !seen.insert({i, o}).second) break;
      furthest = std::max(furthest, i);
      if (i == in.size() && o == out.size()) return std::string::npos;
      const bool same = i < in.size() && o < out.size() && in[i] == out[o];
      const std::size_t dropped = i < in.size() ? hyphen(i) : 0;
      const bool added = o < out.size() && out[o] == ' ';
      if (i < in.size() && indentation[i]) untried.emplace_back(i + 1, o);
      if (same) {
        if (dropped > 0) untried.emplace_back(i + dropped, o);
        if (added) untried.emplace_back(i, o + 1);
        ++i, ++o;
      } else if (dropped > 0) {
        if (added) untried.emplace_back(i, o + 1);
        i += dropped;
      } else if (added) {
        ++o;
      } else {
        break;
      }
    }
  }
  return furthest;
}

}  // namespace parafold::test
