#pragma once

// The first pass of the paragraph mode: the words a document shows and its language, read from
// its first bytes (document_shape.h learns its lines).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/join/byte_scan.h"
#include "conversion/join/code_points.h"
#include "conversion/join/paragraph_rule.h"
#include "conversion/join/word_collector.h"
#include "conversion/text/language_guess.h"

namespace parafold::join {

// Reads a text's code points across buffers, keeping a sequence cut by a buffer's end for the
// next one.
template <class Units>
class DocumentLearner {
 public:
  explicit DocumentLearner(DocumentWords& words) : collector_(words) {}

  // The text's first kSampled code points, for its language and its commonest words.
  const LanguageGuesser& sample() const { return language_; }

  void Feed(std::string_view bytes) {
    if (carried_ > 0) {
      // The cut sequence with the bytes after it; no sequence is longer than 4 bytes.
      const std::size_t taken = std::min<std::size_t>(bytes.size(), 4);
      std::memcpy(carry_ + carried_, bytes.data(), taken);
      const std::size_t size = carried_ + taken;
      const std::size_t used = Take({carry_, size}, false);
      if (used < carried_) {  // still cut, so all of `bytes` was taken in
        std::memmove(carry_, carry_ + used, size - used);
        carried_ = size - used;
        return;
      }
      bytes.remove_prefix(used - carried_);
      carried_ = 0;
    }
    const std::size_t used = Take(bytes, false);
    carried_ = bytes.size() - used;
    std::memcpy(carry_, bytes.data() + used, carried_);
  }

  void Finish() {
    std::string_view rest(carry_, carried_);
    while (rest.size() >= Units::kSize) rest.remove_prefix(Take(rest, true));
    EndLine();
  }

 private:
  // Takes the whole code points at the start of `bytes`; returns the bytes used. At the text's
  // end (`last`) a cut sequence is taken as ill-formed.
  std::size_t Take(std::string_view bytes, bool last) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
      if constexpr (Units::kSize == 1) {
        if (sampled_ >= kSampled) {  // the language is guessed: whole runs at a time
          const char* runEnd = p;
          for (; end - runEnd >= 8; runEnd += 8) {
            const std::uint64_t word = Word(runEnd);
            if (((word & kHighs) | Equal(word, kCr) | Equal(word, kLf)) != 0) break;
          }
          while (runEnd < end) {
            const auto byte = static_cast<unsigned char>(*runEnd);
            if (byte >= 0x80 || byte == kCr || byte == kLf) break;
            ++runEnd;
          }
          if (runEnd > p) {
            SeeAsciiRun(p, runEnd);
            p = runEnd;
            continue;
          }
        }
        // A line end, or ASCII while the language is still being sampled.
        while (p < end && static_cast<unsigned char>(*p) < 0x80) {
          SeeAscii(static_cast<unsigned char>(*p++));
          if (sampled_ >= kSampled) break;
        }
        if (p == end) break;
        if (static_cast<unsigned char>(*p) < 0x80) continue;
      }
      const auto available = static_cast<std::size_t>(end - p);
      if (available < Units::kSize) break;
      CodePoint c = Codec<Units>::First({p, available});
      if (c.length == 0) {
        if (!last) break;
        c = {0, Units::kSize, false};
      }
      const std::size_t step = Step(c, available);
      See(c);
      p += step;
    }
    return static_cast<std::size_t>(p - begin);
  }

  // ASCII without a line end.
  void SeeAsciiRun(const char* p, const char* end) {
    afterCr_ = false;
    collector_.AsciiRun(p, end);
  }

  // ASCII, most of most texts, without decoding.
  void SeeAscii(unsigned byte) {
    if (byte == kCr || byte == kLf) return See({byte, 1, true});
    afterCr_ = false;
    if (sampled_ < kSampled) {
      ++sampled_;
      language_.Add(byte);
    }
    if ((byte | 0x20) - 'a' < 26u) {
      collector_.Letter(byte);
    } else if (byte == '-') {
      collector_.Hyphen();
    } else {
      collector_.End();
    }
  }

  void See(const CodePoint& c) {
    if (c.known && (c.value == kCr || c.value == kLf)) {
      const bool pairLf = afterCr_ && c.value == kLf;
      afterCr_ = c.value == kCr;
      if (!pairLf) EndLine();
      return;
    }
    afterCr_ = false;
    if (sampled_ < kSampled) {
      ++sampled_;
      language_.Add(c.known ? c.value : 0xFFFD);
    }
    collector_.Add(c);
  }

  void EndLine() { collector_.End(); }

  // Code points the language is guessed from: its commonest short words show in a few hundred.
  static constexpr std::size_t kSampled = 16 * 1024;
  WordCollector collector_;
  LanguageGuesser language_;
  std::size_t sampled_ = 0;
  bool afterCr_ = false;
  char carry_[8] = {};
  std::size_t carried_ = 0;
};

}  // namespace parafold::join
