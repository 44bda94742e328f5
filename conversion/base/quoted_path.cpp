#include "conversion/base/quoted_path.h"

#include <string_view>

#ifdef _WIN32
#include "conversion/base/utf16.h"
#endif

namespace parafold {

std::string DisplayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return Utf8FromUtf16(path.native());
#else
  return path.native();
#endif
}

namespace {

// The length of the printable UTF-8 character at the start of `text`, or 0 for a byte that must
// be escaped: a control character, DEL, a C1 control or a byte that starts no valid sequence.
std::size_t PrintableLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x20 || lead == 0x7f) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    if (lead == 0xc2) low = 0xa0;  // U+0080 to U+009F are the C1 controls
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr std::string_view kLetters = "abtnvfr";  // \a is 7 ... \r is 13
  out += '\\';
  if (byte >= 7 && byte <= 13) {
    out += kLetters[byte - 7];
  } else {
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string QuotedPath(const std::filesystem::path& path) {
  const std::string text = DisplayPath(path);
  // A ' reads better in double quotes, where nothing else in the name is special.
  if (text.find('\'') != std::string::npos && text.find_first_of("\"$`\\!") == std::string::npos) {
    bool printable = true;
    for (std::size_t i = 0, length = 0; printable && i < text.size(); i += length) {
      length = PrintableLength(std::string_view(text).substr(i));
      printable = length != 0;
    }
    if (printable) return '"' + text + '"';
  }
  std::string out = "'";
  enum { kQuoted, kEscaped } state = kQuoted;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableLength(std::string_view(text).substr(i));
    if (length == 0) {
      if (state == kQuoted) out += "'$'";
      state = kEscaped;
      AppendEscape(out, static_cast<unsigned char>(text[i++]));
      continue;
    }
    if (state == kEscaped) out += "''";
    state = kQuoted;
    if (text[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  out += '\'';
  return out;
}

std::string QuotedPathIfNeeded(const std::filesystem::path& path) {
  const std::string text = DisplayPath(path);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableLength(std::string_view(text).substr(i));
    if (length == 0) return QuotedPath(path);
    i += length;
  }
  return text;
}

}  // namespace parafold
