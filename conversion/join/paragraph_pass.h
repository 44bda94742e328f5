#pragma once

// The paragraph mode's pass (paragraph_rule.h says what it joins). It works line by line, one
// stream, on any length of line: a line is held only up to kHeldLine bytes, the rest of a longer
// one is written as it comes. A first pass learns the document: how long its full lines are and
// which words it shows whole or hyphenated.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/base/byte_stream.h"
#include "conversion/join/io_thread.h"
#include "conversion/join/text_start.h"
#include "conversion/join/text_stats.h"

namespace parafold {
class DictionaryShelf;
}  // namespace parafold

namespace parafold::join {

struct DocumentWords;

// Bytes of a line held at most; a longer line is written as it comes but for its last
// kLineTail bytes, which are all the rule looks at of a line's end.
inline constexpr std::size_t kHeldLine = 64 * 1024;
inline constexpr std::size_t kLineTail = 1024;

// A document is learnt from its first kLookAhead bytes: the whole of most documents (some 170,000
// words, a long book), and a sample of a larger one. Learning costs several times what joining
// does per byte (on a 2-core Xeon virtual machine 4 MiB took 10 ms, 1 MiB 3 ms, against 60 ms to
// join 128 MiB), so it stays a small part of any run. A file and the same text on standard input,
// which cannot be read twice and is held in memory that far, give the same result.
inline constexpr std::size_t kLookAhead = 1024 * 1024;

struct ParagraphSettings {
  // The dictionary's language ("en", "de_DE"...); empty: guessed from the text.
  std::string language{};
  // Where dictionaries are kept open from one document to the next (by a program that converts
  // many, one shelf to a thread); null: each run opens what it needs and closes it at its end.
  DictionaryShelf* dictionaries = nullptr;
  // Bytes read ahead before joining: 0 for the default (kLookAhead without `learnFrom`, 64 KiB
  // with it).
  std::size_t lookAhead = 0;
  // Every line written ends with LF instead of CR LF.
  bool lineFeeds = false;
  // With two, the source is read ahead and the output written behind on a thread of their own.
  unsigned threads = 2;
  // The source's first bytes, already read by the caller, and the encoding they tell; without
  // `start` the pass reads both itself.
  std::string_view head{};
  std::optional<TextStart> start{};
  // The document's words are kept here when given (a caller that converts many documents keeps
  // its memory), cleared first; null: in memory of the pass's own.
  DocumentWords* words = nullptr;
  // The read-ahead thread's slots, kept the same way; null: allocated for the pass.
  IoThread::Memory* ioMemory = nullptr;
  // What the pass counted, when given; its `dictionaryLoaded` is left to the shelf's owner.
  TextStats* stats = nullptr;
};

// Joins `source` into `output`, learning the document from the first kLookAhead bytes of
// `learnFrom`, the same text read from its start (a file read a second time), or without it of
// `source`, held in memory.
void RestoreParagraphs(ByteSource* learnFrom, ByteSource& source, ByteSink& output,
                       const ParagraphSettings& settings = {});

}  // namespace parafold::join
