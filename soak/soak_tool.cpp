// Helper of scripts/soak.sh, working in flat memory whatever the size:
//   soak_tool generate KIND BYTES   writes BYTES bytes of a test file of KIND to standard output
//   soak_tool join                  joins standard input to standard output, one code unit at a
//                                   time, as the reference the converter's output is checked with
// KIND: text (prose cut into short lines, every kind of line end), line (one line), group (one
// line followed by continuation lines only), utf16 (text in UTF-16 LE with a byte order mark).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A block of sample text, written over and over; its odd length moves its seams across reads.
std::string SampleBlock(std::string_view kind) {
  static constexpr std::size_t kBlockSize = (1 << 20) + 7;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state](unsigned range) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state % range);
  };
  static constexpr const char* kWords[] = {"the",  "Paper", "of", "résumé", "and", "Data", "x1",
                                           "(see", "naïve", "In", "zebra",  "a",   "The",  "論文"};
  static constexpr const char* kLineEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string block;
  if (kind == "line") {
    while (block.size() < kBlockSize) block += kWords[next(std::size(kWords))], block += ' ';
  } else if (kind == "group") {
    while (block.size() < kBlockSize) block += "continued line of the one group\r\n";
  } else {  // text: lines of about 70 bytes, mostly continuation lines, now and then a paragraph
    std::size_t lineStart = 0;
    while (block.size() < kBlockSize) {
      block += kWords[next(std::size(kWords))];
      if (block.size() - lineStart < 60 + next(20)) {
        block += ' ';
        continue;
      }
      block += kLineEnds[next(std::size(kLineEnds))];
      if (next(12) == 0) block += "\r\n";
      lineStart = block.size();
    }
  }
  block.resize(kBlockSize);
  if (kind == "utf16") {  // each byte becomes a code unit; now and then one above U+00FF
    std::string units;
    for (std::size_t i = 0; i < block.size(); ++i) {
      units += block[i];
      units += next(50) == 0 ? 'a' : '\0';
    }
    block = units;
  }
  return block;
}

int Generate(std::string_view kind, std::uint64_t bytes) {
  std::string head;
  if (kind == "group") head = "Heading of the one group\r\n";
  if (kind == "line") head = "One line: ";
  if (kind == "utf16") head = "\xFF\xFE";
  const std::string block = SampleBlock(kind);
  std::uint64_t left = bytes;
  const auto put = [&left](const std::string& text) {
    const std::size_t count = text.size() < left ? text.size() : static_cast<std::size_t>(left);
    if (std::fwrite(text.data(), 1, count, stdout) != count) return false;
    left -= count;
    return true;
  };
  if (!put(head)) return 1;
  while (left > 0) {
    if (!put(block)) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The joining pass told as a stream: when a line starts, its first code unit decides whether
// the line before it ends here (CR LF written) or goes on; nothing else is ever held.
class Joiner {
 public:
  explicit Joiner(int unitSize, bool bigEndian) : size_(unitSize), big_(bigEndian) {}

  void Unit(unsigned unit, const unsigned char* bytes) {
    if (afterCr_ && unit == '\n') {
      afterCr_ = false;
      return;
    }
    afterCr_ = unit == '\r';
    const bool lineEnd = unit == '\r' || unit == '\n';
    if (atLineStart_ && !(unit >= 'a' && unit <= 'z')) WriteLineEnd();
    atLineStart_ = lineEnd;
    if (!lineEnd) std::fwrite(bytes, 1, size_, stdout);
  }

  void End() { WriteLineEnd(); }

 private:
  void WriteLineEnd() {
    const unsigned char end[] = {'\r', '\n'};
    for (const unsigned char byte : end) {
      if (size_ == 2 && big_) std::putc(0, stdout);
      std::putc(byte, stdout);
      if (size_ == 2 && !big_) std::putc(0, stdout);
    }
  }

  int size_;
  bool big_;
  bool atLineStart_ = true;
  bool afterCr_ = false;
};

int Join() {
  unsigned char head[3];
  const std::size_t have = std::fread(head, 1, 3, stdin);
  std::size_t used = 0;
  int size = 1;
  bool big = false;
  if (have == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
    used = 3;
  } else if (have >= 2 &&
             (std::memcmp(head, "\xFF\xFE", 2) == 0 || std::memcmp(head, "\xFE\xFF", 2) == 0)) {
    used = 2;
    size = 2;
    big = head[0] == 0xFE;
  }
  std::fwrite(head, 1, used, stdout);

  Joiner joiner(size, big);
  unsigned char unit[2];
  int filled = 0;
  const auto take = [&](int c) {
    unit[filled++] = static_cast<unsigned char>(c);
    if (filled < size) return;
    filled = 0;
    const unsigned value = size == 1 ? unit[0]
                           : big     ? unit[0] << 8 | unit[1]
                                     : unit[1] << 8 | unit[0];
    joiner.Unit(value, unit);
  };
  for (std::size_t i = used; i < have; ++i) take(head[i]);
  for (int c; (c = std::getc(stdin)) != EOF;) take(c);
  joiner.End();
  if (filled == 1) std::putc(unit[0], stdout);  // an odd last byte is kept
  return std::ferror(stdin) || std::fflush(stdout) != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "generate") {
    return Generate(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  if (argc == 2 && std::string_view(argv[1]) == "join") return Join();
  std::fputs("usage: soak_tool generate text|line|group|utf16 BYTES | soak_tool join\n", stderr);
  return 2;
}
