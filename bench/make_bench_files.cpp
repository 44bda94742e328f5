// Writes the benchmark's input files into a folder:
//   text.txt    PDF-like English text, ~70-byte CR LF lines, most of them continuation lines
//   lf.txt      the same text with LF alone ending each line
//   lone-cr.txt the same text with CR alone ending each line
//   line.txt    one line without any line end
//   group.txt   one group: a first line, then continuation lines only
//   crlf.txt    nothing but CR LF
//   split-en.txt, split-de.txt  English and German text, LF lines, each but a paragraph's last
//               ending in a word split by a hyphen (words the text shows whole too, as a
//               document's commonest are: the split words need no dictionary)
//   small/      5,000 files of the same text, about 4 KB each
// Usage: make_bench_files FOLDER MEGABYTES
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr const char* kWords[] = {
    "the",     "of",       "and",    "to",       "in",       "a",           "is",
    "that",    "for",      "it",     "as",       "with",     "was",         "on",
    "be",      "by",       "this",   "are",      "from",     "at",          "which",
    "results", "analysis", "method", "data",     "model",    "between",     "however",
    "these",   "used",     "system", "measured", "observed", "significant", "study",
    "values",  "increase", "figure", "table",    "section",  "proposed",    "approach",
};

// German in UTF-8, some words with umlauts.
constexpr const char* kGermanWords[] = {
    "der",
    "die",
    "und",
    "in",
    "den",
    "von",
    "zu",
    "das",
    "mit",
    "sich",
    "des",
    "auf",
    "f\xC3\xBCr",
    "ist",
    "im",
    "dem",
    "nicht",
    "ein",
    "eine",
    "als",
    "auch",
    "werden",
    "Ergebnisse",
    "Verfahren",
    "Untersuchung",
    "Messungen",
    "Abbildung",
    "Tabelle",
    "Abschnitt",
    "Zusammenhang",
    "beobachtet",
    "vorgeschlagen",
    "deutlich",
    "gr\xC3\xB6\xC3\x9F"
    "er",
    "Ver\xC3\xA4nderung",
    "Bedingungen",
    "unterschiedlichen",
    "Berechnung",
    "Wahrscheinlichkeit",
    "zwischen",
};

// Lines of about 70 bytes, each ending in a word of `words` split by a hyphen, whose rest opens
// the next line; a paragraph's last line ends whole, with a full stop.
class SplitText {
 public:
  template <std::size_t n>
  explicit SplitText(const char* const (&words)[n]) : words_(words), pick_(0, n - 1) {}

  std::string Line(bool last) {
    std::string line = carried_;
    carried_.clear();
    while (line.size() < 60) {
      if (!line.empty()) line += ' ';
      line += words_[pick_(random_)];
    }
    if (last) return line + '.';
    std::string word;
    while (word.size() < 6) word = words_[pick_(random_)];
    // Split between two letters (not inside a UTF-8 sequence), two letters in from either end.
    std::size_t at = 2 + random_() % (word.size() - 3);
    while (at < word.size() - 2 && (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80) ++at;
    carried_ = word.substr(at);
    return line + ' ' + word.substr(0, at) + '-';
  }
  bool NewParagraph() { return chance_(random_) < 1.0 / 12; }

 private:
  const char* const* words_;
  std::mt19937 random_{7};
  std::uniform_int_distribution<std::size_t> pick_;
  std::uniform_real_distribution<double> chance_{0.0, 1.0};
  std::string carried_;
};

class Text {
 public:
  // One line of about 70 bytes; `capital` starts it with a capital letter.
  std::string Line(bool capital) {
    std::string line;
    while (line.size() < 60) {
      std::string word = kWords[pick_(random_)];
      if (line.empty() && capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (!line.empty()) line += ' ';
      line += word;
    }
    if (capital || chance_(random_) < 0.1) line += '.';
    return line;
  }
  // A paragraph starts every 12 lines or so, after an empty line.
  bool NewParagraph() { return chance_(random_) < 1.0 / 12; }

 private:
  std::mt19937 random_{42};
  std::uniform_int_distribution<std::size_t> pick_{0, std::size(kWords) - 1};
  std::uniform_real_distribution<double> chance_{0.0, 1.0};
};

void WriteFile(const std::filesystem::path& path, std::size_t size, auto&& nextPiece) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.string().c_str());
    std::exit(1);
  }
  std::string block;
  std::size_t written = 0;
  while (written < size) {
    block.clear();
    while (block.size() < std::min<std::size_t>(1 << 20, size - written)) block += nextPiece();
    if (block.size() > size - written) block.resize(size - written);
    std::fwrite(block.data(), 1, block.size(), file);
    written += block.size();
  }
  if (std::fclose(file) != 0) {
    std::perror(path.string().c_str());
    std::exit(1);
  }
}

void WriteText(const std::filesystem::path& path, std::size_t size, const std::string& lineEnd) {
  Text text;
  bool first = true;
  WriteFile(path, size, [&] {
    std::string piece;
    const bool paragraph = first || text.NewParagraph();
    if (paragraph && !first) piece += lineEnd;
    piece += text.Line(paragraph) + lineEnd;
    first = false;
    return piece;
  });
}

template <std::size_t n>
void WriteSplitText(const std::filesystem::path& path, std::size_t size,
                    const char* const (&words)[n]) {
  SplitText text(words);
  WriteFile(path, size, [&] {
    const bool last = text.NewParagraph();
    return text.Line(last) + (last ? "\n\n" : "\n");
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_files FOLDER MEGABYTES\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  std::filesystem::create_directories(folder);

  WriteText(folder / "text.txt", size, "\r\n");
  WriteText(folder / "lf.txt", size, "\n");
  WriteText(folder / "lone-cr.txt", size, "\r");
  WriteFile(folder / "line.txt", size, [] { return std::string("Lorem ipsum dolor sit amet "); });
  bool first = true;
  Text group;
  WriteFile(folder / "group.txt", size, [&] {
    const std::string piece = group.Line(first) + "\r\n";
    first = false;
    return piece;
  });
  WriteFile(folder / "crlf.txt", size, [] { return std::string("\r\n"); });
  WriteSplitText(folder / "split-en.txt", size, kWords);
  WriteSplitText(folder / "split-de.txt", size, kGermanWords);
  std::filesystem::create_directories(folder / "small");
  for (int i = 0; i < 5000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.txt", i);
    Text small;
    for (int skip = 0; skip < i % 50; ++skip) small.Line(false);  // not all the same
    bool first = true;
    WriteFile(folder / "small" / name, 4000, [&] {
      const bool paragraph = first || small.NewParagraph();
      std::string piece = paragraph && !first ? "\r\n" : "";
      piece += small.Line(paragraph) + "\r\n";
      first = false;
      return piece;
    });
  }
  return 0;
}
