#pragma once

// The paragraph mode's promise on what it changes: every byte of the source but its line ends
// is in the output, in order, apart from hyphens dropped at joins; what it adds is line ends and
// spaces at joins. For text in single bytes (UTF-8 or 8-bit).

#include <string>

namespace parafold::test {

// The offset in `input` where the promise first fails, or npos when it holds.
inline std::size_t FirstLostByte(const std::string& input, const std::string& output) {
  const auto text = [](const std::string& s) {
    std::string out;
    for (const char c : s) {
      if (c != '\r' && c != '\n') out += c;
    }
    return out;
  };
  const std::string in = text(input), out = text(output);
  std::size_t i = 0, o = 0;
  while (i < in.size() || o < out.size()) {
    if (i < in.size() && o < out.size() && in[i] == out[o]) {
      ++i, ++o;
    } else if (i < in.size() && in[i] == '-') {
      ++i;
    } else if (in.compare(i, 2, "\xC2\xAD") == 0) {
      i += 2;
    } else if (in.compare(i, 3, "\xE2\x80\x90") == 0) {
      i += 3;
    } else if (o < out.size() && out[o] == ' ') {
      ++o;
    } else {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace parafold::test
