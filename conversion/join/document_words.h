#pragma once

// The words a document shows, kept in bounded memory: two Bloom filters, one of the words it
// shows whole and one of the words it shows with a hyphen inside ("well-known"). A filter may
// say it saw a word it did not (about once in 20,000 lookups with the 50,000 different words of a
// long book, once in 400 with 200,000), never the other way round.

#include <cstdint>
#include <memory>
#include <string_view>

namespace parafold::join {

class WordFilter {
 public:
  WordFilter();
  void Add(std::uint64_t hash) noexcept;
  // Empties the filter for the next document, in the same memory: the words a small document
  // set are cleared one by one (clearing all 512 KiB cost as much as learning 3 KB of text).
  void Clear() noexcept;
  bool MayContain(std::uint64_t hash) const noexcept;

  static constexpr std::size_t kBits = std::size_t{1} << 22;  // 512 KiB
  std::unique_ptr<std::uint64_t[]> bits_;

 private:
  static constexpr std::size_t kTrackedAdds = 4096;  // 48 KiB of indices
  std::unique_ptr<std::uint32_t[]> touched_;         // the words the first adds set
  std::size_t adds_ = 0;
};

// A word's key: its code points, 'A'..'Z' folded to lowercase and U+2010 to '-', hashed.
class WordHash {
 public:
  void Add(char32_t c) noexcept {
    if (c - U'A' < 26u) c += 'a' - 'A';
    if (c == 0x2010) c = '-';
    hash_ = (hash_ ^ c) * 0x100000001B3ull;
  }
  // 'a'..'z' or 'A'..'Z', folded without looking further.
  void AddAsciiLetter(unsigned c) noexcept { hash_ = (hash_ ^ (c | 0x20)) * 0x100000001B3ull; }
  std::uint64_t value() const noexcept { return hash_; }
  bool empty() const noexcept { return hash_ == kStart; }

 private:
  static constexpr std::uint64_t kStart = 0xCBF29CE484222325ull;
  std::uint64_t hash_ = kStart;
};

struct DocumentWords {
  WordFilter whole;
  WordFilter hyphenated;
};

}  // namespace parafold::join
