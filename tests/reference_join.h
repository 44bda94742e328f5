#pragma once

// The joining pass written as plainly as possible, to hold the streaming one against: the whole
// text is cut into lines, and a pending line collects each group before it is written.

#include <string>
#include <string_view>
#include <vector>

#include "conversion/join/text_start.h"

namespace parafold::test {

// The encoding the passes read from the start of `file` (join::TextStartOf, tested on its own).
inline join::TextStart StartOf(const std::string& file) {
  return join::TextStartOf(std::string_view(file).substr(0, join::kTextStartBytes),
                           file.size() <= join::kTextStartBytes);
}

// With `spaces`, a join puts one space between the lines unless the line so far is empty or
// ends with a space, a tab or a hyphen. With `lineFeeds` every line ends with LF, not CR LF.
template <class Unit>
std::basic_string<Unit> JoinLinesPlainly(const std::basic_string<Unit>& text, bool spaces = false,
                                         bool lineFeeds = false) {
  constexpr Unit kCr = 13, kLf = 10;
  std::vector<std::basic_string<Unit>> lines;
  std::basic_string<Unit> line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCr || text[i] == kLf) {
      if (text[i] == kCr && i + 1 < text.size() && text[i + 1] == kLf) ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);  // a last line without a line end

  const std::basic_string<Unit> lineEnd =
      lineFeeds ? std::basic_string<Unit>{kLf} : std::basic_string<Unit>{kCr, kLf};
  std::basic_string<Unit> output, pending;
  for (const auto& current : lines) {
    const bool continuation = !current.empty() && current[0] >= 'a' && current[0] <= 'z';
    if (continuation) {
      const bool spaced = !pending.empty() && pending.back() != ' ' && pending.back() != '\t' &&
                          pending.back() != '-';
      if (spaces && spaced) pending += ' ';
      pending += current;
    } else {
      output += pending + lineEnd;
      pending = current;
    }
  }
  output += pending + lineEnd;
  return output;
}

// The whole file: byte order marks, UTF-16 code units and an odd last byte.
inline std::string JoinFilePlainly(const std::string& file, bool spaces = false,
                                   bool lineFeeds = false) {
  const join::TextStart start = StartOf(file);
  if (start.encoding == join::Encoding::kBytes) {
    return file.substr(0, start.markSize) +
           JoinLinesPlainly(file.substr(start.markSize), spaces, lineFeeds);
  }
  const bool little = start.encoding == join::Encoding::kUtf16Le;
  std::u16string units;
  std::size_t i = start.markSize;
  for (; i + 1 < file.size(); i += 2) {
    const auto first = static_cast<unsigned char>(file[i]);
    const auto second = static_cast<unsigned char>(file[i + 1]);
    units += static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
  }
  std::string output = file.substr(0, start.markSize);
  for (const char16_t unit : JoinLinesPlainly(units, spaces, lineFeeds)) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    output += little ? low : high;
    output += little ? high : low;
  }
  if (i < file.size()) output += file[i];
  return output;
}

}  // namespace parafold::test
