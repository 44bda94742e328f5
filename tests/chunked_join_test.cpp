// Holds the chunked pass, with two and three threads and chunks down to one byte, against the
// plain reference, and checks that a failure or a change of length in the middle of a run ends
// it as the single stream would.
#include "conversion/join/chunked_join.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "conversion/base/conversion_error.h"
#include "conversion/files/file.h"
#include "memory_stream.h"
#include "reference_join.h"
#include "temp_dir.h"

namespace parafold {
namespace {

using namespace std::string_literals;

// Collects what is written; the write token lets one thread at a time in. With `failIn` set,
// the first write from a thread that is (or is not) the test's own fails.
class CheckedSink final : public ByteSink {
 public:
  enum class FailIn { kNone, kTestThread, kOtherThread };
  FailIn failIn = FailIn::kNone;
  std::string text;

  void WriteAll(std::span<const char> bytes) override {
    if (inside_.exchange(true)) ADD_FAILURE() << "two threads write at once";
    const bool ownThread = std::this_thread::get_id() == owner_;
    if ((failIn == FailIn::kTestThread && ownThread) ||
        (failIn == FailIn::kOtherThread && !ownThread)) {
      inside_ = false;
      throw ConversionError(Operation::kWrite, "out.txt",
                            std::make_error_code(std::errc::no_space_on_device));
    }
    text.append(bytes.data(), bytes.size());
    inside_ = false;
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<bool> inside_{false};
};

std::string JoinInChunks(test::MemoryFile& file, unsigned threads, std::size_t chunk,
                         bool spaces = false) {
  CheckedSink sink;
  JoinFile(file, file, sink, {.spaceAtJoins = spaces}, {.threads = threads, .chunkSize = chunk});
  return sink.text;
}

std::string JoinInChunks(const std::string& text, unsigned threads, std::size_t chunk,
                         bool spaces = false) {
  test::MemoryFile file(text);
  return JoinInChunks(file, threads, chunk, spaces);
}

// Every byte of these texts is a chunk edge with one-byte chunks, and most are with two and
// three: edges on a CR, a LF, between the two of a CR LF, after the BOM and at the last byte.
TEST(ChunkedJoin, EveryChunkEdgeMatchesReference) {
  const std::string texts[] = {
      "The cat\r\nsat on\rthe\nmat.\r\n\r\nAnd\n\nb\r\rc\n\rD-\r\nend \nx\r",
      "\xEF\xBB\xBF"
      "ab\r\ncd\rEf\ngh\r\n",
      "\xEF\xBB\xBF\r\nab\n",
      "\n\nabc\r\n\r\nDef\tghi\n",
      "line without an end",
  };
  for (const std::string& text : texts) {
    for (const bool spaces : {false, true}) {
      const std::string expected = test::JoinFilePlainly(text, spaces);
      for (std::size_t chunk = 1; chunk <= 9; ++chunk) {
        for (const unsigned threads : {2u, 3u}) {
          EXPECT_EQ(JoinInChunks(text, threads, chunk, spaces), expected)
              << "chunks of " << chunk << ", " << threads << " threads, spaces " << spaces;
        }
      }
    }
  }
}

TEST(ChunkedJoin, RandomTextMatchesReference) {
  std::mt19937 random(31);
  static constexpr char kText[] = {'a', 'Z', ' ', '-', '\r', '\n', '\r', '\n', '\xEF'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kText - 1), length(0, 3000),
      chunk(1, 300);
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = length(random); i > 0; --i) text += kText[pick(random)];
    const bool spaces = round % 2 == 1;
    const std::size_t size = round % 7 == 0 ? 1 + round % 4 : chunk(random);
    const unsigned threads = 2 + round % 2;
    ASSERT_EQ(JoinInChunks(text, threads, size, spaces), test::JoinFilePlainly(text, spaces))
        << "round " << round << ", chunks of " << size << ", " << threads << " threads";
  }
}

// UTF-16 keeps the single stream, which handles its code units; a file shorter than two chunks
// too.
TEST(ChunkedJoin, Utf16AndShortFilesStayWhole) {
  const std::string utf16 =
      "\xFF\xFE"
      "a\0\r\0\n\0b\0\n\0C\0"s;
  EXPECT_EQ(JoinInChunks(utf16, 2, 1), test::JoinFilePlainly(utf16));
  EXPECT_EQ(JoinInChunks("ab\ncd", 2, 3), "abcd\r\n");
  EXPECT_EQ(JoinInChunks("", 2, 1), "\r\n");
}

std::string LongText(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += (i % 10 == 0 ? "Line " : "line ") + std::to_string(i) + "\r\n";
  return text;
}

// The file is read to its real end: one that grows or shrinks while the chunks are read gives
// what the whole text as it then stands gives.
TEST(ChunkedJoin, SourceChangingLengthIsReadToItsRealEnd) {
  const std::string text = LongText(400);
  struct Row {
    const char* name;
    std::string changed;
    int changeAfter;
  } rows[] = {
      {"grows before the chunks are read", text + "more\r\nText", 1},
      {"grows in the middle", text + LongText(300), 10},
      {"shrinks before the chunks are read", text.substr(0, 100), 1},
      {"shrinks in the middle", text.substr(0, 40 * 64 + 5), 10},
      {"shrinks to nothing", "", 1},
  };
  for (const Row& row : rows) {
    for (const unsigned threads : {2u, 3u}) {
      test::MemoryFile file(text);
      file.changed = row.changed;
      file.changeAfter = row.changeAfter;
      EXPECT_EQ(JoinInChunks(file, threads, 64), test::JoinFilePlainly(row.changed))
          << row.name << ", " << threads << " threads";
    }
  }
}

// A failure in any thread stops them all and is what the run throws.
TEST(ChunkedJoin, FailureInEitherThreadIsThrown) {
  const std::string text = LongText(300);
  for (const unsigned threads : {2u, 3u}) {
    for (const auto failIn :
         {CheckedSink::FailIn::kTestThread, CheckedSink::FailIn::kOtherThread}) {
      // Each thread writes the chunks it finishes last, so the other threads are made slow for
      // a failure in the test's own thread, and the test's thread for one in the others (which
      // may also start too late to take part at all). Which thread writes stays up to the
      // scheduler, so a run may end before the failing thread ever writes: it is run again.
      bool failed = false;
      for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
        test::MemoryFile file(text);
        file.slow = failIn == CheckedSink::FailIn::kTestThread
                        ? test::MemoryFile::Slow::kOtherThreads
                        : test::MemoryFile::Slow::kOwnThread;
        CheckedSink sink;
        sink.failIn = failIn;
        try {
          JoinFile(file, file, sink, {}, {.threads = threads, .chunkSize = 16});
          EXPECT_EQ(sink.text, test::JoinFilePlainly(text));
        } catch (const ConversionError& error) {
          EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos);
          failed = true;
        }
      }
      EXPECT_TRUE(failed) << threads << " threads: the failing thread never wrote";
    }
    for (const std::uint64_t failAt : {std::uint64_t{0}, std::uint64_t{1000}, text.size() - 1}) {
      test::MemoryFile file(text);
      file.failAt = failAt;
      CheckedSink sink;
      EXPECT_THROW(JoinFile(file, file, sink, {}, {.threads = threads, .chunkSize = 16}),
                   ConversionError)
          << "read failing at " << failAt;
    }
  }
}

using ChunkedFileJoin = test::TempDirTest;

// A real file read at offsets, in chunks of the real size, by as many threads as the machine
// gives; the same text in UTF-16 goes through the single stream.
TEST_F(ChunkedFileJoin, RealFileMatchesReference) {
  const std::string text = "\xEF\xBB\xBF" + LongText(60000);  // about 700 KiB
  std::string utf16 = "\xFF\xFE";
  for (const char c : text.substr(3, 300000)) utf16 += std::string{c, '\0'};
  for (const std::string& bytes : {text, utf16}) {
    for (const bool spaces : {false, true}) {
      File file = File::OpenForReading(Write("in.txt", bytes));
      test::StringSink sink;
      JoinFile(file, file, sink, {.spaceAtJoins = spaces});
      EXPECT_EQ(sink.text, test::JoinFilePlainly(bytes, spaces)) << "spaces " << spaces;
    }
  }
}

}  // namespace
}  // namespace parafold
