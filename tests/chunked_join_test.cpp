// Holds the chunked pass, with chunks down to one byte, against the plain reference, and checks
// that a failure or a change of length in the middle of a run ends it as the single stream would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "conversion/base/conversion_error.h"
#include "conversion/files/file.h"
#include "conversion/join/restore_text.h"
#include "conversion/join/threads/pair_judge.h"
#include "memory_stream.h"
#include "reference_join.h"
#include "temp_dir.h"
#include "watchdog.h"

namespace parafold {
namespace {

using namespace std::string_literals;

// Collects what is written, and fails if two threads ever write at once. Write number `failAt`
// (from 0) of those from the threads `failIn` names fails; those from the threads `slowIn` names
// first sleep a little.
class CheckedSink final : public ByteSink {
 public:
  enum class Threads { kNone, kAny, kTest, kOther };
  int failAt = -1;
  Threads failIn = Threads::kAny;
  Threads slowIn = Threads::kNone;
  std::string text;

  void WriteAll(std::span<const char> bytes) override {
    if (inside_.exchange(true)) ADD_FAILURE() << "two threads write at once";
    if (Names(slowIn)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Names(failIn) && writes_++ == failAt) {
      inside_ = false;
      throw ConversionError(Operation::kWrite, "out.txt",
                            std::make_error_code(std::errc::no_space_on_device));
    }
    text.append(bytes.data(), bytes.size());
    inside_ = false;
  }

 private:
  bool Names(Threads threads) const {
    const bool own = std::this_thread::get_id() == owner_;
    return threads == Threads::kAny || (threads == Threads::kTest && own) ||
           (threads == Threads::kOther && !own);
  }

  int writes_ = 0;
  std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<bool> inside_{false};
};

// Every test of the pass fails, rather than hangs, if its threads wait for each other.
class ChunkedJoin : public ::testing::Test {
 private:
  test::Watchdog watchdog_;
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
TEST_F(ChunkedJoin, EveryChunkEdgeMatchesReference) {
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

TEST_F(ChunkedJoin, RandomTextMatchesReference) {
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
TEST_F(ChunkedJoin, Utf16AndShortFilesStayWhole) {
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
TEST_F(ChunkedJoin, SourceChangingLengthIsReadToItsRealEnd) {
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
      {"shrinks to end where a chunk ends", text.substr(0, 30 * 64), 10},
      {"shrinks to two bytes into a chunk", text.substr(0, 30 * 64 + 2), 10},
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

// Counts the reads at an offset that reach `file`.
class CountingSource final : public PositionalSource {
 public:
  explicit CountingSource(test::MemoryFile& file) : file_(file) {}
  std::optional<std::uint64_t> RegularFileSize() const override { return file_.RegularFileSize(); }
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
    ++reads;
    return file_.ReadAt(buffer, offset);
  }
  std::atomic<int> reads{0};

 private:
  test::MemoryFile& file_;
};

// Reads that reach the end of `file` are slow, those wholly past it slower still.
class SlowAtTheEnd final : public PositionalSource {
 public:
  explicit SlowAtTheEnd(test::MemoryFile& file) : file_(file) {}
  std::optional<std::uint64_t> RegularFileSize() const override { return file_.RegularFileSize(); }
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
    const std::uint64_t size = *file_.RegularFileSize();
    if (offset + buffer.size() > size) {
      std::this_thread::sleep_for(std::chrono::milliseconds(offset >= size ? 4 : 1));
    }
    return file_.ReadAt(buffer, offset);
  }

 private:
  test::MemoryFile& file_;
};

// The file ends in the first chunk whose read comes short. A thread may have claimed the chunk
// after it and find nothing there too, later: that chunk must not become the last and add a line
// end of its own.
TEST_F(ChunkedJoin, OnlyTheFirstShortChunkEndsTheFile) {
  for (const std::string& text : {LongText(50), LongText(50) + "tail"}) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      test::MemoryFile file(text);
      SlowAtTheEnd slow(file);
      CheckedSink sink;
      JoinFile(slow, file, sink, {}, {.threads = 2, .chunkSize = 8});
      ASSERT_EQ(sink.text, test::JoinFilePlainly(text)) << "attempt " << attempt;
    }
  }
}

// The first failure, of a read or of a write, wherever it falls and in either thread, stops both
// threads and is what the run throws, and what was written by then is the start of the right
// output. Slow writes leave a thread asleep on a full ring when the failure comes: the failure
// has to wake it. A write fails in one thread only if that thread writes at all, which the
// scheduler decides, so such a run is tried again.
TEST_F(ChunkedJoin, FirstFailureStopsBothThreadsAndIsThrown) {
  const std::string text = LongText(4000);  // long enough for the other thread to take part
  const std::string expected = test::JoinFilePlainly(text);
  constexpr std::size_t kChunk = 64;
  const int chunks = static_cast<int>(text.size() / kChunk) + 1;
  constexpr std::uint64_t kNoRead = ~std::uint64_t{0};
  using Threads = CheckedSink::Threads;
  using Slow = test::MemoryFile::Slow;
  struct Row {
    const char* name;
    std::uint64_t readFailsAt;  // the offset of a byte whose read fails
    int writeFailsAt;           // the number of the write that fails
    Threads failIn;
    Slow slowReads;
    Threads slowWrites;
    bool early;  // so early that most chunks must never be read
  } rows[] = {
      {"read of the first chunk", 5, -1, Threads::kAny, Slow::kNone, Threads::kNone, true},
      {"read in the middle, a thread asleep", text.size() / 2, -1, Threads::kAny, Slow::kNone,
       Threads::kAny, false},
      {"read in the middle, reads slow", text.size() / 2, -1, Threads::kAny, Slow::kOtherThreads,
       Threads::kNone, false},
      {"read of the last chunk", text.size() - 1, -1, Threads::kAny, Slow::kNone, Threads::kNone,
       false},
      {"first write, a thread asleep", kNoRead, 0, Threads::kAny, Slow::kNone, Threads::kAny, true},
      {"first write, reads slow", kNoRead, 0, Threads::kAny, Slow::kOtherThreads, Threads::kNone,
       true},
      {"write in the middle", kNoRead, chunks / 2, Threads::kAny, Slow::kNone, Threads::kNone,
       false},
      {"last write", kNoRead, chunks - 1, Threads::kAny, Slow::kNone, Threads::kNone, false},
      // The other thread's slow read holds up the writing until that thread writes its chunk.
      {"first write in the test's thread", kNoRead, 0, Threads::kTest, Slow::kOtherThreads,
       Threads::kNone, false},
      {"first write in the other thread", kNoRead, 0, Threads::kOther, Slow::kOtherThreads,
       Threads::kTest, false},
  };
  for (const Row& row : rows) {
    for (const unsigned threads : {2u, 3u}) {
      bool thrown = false;
      for (int attempt = 0; attempt < 50 && !thrown; ++attempt) {
        test::MemoryFile file(text);
        file.failAt = row.readFailsAt;
        file.slow = row.slowReads;
        CountingSource counted(file);
        CheckedSink sink;
        sink.failAt = row.writeFailsAt;
        sink.failIn = row.failIn;
        sink.slowIn = row.slowWrites;
        try {
          JoinFile(counted, file, sink, {}, {.threads = threads, .chunkSize = kChunk});
          EXPECT_EQ(sink.text, expected) << row.name << ": a run that did not fail";
        } catch (const ConversionError& error) {
          thrown = true;
          const char* reason =
              row.readFailsAt != kNoRead ? "Input/output error" : "No space left on device";
          EXPECT_NE(std::string(error.what()).find(reason), std::string::npos)
              << row.name << ": " << error.what();
          EXPECT_TRUE(expected.starts_with(sink.text)) << row.name << ": wrong bytes written";
          if (row.early) {
            EXPECT_LT(counted.reads, chunks / 2) << row.name << ": reading went on";
          }
        }
      }
      EXPECT_TRUE(thrown) << row.name << ", " << threads << " threads: nothing was thrown";
    }
  }
}

// A thread the system stops for a while (here: each of its reads takes 1 ms) does not hold up
// the others: they join its chunk again themselves and write it, and its own result is dropped.
// The output is the same; that a chunk was joined again shows as a second read of it.
TEST_F(ChunkedJoin, StoppedThreadIsOvertaken) {
  // Counts the reads of chunks at each offset.
  class Reads final : public PositionalSource {
   public:
    explicit Reads(test::MemoryFile& file) : file_(file) {}
    std::optional<std::uint64_t> RegularFileSize() const override {
      return file_.RegularFileSize();
    }
    std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override {
      if (buffer.size() > 3) {  // not the look at the byte order mark
        const std::lock_guard<std::mutex> lock(mutex_);
        ++at[offset];
      }
      return file_.ReadAt(buffer, offset);
    }
    std::map<std::uint64_t, int> at;

   private:
    test::MemoryFile& file_;
    std::mutex mutex_;
  };
  const std::string text = LongText(40000);  // long enough for the other thread to start
  const std::string expected = test::JoinFilePlainly(text);
  bool overtaken = false;
  for (int attempt = 0; attempt < 20 && !overtaken; ++attempt) {
    test::MemoryFile file(text);
    file.slow = test::MemoryFile::Slow::kOtherThreads;
    Reads reads(file);
    CheckedSink sink;
    JoinFile(reads, file, sink, {}, {.threads = 2, .chunkSize = 256});
    ASSERT_EQ(sink.text, expected);
    for (const auto& [offset, count] : reads.at) overtaken = overtaken || count > 1;
  }
  EXPECT_TRUE(overtaken) << "no chunk was joined again";
}

// A judge that has the helper rest and work by turns, `period` chunks each.
class TakingTurns final : public join::threads::PairJudge {
 public:
  explicit TakingTurns(int period) : period_(period) {}
  bool Look(bool, bool, std::int64_t) override {
    return period_ > 0 && (++looks_ / period_) % 2 == 0;
  }

 private:
  int period_;  // 0: rest from the first look on
  int looks_ = 0;
};

// While the helper rests the other thread does all; the output is the same whenever it rests
// and works again, and a failure while it rests still stops both.
TEST_F(ChunkedJoin, HelperRestsAndWorksAgain) {
  const std::string text = LongText(4000);
  const std::string expected = test::JoinFilePlainly(text);
  for (const int period : {1, 2, 7, 50}) {
    for (const std::size_t chunk : {std::size_t{64}, std::size_t{1000}}) {
      TakingTurns judge(period);
      test::MemoryFile file(text);
      CheckedSink sink;
      JoinFile(file, file, sink, {}, {.threads = 2, .chunkSize = chunk, .judge = &judge});
      ASSERT_EQ(sink.text, expected) << "turns of " << period << ", chunks of " << chunk;
    }
  }
  for (const int period : {0, 3}) {
    TakingTurns judge(period);
    test::MemoryFile file(text);
    file.failAt = text.size() / 2;
    CheckedSink sink;
    EXPECT_THROW(JoinFile(file, file, sink, {}, {.threads = 2, .chunkSize = 64, .judge = &judge}),
                 ConversionError)
        << "turns of " << period;
    EXPECT_TRUE(expected.starts_with(sink.text));
  }
}

// A helper told to rest at the first write finishes what it holds and writes no more than the
// chunk it may be about to write.
TEST_F(ChunkedJoin, RestingHelperStopsWriting) {
  // Counts the writes from threads other than the test's.
  class Writes final : public ByteSink {
   public:
    void WriteAll(std::span<const char> bytes) override {
      if (std::this_thread::get_id() != owner_) ++others;
      text.append(bytes.data(), bytes.size());
    }
    std::string text;
    int others = 0;

   private:
    std::thread::id owner_ = std::this_thread::get_id();
  };
  const std::string text = LongText(4000);
  for (int attempt = 0; attempt < 20; ++attempt) {
    TakingTurns judge(0);
    test::MemoryFile file(text);
    Writes sink;
    JoinFile(file, file, sink, {}, {.threads = 2, .chunkSize = 64, .judge = &judge});
    ASSERT_EQ(sink.text, test::JoinFilePlainly(text));
    ASSERT_LE(sink.others, 2) << "of " << text.size() / 64 << " chunks";
  }
}

// The judge rests the helper once the two threads ran on one processor at three in four chunks
// of a window, for twice as long each time they still do when it works again; two threads apart, or
// together only now and then, are left at work.
TEST(ChunkedPairJudge, RestsWhileTheTwoShareAProcessor) {
  using join::threads::PairJudge;
  constexpr std::int64_t kWindow = PairJudge::kWindow;
  // Feeds one window of `chunks` looks, the first `together` of them together, the last at its
  // end; returns the last answer. A window starts at the first look.
  const auto window = [](PairJudge& judge, std::int64_t& now, bool& pair, int chunks,
                         int together) {
    const std::int64_t start = now;
    for (int i = 1; i <= chunks; ++i) {
      now = start + kWindow * i / chunks;
      pair = judge.Look(pair, i <= together, now);
    }
    return pair;
  };
  {
    PairJudge judge;
    std::int64_t now = 0;
    bool pair = judge.Look(true, false, now);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(window(judge, now, pair, 80, 0)) << "apart, " << i;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(window(judge, now, pair, 80, 50)) << "now and then";
  }
  {
    PairJudge judge;
    std::int64_t now = 0;
    bool pair = judge.Look(true, false, now);
    int rest = PairJudge::kFirstRest;
    for (int round = 0; round < 8; ++round) {
      ASSERT_FALSE(window(judge, now, pair, 80, 80)) << "round " << round << ": not rested";
      for (int i = 1; i < rest; ++i) {
        ASSERT_FALSE(window(judge, now, pair, 80, 0)) << "round " << round << ": rest cut short";
      }
      ASSERT_TRUE(window(judge, now, pair, 80, 0)) << "round " << round << ": rested too long";
      rest = std::min(2 * rest, PairJudge::kLongestRest);
    }
    // Apart for a window after its rest: the next rest is a short one again.
    ASSERT_TRUE(window(judge, now, pair, 80, 0));
    ASSERT_FALSE(window(judge, now, pair, 80, 80));
    for (int i = 1; i < PairJudge::kFirstRest; ++i) ASSERT_FALSE(window(judge, now, pair, 80, 0));
    EXPECT_TRUE(window(judge, now, pair, 80, 0));
  }
}

using ChunkedFileJoin = test::TempDirTest;

// A real file read at offsets, in chunks of the real size, by as many threads as the machine
// gives; the same text in UTF-16 goes through the single stream.
TEST_F(ChunkedFileJoin, RealFileMatchesReference) {
  const test::Watchdog watchdog;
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
