// The C++ interface (parafold/parafold.h) over the core's one entry point.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

#include "conversion/join/restore_text.h"
#include "conversion/join/threads/pair_judge.h"
#include "conversion/text/language_tag.h"
#include "conversion/text/spelling.h"
#include "conversion/text/spelling_shelf.h"
#include "library/options.h"
#include "parafold/parafold.h"
#include "parafold/version.h"

namespace parafold {

// Every field is checked before JoinOptions is built. The enum values are checked one by one
// because a cast from an int, as the C interface makes, can hold any value. The mode becomes two
// flags: join sets neither, space sets spaceAtJoins, and paragraphs sets both.
JoinOptions JoinOptionsOf(const RestorerOptions& options) {
  if (options.mode != Mode::kJoin && options.mode != Mode::kSpace &&
      options.mode != Mode::kParagraphs) {
    throw std::invalid_argument("unknown mode");
  }
  if (options.lineEnds != LineEnds::kCrLf && options.lineEnds != LineEnds::kLf) {
    throw std::invalid_argument("unknown line ends");
  }
  if (options.threads == 0) throw std::invalid_argument("threads must be 1 or more");
  if (!options.language.empty() && !text::ParseLanguageTag(options.language)) {
    throw std::invalid_argument("language '" + options.language +
                                "' is not a tag such as en, de_DE or pt-BR");
  }
  JoinOptions join;
  join.spaceAtJoins = options.mode != Mode::kJoin;
  join.paragraphs = options.mode == Mode::kParagraphs;
  join.lineFeeds = options.lineEnds == LineEnds::kLf;
  join.language = options.language;
  return join;
}

namespace {

// A text in memory, read as a stream and at offsets alike.
class MemorySource final : public ByteSource, public PositionalSource {
 public:
  // Holds a view, not a copy, so the text must outlive the source; Restore keeps both on one
  // frame. ReadSome goes through ReadAt, so streaming reads and positional reads clamp the same
  // way.
  explicit MemorySource(std::string_view text) : text_(text) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = ReadAt(buffer, offset_);
    offset_ += count;
    return count;
  }
  std::optional<std::uint64_t> RegularFileSize() const override { return text_.size(); }
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
    if (offset >= text_.size()) return 0;
    // Example: for a 10-byte text, a 4-byte buffer at offset 8 gets 2 bytes, and an offset of 10
    // or more gets 0.
    const std::size_t count = std::min<std::size_t>(buffer.size(), text_.size() - offset);
    std::copy_n(text_.data() + offset, count, buffer.data());
    return count;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& to) : to_(to) {}
  // Only appends, so whatever the target string already holds is kept in front of the output.
  void WriteAll(std::span<const char> bytes) override { to_.append(bytes.data(), bytes.size()); }

 private:
  std::string& to_;
};

}  // namespace

struct Restorer::State {
  explicit State(const RestorerOptions& given) : options(given), join(JoinOptionsOf(given)) {}

  // Resets the stats and the flag before each run, so a reused Restorer reports only this
  // document. loaded becomes true only if the shelf calls its opener during this run and the
  // opener returns a dictionary.
  void Run(ByteSource& source, PositionalSource* positional, ByteSink& sink) {
    TextStats text;
    stats = {};
    loaded = false;
    // positional is the same object as source for text in memory, and null for caller streams,
    // which the core can then read only in order.
    RestoreText(source, positional, sink, join,
                {.threads = options.threads,
                 .onlyOnIdleProcessors = true,
                 .memory = &memory,
                 .dictionaries = &shelf,
                 .stats = &text});
    stats.joins = text.joins;
    stats.hyphensDropped = text.hyphensDropped;
    stats.hyphensKept = text.hyphensKept;
    stats.language = std::move(text.language);
    stats.dictionaryLoaded = loaded;
  }

  RestorerOptions options;
  JoinOptions join;
  PassMemory memory;
  RestoreStats stats;
  bool loaded = false;  // the shelf opened a dictionary for this document
  // Dictionaries stay open from one document to the next: opening one takes 50-150 ms.
  DictionaryShelf shelf{[this](std::string_view language) {
    std::unique_ptr<Dictionary> dictionary = OpenDictionary(language);
    loaded = loaded || dictionary != nullptr;
    return dictionary;
  }};
};

Restorer::Restorer(const RestorerOptions& options) : state_(std::make_unique<State>(options)) {}
Restorer::~Restorer() = default;
Restorer::Restorer(Restorer&&) noexcept = default;
Restorer& Restorer::operator=(Restorer&&) noexcept = default;

std::string Restorer::Restore(std::string_view text) {
  std::string result;
  // The output is rarely much larger: a line end may become two bytes.
  result.reserve(text.size() + text.size() / 16 + 64);
  MemorySource source(text);
  StringSink sink(result);
  state_->Run(source, &source, sink);
  return result;
}

// Passes null for the positional source, so a caller's stream is read only in order.
void Restorer::Restore(ByteSource& source, ByteSink& sink) { state_->Run(source, nullptr, sink); }

// Returns a reference into State, so it changes when the next document runs.
const RestoreStats& Restorer::stats() const noexcept { return state_->stats; }
const RestorerOptions& Restorer::options() const noexcept { return state_->options; }

const char* Version() noexcept { return kVersion; }

}  // namespace parafold
