// Dictionaries through Hunspell, the checker of LibreOffice and the browsers on Linux.

#include "conversion/text/spelling_hunspell.h"

#include <hunspell/hunspell.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/text/language_tag.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::text {
namespace {

// The encoding the dictionary's .aff names in its SET line (ISO8859-1 when it names none, as
// Hunspell assumes), as iconv knows it.
std::string IconvName(std::string encoding) {
  // Hunspell's own name for Windows-1251 and the like.
  if (encoding.starts_with("microsoft-")) encoding.erase(0, 10);
  return encoding;
}

bool IsUtf8(std::string_view encoding) { return encoding == "UTF-8" || encoding == "utf-8"; }

class HunspellDictionary final : public Dictionary {
 public:
  HunspellDictionary(Hunhandle* handle, iconv_t toDictionary, std::string language)
      : handle_(handle), toDictionary_(toDictionary), language_(std::move(language)) {}
  ~HunspellDictionary() override {
    if (toDictionary_ != kNoConversion) iconv_close(toDictionary_);
    Hunspell_destroy(handle_);
  }
  HunspellDictionary(const HunspellDictionary&) = delete;
  HunspellDictionary& operator=(const HunspellDictionary&) = delete;

  bool LookUp(std::string_view word) override {
    return Ask(word, [&](const char* asked) { return Hunspell_spell(handle_, asked) != 0; });
  }

  // Hunspell's spell takes a word with hyphens when it knows each part (its BREAK rule); its
  // analysis finds only what the dictionary lists or derives.
  bool LookUpEntry(std::string_view word) override {
    return Ask(word, [&](const char* asked) {
      char** analyses = nullptr;
      const int count = Hunspell_analyze(handle_, &analyses, asked);
      Hunspell_free_list(handle_, &analyses, count);
      return count > 0;
    });
  }

  // `question` asked of `word` in the dictionary's encoding; false for a letter it has not.
  template <class Question>
  bool Ask(std::string_view word, Question question) {
    if (toDictionary_ == kNoConversion) {
      const std::string terminated(word);
      return question(terminated.c_str());
    }
    // A UTF-8 character takes at least as many bytes as it does in an 8-bit encoding.
    char converted[kMaxWordBytes + 1];
    char* in = const_cast<char*>(word.data());  // iconv's prototype; it only reads
    std::size_t inLeft = word.size();
    char* out = converted;
    std::size_t outLeft = kMaxWordBytes;
    iconv(toDictionary_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toDictionary_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      return false;  // a letter the dictionary's encoding has not
    }
    *out = '\0';
    return question(converted);
  }

  const std::string& language() const override { return language_; }

  static inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

 private:
  Hunhandle* handle_;
  iconv_t toDictionary_;
  std::string language_;
};

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// What is read of a dictionary's files before Hunspell is given them: Hunspell prints its own
// messages on standard error for a file it cannot open, and takes a word list that is no word
// list for an empty one, which knows no word at all.
struct Preview {
  std::string encoding;            // the .aff's SET, or empty when it names none
  std::vector<std::string> words;  // the first entries of the .dic, without their flags
  bool utf8 = true;                // those entries are valid UTF-8...
  bool nonAscii = false;           // ... and not all ASCII, which any encoding reads alike
};

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const DecodedCodePoint decoded = DecodeFirstUtf8(bytes);
    if (!decoded.valid()) return false;
    bytes.remove_prefix(decoded.length);
  }
  return true;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Empty when either file cannot be read or the .dic does not start with its count of words.
std::optional<Preview> Look(const std::filesystem::path& affix,
                            const std::filesystem::path& words) {
  std::ifstream affixFile(affix, std::ios::binary), wordsFile(words, std::ios::binary);
  if (!affixFile || !wordsFile) return std::nullopt;
  Preview preview;
  std::string line;
  // The .dic: its count, then one entry a line ("word/FLAGS" and maybe more after a blank).
  if (!std::getline(wordsFile, line)) return std::nullopt;
  std::string_view count = Trimmed(line);
  if (count.starts_with("\xEF\xBB\xBF")) count.remove_prefix(3);  // a UTF-8 byte order mark
  if (count.empty() || count.front() < '0' || count.front() > '9') return std::nullopt;
  constexpr std::size_t kWordsLooked = 64;
  while (preview.words.size() < kWordsLooked && std::getline(wordsFile, line)) {
    std::string_view entry = Trimmed(line);
    entry = entry.substr(0, std::min(entry.find_first_of("/\t "), entry.size()));
    if (entry.empty()) continue;
    preview.utf8 = preview.utf8 && IsValidUtf8(entry);
    preview.nonAscii = preview.nonAscii || std::any_of(entry.begin(), entry.end(), [](char c) {
                         return static_cast<unsigned char>(c) >= 0x80;
                       });
    preview.words.emplace_back(entry);
  }
  if (preview.words.empty() || wordsFile.bad()) return std::nullopt;
  while (std::getline(affixFile, line)) {
    const std::string_view directive = Trimmed(line);
    if (directive.starts_with("SET") && directive.size() > 3 &&
        (directive[3] == ' ' || directive[3] == '\t')) {
      preview.encoding = Trimmed(directive.substr(3));
      break;
    }
  }
  if (affixFile.bad()) return std::nullopt;
  return preview;
}

std::vector<std::string> DictionariesOf(const std::string& language,
                                        const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    const std::string stem = path.stem().string();
    if (path.extension() == ".dic" && stem.starts_with(language + "_")) names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<Dictionary> Open(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path affix = folder / (name + ".aff");
  const std::filesystem::path words = folder / (name + ".dic");
  if (!IsFile(affix) || !IsFile(words)) return nullptr;
  const std::optional<Preview> preview = Look(affix, words);
  if (!preview) return nullptr;
  Hunhandle* handle = Hunspell_create(affix.c_str(), words.c_str());
  if (handle == nullptr) return nullptr;
  // An .aff that names no encoding is taken as ISO 8859-1, but some are written for UTF-8 word
  // lists (Debian's pt_BR and kk_KZ): bytes are then compared as they are.
  const char* named = Hunspell_get_dic_encoding(handle);
  const bool asItIs = (named != nullptr && IsUtf8(named)) ||
                      (preview->encoding.empty() && preview->utf8 && preview->nonAscii);
  iconv_t toDictionary = HunspellDictionary::kNoConversion;
  if (named != nullptr && !asItIs) {
    toDictionary = iconv_open(IconvName(named).c_str(), "UTF-8");
    if (toDictionary == HunspellDictionary::kNoConversion) {  // an encoding iconv has not
      Hunspell_destroy(handle);
      return nullptr;
    }
  }
  // A dictionary that knows none of the first words of its own list was not loaded whole (a
  // file cut short, or not a word list): it is none.
  const bool knowsItsWords = std::any_of(
      preview->words.begin(), preview->words.end(),
      [&](const std::string& word) { return Hunspell_spell(handle, word.c_str()) != 0; });
  if (!knowsItsWords) {
    if (toDictionary != HunspellDictionary::kNoConversion) iconv_close(toDictionary);
    Hunspell_destroy(handle);
    return nullptr;
  }
  return std::make_unique<HunspellDictionary>(handle, toDictionary, name);
}

}  // namespace

std::unique_ptr<Dictionary> OpenHunspellDictionary(std::string_view language,
                                                   std::span<const std::filesystem::path> folders) {
  const std::optional<LanguageTag> tag = ParseLanguageTag(language);
  if (!tag) return nullptr;
  // The region asked for, the language alone, its usual region, then any other region.
  std::vector<std::string> names;
  if (!tag->region.empty()) names.push_back(tag->language + "_" + tag->region);
  names.push_back(tag->language);
  if (const std::string_view region = DefaultRegion(tag->language); !region.empty()) {
    names.push_back(tag->language + "_" + std::string(region));
  }
  for (const std::string& name : names) {
    for (const std::filesystem::path& folder : folders) {
      if (auto dictionary = Open(folder, name)) return dictionary;
    }
  }
  for (const std::filesystem::path& folder : folders) {
    for (const std::string& name : DictionariesOf(tag->language, folder)) {
      if (auto dictionary = Open(folder, name)) return dictionary;
    }
  }
  return nullptr;
}

}  // namespace parafold::text

namespace parafold {

std::unique_ptr<Dictionary> OpenDictionary(std::string_view language) {
  return text::OpenHunspellDictionary(language, text::kHunspellFolders);
}

}  // namespace parafold
