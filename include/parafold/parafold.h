#pragma once

// Parafold as a library: restores text whose sentences were broken into short lines, in memory
// or as a stream, with the rules of parafold-cli. Link with -lparafold (pkg-config parafold).
//
//   parafold::Restorer restorer({.mode = parafold::Mode::kParagraphs,
//                                .lineEnds = parafold::LineEnds::kLf});
//   std::string text = restorer.Restore(extracted);
//
// One Restorer converts any number of documents, one after the other: it keeps its buffers and
// any spelling dictionary it loaded, and forgets everything it learnt from one document before
// the next, so a document gives the same bytes from a used Restorer as from a new one.
// A Restorer is used by one thread at a time: give each thread its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "parafold/byte_stream.h"

#if defined(_WIN32)
#define PARAFOLD_API
#else
#define PARAFOLD_API __attribute__((visibility("default")))
#endif

namespace parafold {

enum class Mode {
  kJoin,        // joins every line that starts with 'a'..'z' onto the line before, with nothing
                // between them (the window's rule)
  kSpace,       // the same, with one space at each join (parafold-cli -s)
  kParagraphs,  // restores paragraphs (parafold-cli -p)
};

enum class LineEnds {
  kCrLf,  // every line written ends with CR LF, as parafold-cli writes it
  kLf,    // every line written ends with LF
};

struct RestorerOptions {
  Mode mode = Mode::kJoin;
  LineEnds lineEnds = LineEnds::kCrLf;
  // kParagraphs: the language of the spelling dictionary that judges words split at a line end
  // ("en", "de_DE", "pt-BR"); empty to guess it from the text.
  std::string language{};
  // Threads a document may take: 1 keeps all the work on the calling thread; 2 lets a large
  // document be read ahead and written behind (kParagraphs), or joined in two halves at once
  // (an in-memory text of 512 KiB or more in the other modes), where a processor is free for the
  // second thread when the document starts (beside a busy one the pair was slower than one).
  unsigned threads = 1;
};

// What the last document gave.
struct RestoreStats {
  std::uint64_t joins = 0;           // line ends taken out (joined, or made a space)
  std::uint64_t hyphensDropped = 0;  // kParagraphs: hyphens at a line end dropped at a join
  std::uint64_t hyphensKept = 0;     // kParagraphs: hyphens at a line end kept at a join
  std::string language{};            // kParagraphs: the dictionary's language, given or guessed
  // kParagraphs: whether this document loaded a spelling dictionary (one that an earlier
  // document loaded is kept, and not loaded again).
  bool dictionaryLoaded = false;
};

class PARAFOLD_API Restorer {
 public:
  // Throws std::invalid_argument for options that are not valid: a language that is not a tag
  // of 2 or 3 letters with an optional region, or no thread.
  explicit Restorer(const RestorerOptions& options = {});
  ~Restorer();
  Restorer(Restorer&&) noexcept;
  Restorer& operator=(Restorer&&) noexcept;
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

  // The restored text of a whole document. Its encoding is read from its start: UTF-8 or 8-bit
  // text, or UTF-16 (LE or BE, after a byte order mark or recognised without one), written back
  // in the same encoding. Throws std::bad_alloc when memory runs out.
  std::string Restore(std::string_view text);

  // The same as a stream: reads `source` to its end and writes the result to `sink`, in memory
  // bounded whatever the length of the text or its lines (a few MiB; kParagraphs holds the
  // first MiB to learn the document from). An exception thrown by `source` or `sink` reaches the
  // caller as it was thrown; what was written before it is incomplete.
  void Restore(ByteSource& source, ByteSink& sink);

  // The statistics of the last document restored.
  const RestoreStats& stats() const noexcept;
  const RestorerOptions& options() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The library's version, "1.0.0".
PARAFOLD_API const char* Version() noexcept;

}  // namespace parafold
