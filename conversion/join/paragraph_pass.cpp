#include "conversion/join/paragraph_pass.h"

// Reads ahead, learns the document (document_learner.h) and joins it (paragraph_joiner.h).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/read_fully.h"
#include "conversion/join/document_learner.h"
#include "conversion/join/document_shape.h"
#include "conversion/join/document_words.h"
#include "conversion/join/io_thread.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_joiner.h"
#include "conversion/join/split_words.h"
#include "conversion/join/threads/threads.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::join {

namespace {

// Less is learnt on one thread: a thread costs more to start than a small document to learn.
// A file is learnt a piece at a time, a thread started for each (some 40 microseconds).
constexpr std::size_t kLearnApart = 128 * 1024;
constexpr std::size_t kLearnPiece = 256 * 1024;

template <class Units>
void Run(ByteSource* learnFrom, std::string_view held, std::size_t markSize, IoThread& io,
         OutputBuffer& out, const ParagraphSettings& settings) {
  std::unique_ptr<DocumentWords> own;
  DocumentWords* words = settings.words;
  if (words != nullptr) {
    words->whole.Clear();
    words->hyphenated.Clear();
  } else {
    words = (own = std::make_unique<DocumentWords>()).get();
  }
  DocumentLearner<Units> learner(*words);
  ShapeLearner lines;
  LineSplitter<Units> splitter(lines);
  // The words and the lines' shapes are learnt apart, from the same bytes; from a long look-ahead
  // on two threads, as each is about half the work (callgrind, 1 MiB of the benchmark's text: 38
  // and 34 million instructions), done before any line is joined.
  const auto learn = [&](std::string_view bytes) {
    std::exception_ptr failure;
    threads::SecondThread second;
    if (settings.threads > 1 && bytes.size() >= kLearnApart && second.Start([&]() noexcept {
          try {
            splitter.Feed(bytes);
          } catch (...) {
            failure = std::current_exception();
          }
        })) {
      learner.Feed(bytes);
      second.Join();
      if (failure) std::rethrow_exception(failure);
    } else {
      learner.Feed(bytes);
      splitter.Feed(bytes);
    }
  };
  if (learnFrom != nullptr) {
    // The same bytes as standard input learns from, so that both give the same result; read a
    // piece at a time, so that memory stays as it was.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kLearnPiece);
    std::size_t skip = markSize, learnt = 0;
    while (learnt < kLookAhead) {
      const std::size_t count =
          ReadFully(*learnFrom, {buffer.get(), std::min(kLearnPiece, kLookAhead - learnt)});
      if (count == 0) break;
      const std::size_t skipped = std::min(skip, count);
      skip -= skipped;
      learn({buffer.get() + skipped, count - skipped});
      learnt += count;
    }
  } else {
    learn(held);
  }
  learner.Finish();
  splitter.Finish();
  const DocumentShape document = lines.Finish();

  std::unique_ptr<SplitWordJudge> judge =
      MakeSplitWordJudge(*words, settings.language, learner.sample(), settings.dictionaries);
  ParagraphJoiner<Units> joiner(out, document, *judge, settings.dropPageFurniture,
                                settings.lineFeeds);
  joiner.Feed(held.data(), held.size());
  for (std::span<const char> piece = io.Read(); !piece.empty(); piece = io.Read()) {
    joiner.Feed(piece.data(), piece.size(), io.ScannedLines());
  }
  joiner.Finish();
  if (settings.stats != nullptr) {
    settings.stats->joins = joiner.joins();
    settings.stats->hyphensDropped = joiner.hyphensDropped();
    settings.stats->hyphensKept = joiner.hyphensKept();
    // The language given, or the likeliest guess (the judge may try a second one).
    if (!settings.language.empty()) {
      settings.stats->language = settings.language;
    } else if (const std::vector<std::string> guesses = learner.sample().Candidates();
               !guesses.empty()) {
      settings.stats->language = guesses.front();
    }
  }
}

}  // namespace

void RestoreParagraphs(ByteSource* learnFrom, ByteSource& source, ByteSink& output,
                       const ParagraphSettings& settings) {
  // With a second reading the look-ahead only needs the start of the text.
  const std::size_t lookAhead = std::max(settings.lookAhead != 0 ? settings.lookAhead
                                         : learnFrom != nullptr  ? 64 * 1024
                                                                 : kLookAhead,
                                         std::max(kTextStartBytes, settings.head.size()));
  const auto held = std::make_unique_for_overwrite<char[]>(lookAhead);
  if (!settings.head.empty()) std::memcpy(held.get(), settings.head.data(), settings.head.size());
  const std::size_t have =
      settings.head.size() +
      ReadFully(source, {held.get() + settings.head.size(), lookAhead - settings.head.size()});
  const TextStart start =
      settings.start ? *settings.start
                     : TextStartOf({held.get(), std::min(have, kTextStartBytes)}, have < lookAhead);
  // The rest of the source is read, and the output written, while the document is learnt and
  // joined.
  // Text in single bytes has its lines scanned as it is read (ParagraphJoiner's run of text).
  LineScanner scanLines = nullptr;
  WithUnitsOf(start.encoding, [&]<class Units>(Units) {
    if constexpr (Units::kSize == 1) scanLines = SelectedLineScanner();
  });
  IoThread io(source, output, settings.threads > 1, settings.ioMemory, scanLines);
  OutputBuffer out(io);

  out.Put(held.get(), start.markSize);
  const std::string_view text(held.get() + start.markSize, have - start.markSize);
  WithUnitsOf(start.encoding, [&]<class Units>(Units) {
    Run<Units>(learnFrom, text, start.markSize, io, out, settings);
  });
  out.Flush();
  io.Finish();
}

}  // namespace parafold::join
