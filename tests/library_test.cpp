// libparafold through its public headers alone: the C++ and C interfaces and parafold-cli give
// the same bytes for every mode, line end and encoding; a used Restorer gives what a new one
// gives; failures are returned through C, never thrown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "parafold/parafold.h"
#include "parafold/parafold_c.h"
#include "temp_dir.h"

namespace {

// Makes each ASCII byte one UTF-16 unit by pairing it with a zero byte, the zero first when big is
// set. With mark, the byte order mark for that order goes in front. For example, "Hi" as
// big-endian with a mark gives FE FF 00 48 00 69. A byte above 127 would still become a single
// unit, so the input must be ASCII.
std::string Utf16(const std::string& ascii, bool big, bool mark) {
  std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : ascii) {
    out += big ? '\0' : c;
    out += big ? c : '\0';
  }
  return out;
}

// Covers CR LF, lone LF and lone CR line ends, an empty line, a word split at a hyphen across a
// line end, and a list item.
const std::string kProse =
    "Results\r\n\r\nLong-term monitoring of seabird colonies is expensive and often\r\n"
    "disruptive. We describe a solar-powered sensor that records Atlantic\r\n"
    "colonies over many seasons without a visit, and we de-\r\nscribe it here:\r\n"
    "Title\nnext line\rthird\n\n- an item\n";

struct Text {
  const char* name;
  std::string bytes;
};

std::vector<Text> Texts() {
  // One line longer than every buffer (the stream pass reads 1 MiB at a time, the paragraph pass
  // holds 64 KiB of a line), between lines that join.
  std::string longLine = "Before\r\n";
  while (longLine.size() < (3u << 20) / 2) longLine += "words in a line that never ends ";
  longLine += "\r\nand after\r\nEnd\r\n";
  return {
      {"UTF-8", kProse + "caf\xC3\xA9\r\n\xC3\xA9t\xC3\xA9\r\n"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + kProse},
      {"UTF-16 LE with a mark", Utf16(kProse, false, true)},
      {"UTF-16 BE with a mark", Utf16(kProse, true, true)},
      {"UTF-16 LE without a mark", Utf16(kProse, false, false)},
      {"UTF-16 BE without a mark", Utf16(kProse, true, false)},
      {"CR only", "Title\rfirst line\rgoes on\r\rNext\r"},
      {"empty", ""},
      {"a line longer than the buffers", longLine},
  };
}

// Names one mode three ways: the C++ enum, the C constant and the parafold-cli flag. A null option
// means the join mode is selected by passing no flag.
struct Setting {
  parafold::Mode mode;
  int cMode;
  const char* option;  // parafold-cli's
};
constexpr Setting kModes[] = {{parafold::Mode::kJoin, PARAFOLD_JOIN, nullptr},
                              {parafold::Mode::kSpace, PARAFOLD_SPACE, "-s"},
                              {parafold::Mode::kParagraphs, PARAFOLD_PARAGRAPHS, "-p"}};

// A C read callback over a string, a few KiB at a time.
struct Reading {
  const std::string* text;
  std::size_t offset = 0;
};
// Reads at most 4093 bytes, an odd count, so read boundaries land between the two bytes of a
// UTF-16 unit. It returns 0 once the whole string is consumed.
ptrdiff_t ReadPiece(void* context, char* buffer, size_t size) {
  auto& reading = *static_cast<Reading*>(context);
  const std::size_t count =
      std::min({size, std::size_t{4093}, reading.text->size() - reading.offset});
  std::memcpy(buffer, reading.text->data() + reading.offset, count);
  reading.offset += count;
  return static_cast<ptrdiff_t>(count);
}
// Always reports success, so these tests can only fail through the read side or the library
// itself.
int Append(void* context, const char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

// Holds a reference to the text, so the string must outlive the source. Each read is capped at 777
// bytes, giving a read size unlike ReadPiece's.
class StringSource final : public parafold::ByteSource {
 public:
  explicit StringSource(const std::string& text) : text_(text) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const std::size_t count = std::min({buffer.size(), std::size_t{777}, text_.size() - offset_});
    std::memcpy(buffer.data(), text_.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  const std::string& text_;
  std::size_t offset_ = 0;
};

class StringSink final : public parafold::ByteSink {
 public:
  void WriteAll(std::span<const char> bytes) override { text.append(bytes.data(), bytes.size()); }
  std::string text;
};

class Library : public parafold::test::TempDirTest {
 protected:
  // parafold-cli's output for `input`, through a FILE and through standard input; both must
  // agree.
  std::string Cli(const std::string& input, const Setting& mode, bool lineFeeds) {
    // The input file name decides the output name read below: parafold-cli is expected to write
    // in_lines_removed.txt beside in.txt.
    const std::filesystem::path source = Write("in.txt", input);
    std::vector<std::string> args;
    if (mode.option != nullptr) args.push_back(mode.option);
    if (lineFeeds) args.push_back("--lf");
    std::vector<std::string> fileArgs = args;
    fileArgs.push_back(source.string());
    const parafold::test::Outcome converted = parafold::test::Cli(fileArgs).Wait();
    EXPECT_EQ(converted.status, 0) << converted.err;
    const std::string fromFile = Read(Path("in_lines_removed.txt"));
    // sh -c 'exec "$0" "$@" < in.txt' parafold-cli ARGS...
    const parafold::test::Outcome streamed =
        parafold::test::Cli(
            args, {.runner = {"sh", "-c", "exec \"$0\" \"$@\" < '" + source.string() + "'"}})
            .Wait();
    // The redirect in the sh command feeds the same file on standard input, so the output arrives
    // in streamed.out and not in a file.
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, fromFile) << "standard input against a FILE";
    return fromFile;
  }
};

TEST_F(Library, CppCAndCliAgree) {
  for (const Text& text : Texts()) {
    for (const Setting& mode : kModes) {
      for (const bool lineFeeds : {false, true}) {
        SCOPED_TRACE(std::string(text.name) + ", mode " + std::to_string(mode.cMode) +
                     (lineFeeds ? ", LF" : ", CR LF"));
        // parafold-cli's output is the reference that every library path below is compared
        // against.
        const std::string expected = Cli(text.bytes, mode, lineFeeds);

        parafold::Restorer restorer(
            {.mode = mode.mode,
             .lineEnds = lineFeeds ? parafold::LineEnds::kLf : parafold::LineEnds::kCrLf});
        EXPECT_EQ(restorer.Restore(text.bytes), expected) << "C++, in memory";
        StringSource source(text.bytes);
        StringSink sink;
        // The restorer has just done an in-memory restore, so this also checks that reuse does not
        // change the streamed bytes.
        restorer.Restore(source, sink);
        EXPECT_EQ(sink.text, expected) << "C++, streamed";

        parafold_restorer* c =
            parafold_new(mode.cMode, lineFeeds ? PARAFOLD_LF : PARAFOLD_CRLF, nullptr, 1);
        // An ASSERT failure returns from the whole test body, ending every remaining loop, so c is
        // never used when it is null.
        ASSERT_NE(c, nullptr) << parafold_last_error(nullptr);
        std::size_t size = 0;
        const char* restored = parafold_restore(c, text.bytes.data(), text.bytes.size(), &size);
        ASSERT_NE(restored, nullptr) << parafold_last_error(c);
        EXPECT_EQ(std::string(restored, size), expected) << "C, in memory";
        Reading reading{&text.bytes};
        std::string streamed;
        ASSERT_EQ(parafold_restore_stream(c, ReadPiece, &reading, Append, &streamed), 0)
            << parafold_last_error(c);
        EXPECT_EQ(streamed, expected) << "C, streamed";
        parafold_free(c);

        // Two threads give the same bytes.
        parafold::Restorer two(
            {.mode = mode.mode, .lineEnds = restorer.options().lineEnds, .threads = 2});
        EXPECT_EQ(two.Restore(text.bytes), expected) << "two threads";
      }
    }
  }
}

// A Restorer forgets what it learnt from one document before the next: a document that shows a
// word whole, then one that splits it at a hyphen, gives the second the bytes a new Restorer
// gives it, in every order.
TEST_F(Library, UsedRestorerGivesWhatANewOneGives) {
  // The first document shows "wellknown" whole and the second splits it as "well-" and "known".
  // The empty and UTF-16 documents check that nothing carries over across encodings either.
  const std::string documents[] = {
      "The term wellknown appears here, and wellknown again.\n",
      "A well-\nknown result, long enough to be a line of its own in the text.\n",
      "",
      "Title\nline\n",
      Utf16("Another well-\nknown word\n", false, true),
  };
  for (const Setting& mode : kModes) {
    // An empty language and "en" are both run, since learning and dictionary use may differ
    // between them.
    for (const char* language : {"", "en"}) {
      const parafold::RestorerOptions options{.mode = mode.mode, .language = language};
      parafold::Restorer used(options);
      // A second pass makes the first document follow the last one too, not only a new restorer.
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& document : documents) {
          parafold::Restorer fresh(options);
          // A new Restorer per document gives the bytes and statistics the reused one must match.
          const std::string expected = fresh.Restore(document);
          EXPECT_EQ(used.Restore(document), expected) << "mode " << mode.cMode << ": " << document;
          EXPECT_EQ(used.stats().joins, fresh.stats().joins);
          EXPECT_EQ(used.stats().language, fresh.stats().language);
        }
      }
    }
  }
}

TEST_F(Library, StatisticsOfTheLastDocument) {
  parafold::Restorer restorer({.mode = parafold::Mode::kSpace});
  // "that goes on" and "and on" join onto the lines before them; "End" starts a new line, so two
  // joins.
  restorer.Restore("A line\nthat goes on\nand on\nEnd\n");
  EXPECT_EQ(restorer.stats().joins, 2u);
  // The first line starts lowercase but has no line before it, and "No join" is a capital, so
  // joins fall to 0. The count is not added to the earlier document's 2.
  restorer.Restore("lowercase first\nNo join\n");
  EXPECT_EQ(restorer.stats().joins, 0u);
  parafold_restorer* c = parafold_new(PARAFOLD_JOIN, PARAFOLD_LF, nullptr, 1);
  ASSERT_NE(c, nullptr);
  // 10 is the full length of the string. b and c join onto a, and e onto D, giving 3. A null size
  // pointer is accepted.
  ASSERT_NE(parafold_restore(c, "a\nb\nc\nD\ne\n", 10, nullptr), nullptr);
  EXPECT_EQ(parafold_stat(c, PARAFOLD_STAT_JOINS), 3u);
  // An unknown statistic key gives 0 rather than an error.
  EXPECT_EQ(parafold_stat(c, 99), 0u);
  parafold_free(c);
}

TEST_F(Library, BadOptionsAreRefused) {
  // Language tags are checked before use: a path, a plain word, zero threads and an out-of-range
  // mode all throw std::invalid_argument, while a region tag such as pt-BR is accepted.
  EXPECT_THROW(parafold::Restorer({.language = "../../etc/passwd"}), std::invalid_argument);
  EXPECT_THROW(parafold::Restorer({.language = "english"}), std::invalid_argument);
  EXPECT_THROW(parafold::Restorer({.threads = 0}), std::invalid_argument);
  EXPECT_THROW(parafold::Restorer({.mode = static_cast<parafold::Mode>(7)}), std::invalid_argument);
  EXPECT_NO_THROW(parafold::Restorer({.language = "pt-BR"}));

  const struct {
    int mode, lineEnds;
    const char* language;
    unsigned threads;
    const char* message;
  } cases[] = {
      {3, PARAFOLD_CRLF, nullptr, 1, "unknown mode"},
      {-1, PARAFOLD_CRLF, nullptr, 1, "unknown mode"},
      {PARAFOLD_JOIN, 2, nullptr, 1, "unknown line ends"},
      {PARAFOLD_PARAGRAPHS, PARAFOLD_LF, "x/y", 1, "is not a tag"},
      {PARAFOLD_JOIN, PARAFOLD_LF, nullptr, 0, "threads"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parafold_new(c.mode, c.lineEnds, c.language, c.threads), nullptr);
    // Each message is matched as a substring, so the message may carry more detail around it.
    EXPECT_NE(std::string(parafold_last_error(nullptr)).find(c.message), std::string::npos)
        << parafold_last_error(nullptr);
  }
  parafold_restorer* good = parafold_new(PARAFOLD_JOIN, PARAFOLD_LF, "", 1);
  ASSERT_NE(good, nullptr);
  // A successful parafold_new clears the global error left by the refused cases.
  EXPECT_STREQ(parafold_last_error(nullptr), "");
  // A null text fails when a size is given, but with size 0 it counts as an empty text, which
  // restores to a single line end.
  EXPECT_EQ(parafold_restore(good, nullptr, 5, nullptr), nullptr);
  EXPECT_STREQ(parafold_last_error(good), "no text given");
  std::size_t size = 99;
  EXPECT_NE(parafold_restore(good, nullptr, 0, &size), nullptr);  // an empty text
  EXPECT_EQ(size, 1u);                                            // one empty line
  EXPECT_STREQ(parafold_last_error(good), "");
  parafold_free(good);
  parafold_free(nullptr);
  EXPECT_STREQ(parafold_version(), parafold::Version());
}

// A callback that fails fails the call, with a message, and the restorer goes on working.
TEST_F(Library, FailingCallbacksAreReturned) {
  parafold_restorer* c = parafold_new(PARAFOLD_PARAGRAPHS, PARAFOLD_LF, nullptr, 2);
  ASSERT_NE(c, nullptr);
  const auto failRead = [](void*, char*, size_t) -> ptrdiff_t { return -1; };
  // Claims one byte more than the buffer holds, which the library must refuse instead of trusting.
  const auto tooMuch = [](void*, char*, size_t size) -> ptrdiff_t {
    return static_cast<ptrdiff_t>(size + 1);
  };
  const auto failWrite = [](void*, const char*, size_t) { return -1; };
  std::string out;
  EXPECT_EQ(parafold_restore_stream(c, failRead, nullptr, Append, &out), -1);
  EXPECT_STREQ(parafold_last_error(c), "the read callback failed");
  EXPECT_EQ(parafold_restore_stream(c, tooMuch, nullptr, Append, &out), -1);
  EXPECT_NE(std::string(parafold_last_error(c)).find("more bytes"), std::string::npos);
  // The 300000-byte line spans many of ReadPiece's 4093-byte reads, so the write callback is
  // called while input is still being read. "more" starts lowercase, so it joins onto the long
  // line.
  const std::string text = std::string(300000, 'x') + "\nmore\n";
  // Write failures are checked in both the join pass and the paragraph pass.
  for (int mode : {PARAFOLD_JOIN, PARAFOLD_PARAGRAPHS}) {
    parafold_restorer* writer = parafold_new(mode, PARAFOLD_CRLF, nullptr, 2);
    Reading reading{&text};
    EXPECT_EQ(parafold_restore_stream(writer, ReadPiece, &reading, failWrite, nullptr), -1);
    EXPECT_STREQ(parafold_last_error(writer), "the write callback failed");
    parafold_free(writer);
  }
  // A null read callback is refused with -1.
  EXPECT_EQ(parafold_restore_stream(c, nullptr, nullptr, Append, &out), -1);
  Reading reading{&text};
  out.clear();
  // After every failure above, the same restorer still restores fully and clears its last error.
  // The paragraph mode joins "more" with a space.
  EXPECT_EQ(parafold_restore_stream(c, ReadPiece, &reading, Append, &out), 0);
  EXPECT_EQ(out, std::string(300000, 'x') + " more\n");
  EXPECT_STREQ(parafold_last_error(c), "");
  parafold_free(c);

  // Through C++ a source's own exception reaches the caller as it was thrown.
  struct Failing final : parafold::ByteSource {
    std::size_t ReadSome(std::span<char>) override { throw std::out_of_range("mine"); }
  } failing;
  StringSink sink;
  parafold::Restorer restorer;
  // The C++ interface lets the source's own exception type through, unlike the C one, which turns
  // failures into -1.
  EXPECT_THROW(restorer.Restore(failing, sink), std::out_of_range);
}

}  // namespace

namespace {

// The paragraph mode's statistics, and a dictionary loaded once across many documents that need
// it (a split word the document itself does not settle).
TEST_F(Library, DictionaryLoadedOnceAcrossDocuments) {
  // The document has two hyphen splits, "long-" with "term" and "docu-" with "ment", so each
  // restore makes two joins and decides two hyphens.
  parafold::Restorer restorer({.mode = parafold::Mode::kParagraphs, .language = "en"});
  const std::string document =
      "The results of this study show that the sensor is reliable over a long-\n"
      "term deployment, and a docu-\nment of this kind is common.\n";
  int loads = 0;
  for (int i = 0; i < 100; ++i) {
    restorer.Restore(document);
    // Counts the restores on which a dictionary was loaded; a loaded dictionary must be reused, so
    // at most one should count.
    loads += restorer.stats().dictionaryLoaded ? 1 : 0;
    EXPECT_EQ(restorer.stats().language, "en");
    EXPECT_EQ(restorer.stats().joins, 2u);
    // Each split hyphen is either dropped or kept, so the two counts together equal the two
    // splits.
    EXPECT_EQ(restorer.stats().hyphensDropped + restorer.stats().hyphensKept, 2u);
  }
  // Where no English dictionary is installed none is loaded, by any document.
  const bool installed = std::filesystem::exists("/usr/share/hunspell/en_US.dic") ||
                         std::filesystem::exists("/usr/share/myspell/dicts/en_US.dic");
  EXPECT_EQ(loads, installed ? 1 : 0);
  parafold::Restorer fresh({.mode = parafold::Mode::kParagraphs, .language = "en"});
  fresh.Restore(document);
  // A new restorer loads on its first document exactly when the reused one did, and gives the same
  // bytes.
  EXPECT_EQ(fresh.stats().dictionaryLoaded, loads == 1);
  EXPECT_EQ(fresh.Restore(document), restorer.Restore(document));
}

}  // namespace
