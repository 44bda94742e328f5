#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/text/spelling.h"

namespace parafold {

// Spelling dictionaries kept open by language, for a program that converts many documents one
// after another: opening one takes 50 to 150 ms and 8 to 17 MB (Hunspell's en_US, de_DE, fr and
// ru_RU on a 2-core Xeon virtual machine), judging a word a microsecond. A language without a
// dictionary is remembered too, so that its folders are searched once.
//
// A shelf holds only what each dictionary answers for any text; what a document shows is judged
// by each document on its own. Not safe to share between threads: give each thread its own.
class DictionaryShelf {
 public:
  using Opener = std::function<std::unique_ptr<Dictionary>(std::string_view language)>;

  // Opens with OpenDictionary, or with `open` (a test's own dictionaries). Up to `capacity`
  // dictionaries stay open; past that the one used longest ago is closed.
  explicit DictionaryShelf(Opener open = OpenDictionary, std::size_t capacity = kCapacity);

  // The dictionary of `language` (a tag, as OpenDictionary takes it), opened when first asked
  // for, or null when there is none. It stays valid until the next call.
  Dictionary* Get(std::string_view language);

  // Two at a time hold a document's language and a second one tried for it (kept under 40 MB).
  static constexpr std::size_t kCapacity = 2;

 private:
  struct Entry {
    std::string language;
    std::unique_ptr<Dictionary> dictionary;  // null: there is none
    unsigned long used = 0;
  };
  Opener open_;
  std::size_t capacity_;
  std::vector<Entry> entries_;
  unsigned long clock_ = 0;
};

}  // namespace parafold
