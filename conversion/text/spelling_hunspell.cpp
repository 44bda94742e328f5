// Dictionaries through Hunspell, the checker of LibreOffice and the browsers on Linux.

#include "conversion/text/spelling_hunspell.h"

#include <hunspell/hunspell.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/text/language_tag.h"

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
    if (toDictionary_ == kNoConversion) {
      const std::string terminated(word);
      return Hunspell_spell(handle_, terminated.c_str()) != 0;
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
    return Hunspell_spell(handle_, converted) != 0;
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

// The names (without .dic) of the dictionaries of `language` in `folder`, sorted.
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
  // Hunspell complains on standard error about files it cannot open: look first.
  if (!IsFile(affix) || !IsFile(words)) return nullptr;
  Hunhandle* handle = Hunspell_create(affix.c_str(), words.c_str());
  if (handle == nullptr) return nullptr;
  const char* encoding = Hunspell_get_dic_encoding(handle);
  iconv_t toDictionary = HunspellDictionary::kNoConversion;
  if (encoding != nullptr && !IsUtf8(encoding)) {
    toDictionary = iconv_open(IconvName(encoding).c_str(), "UTF-8");
    if (toDictionary == HunspellDictionary::kNoConversion) {  // an encoding iconv has not
      Hunspell_destroy(handle);
      return nullptr;
    }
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
