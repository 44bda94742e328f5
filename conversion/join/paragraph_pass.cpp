#include "conversion/join/paragraph_pass.h"

// Reads ahead, learns the document (document_learner.h) and joins it (paragraph_joiner.h).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "conversion/join/document_learner.h"
#include "conversion/join/document_shape.h"
#include "conversion/join/document_words.h"
#include "conversion/join/io_thread.h"
#include "conversion/join/joiner.h"
#include "conversion/join/paragraph_joiner.h"
#include "conversion/join/split_words.h"
#include "conversion/text/utf_decoding.h"

namespace parafold::join {

namespace {

// Reads until `buffer` is full or the source ends.
std::size_t ReadFully(ByteSource& source, std::span<char> buffer) {
  std::size_t have = 0;
  while (have < buffer.size()) {
    const std::size_t count = source.ReadSome(buffer.subspan(have));
    if (count == 0) break;
    have += count;
  }
  return have;
}

template <class Units>
void Run(ByteSource* learnFrom, std::string_view held, std::size_t markSize, IoThread& io,
         OutputBuffer& out, const ParagraphSettings& settings) {
  auto words = std::make_unique<DocumentWords>();
  DocumentLearner<Units> learner(*words);
  ShapeLearner lines;
  LineSplitter<Units> splitter(lines);
  const auto feed = [&](std::string_view bytes) {
    learner.Feed(bytes);
    splitter.Feed(bytes);
  };
  if (learnFrom != nullptr) {
    // The same bytes as standard input learns from, so that both give the same result.
    const auto buffer = std::make_unique_for_overwrite<char[]>(IoThread::kSlotSize);
    std::size_t skip = markSize, learnt = 0;
    while (learnt < kLookAhead) {
      const std::size_t count =
          learnFrom->ReadSome({buffer.get(), std::min(IoThread::kSlotSize, kLookAhead - learnt)});
      if (count == 0) break;
      const std::size_t skipped = std::min(skip, count);
      skip -= skipped;
      feed({buffer.get() + skipped, count - skipped});
      learnt += count;
    }
  } else {
    feed(held);
  }
  learner.Finish();
  splitter.Finish();
  const DocumentShape document = lines.Finish();

  std::unique_ptr<SplitWordJudge> judge =
      MakeSplitWordJudge(*words, settings.language, learner.sample(), settings.dictionaries);
  ParagraphJoiner<Units> joiner(out, document, *judge, settings.dropPageFurniture);
  joiner.Feed(held.data(), held.size());
  for (std::span<const char> piece = io.Read(); !piece.empty(); piece = io.Read()) {
    joiner.Feed(piece.data(), piece.size());
  }
  joiner.Finish();
}

}  // namespace

void RestoreParagraphs(ByteSource* learnFrom, ByteSource& source, ByteSink& output,
                       const ParagraphSettings& settings) {
  // With a second reading the look-ahead only needs the byte order mark.
  const std::size_t lookAhead = settings.lookAhead != 0 ? settings.lookAhead
                                : learnFrom != nullptr  ? 64 * 1024
                                                        : kLookAhead;
  const auto held = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(lookAhead, 3));
  // At least the byte order mark's three bytes.
  const std::size_t have = ReadFully(source, {held.get(), std::max<std::size_t>(lookAhead, 3)});
  // The rest of the source is read, and the output written, while the document is learnt and
  // joined.
  IoThread io(source, output, settings.threads > 1);
  OutputBuffer out(io);

  const ByteOrderMark mark = FindByteOrderMark({held.get(), std::min<std::size_t>(have, 3)});
  out.Put(held.get(), mark.size);
  const std::string_view text(held.get() + mark.size, have - mark.size);
  switch (mark.encoding) {
    case Encoding::kUtf16Le:
      Run<Utf16Units<false>>(learnFrom, text, mark.size, io, out, settings);
      break;
    case Encoding::kUtf16Be:
      Run<Utf16Units<true>>(learnFrom, text, mark.size, io, out, settings);
      break;
    case Encoding::kBytes:
      Run<ByteUnits>(learnFrom, text, mark.size, io, out, settings);
      break;
  }
  out.Flush();
  io.Finish();
}

}  // namespace parafold::join
