// The paragraph pass's reading ahead and writing behind: every byte handed on in order whichever
// thread reads or writes it, and the first failure of either thread is what the joiner gets.
#include "conversion/join/io_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <system_error>

#include "conversion/base/conversion_error.h"
#include "conversion/join/joiner.h"
#include "conversion/join/restore_text.h"
#include "memory_stream.h"
#include "watchdog.h"

namespace parafold {
namespace {

using join::IoThread;
using join::OutputBuffer;

// Read number `failAt` (from 0) fails; counts the reads tried after it.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string text, std::size_t chunk, int failAt)
      : source_(std::move(text), chunk), failAt_(failAt) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    if (failAt_ >= 0 && reads_ > failAt_) ++readsAfterFailure;
    if (reads_++ == failAt_) {
      throw ConversionError(Operation::kRead, "in.txt", std::make_error_code(std::errc::io_error));
    }
    return source_.ReadSome(buffer);
  }
  std::atomic<int> readsAfterFailure = 0;

 private:
  test::StringSource source_;
  int failAt_;
  int reads_ = 0;
};

// Write number `failAt` (from 0) fails; two writes at once are a fault. Counts the writes tried
// after the failed one.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(int failAt) : failAt_(failAt) {}
  void WriteAll(std::span<const char> bytes) override {
    if (inside_.exchange(true)) ADD_FAILURE() << "two threads write at once";
    if (failAt_ >= 0 && writes_ > failAt_) ++writesAfterFailure;
    if (writes_++ == failAt_) {
      inside_ = false;
      throw ConversionError(Operation::kWrite, "out.txt",
                            std::make_error_code(std::errc::no_space_on_device));
    }
    text.append(bytes.data(), bytes.size());
    inside_ = false;
  }
  std::string text;
  int writesAfterFailure = 0;

 private:
  int failAt_;
  int writes_ = 0;
  std::atomic<bool> inside_ = false;
};

// Hands every piece read on to the output in `step`-byte puts, as a joiner that changes nothing.
void Copy(ByteSource& source, ByteSink& sink, bool threaded, std::size_t step) {
  IoThread io(source, sink, threaded);
  OutputBuffer out(io);
  for (std::span<const char> piece = io.Read(); !piece.empty(); piece = io.Read()) {
    for (std::size_t at = 0; at < piece.size(); at += step) {
      out.Put(piece.data() + at, std::min(step, piece.size() - at));
    }
  }
  out.Flush();
  io.Finish();
}

std::string Text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
  return text;
}

TEST(IoThread, HandsOnEveryByteInOrder) {
  const test::Watchdog watchdog;
  const std::string text = Text(3 * 1024 * 1024 + 5);
  for (const bool threaded : {false, true}) {
    for (const std::size_t chunk : {std::size_t{1000}, std::size_t{100000}, std::string::npos}) {
      for (const std::size_t step : {std::size_t{7}, IoThread::kSlotSize + 1}) {
        FailingSource source(text, chunk, -1);
        FailingSink sink(-1);
        Copy(source, sink, threaded, step);
        ASSERT_TRUE(sink.text == text)
            << "threaded " << threaded << ", reads of " << chunk << ", puts of " << step;
      }
    }
  }
  for (const bool threaded : {false, true}) {  // nothing at all
    FailingSource source("", std::string::npos, -1);
    FailingSink sink(-1);
    Copy(source, sink, threaded, 1);
    EXPECT_EQ(sink.text, "");
  }
}

TEST(IoThread, FirstFailureIsThrown) {
  const test::Watchdog watchdog;
  const std::string text = Text(2 * 1024 * 1024);
  const int pieces = static_cast<int>(text.size() / 65536);
  struct Row {
    const char* name;
    int readFailsAt, writeFailsAt;
  } rows[] = {
      {"first read", 0, -1},
      {"a read in the middle", pieces / 2, -1},
      {"last read", pieces, -1},
      {"first write", -1, 0},
      {"a write in the middle", -1, 3},
      {"last write", -1, static_cast<int>((text.size() - 1) / IoThread::kSlotSize)},
  };
  for (const Row& row : rows) {
    for (const bool threaded : {false, true}) {
      FailingSource source(text, 65536, row.readFailsAt);
      FailingSink sink(row.writeFailsAt);
      try {
        Copy(source, sink, threaded, 4096);
        ADD_FAILURE() << row.name << ", threaded " << threaded << ": nothing was thrown";
      } catch (const ConversionError& error) {
        const char* file = row.readFailsAt >= 0 ? "'in.txt'" : "'out.txt'";
        EXPECT_NE(std::string(error.what()).find(file), std::string::npos)
            << row.name << ": " << error.what();
        EXPECT_TRUE(text.starts_with(sink.text)) << row.name << ": wrong bytes written";
      }
      // Whichever thread met the failure, the other stops too: nothing failed is tried again.
      EXPECT_EQ(source.readsAfterFailure, 0) << row.name << ", threaded " << threaded;
      EXPECT_EQ(sink.writesAfterFailure, 0) << row.name << ", threaded " << threaded;
    }
  }
}

// The whole paragraph pass of a file: a failed read or write there is what the run throws.
TEST(IoThread, ParagraphRunThrowsTheFailure) {
  const test::Watchdog watchdog;
  const std::string text = Text(3 * 1024 * 1024);
  for (const unsigned threads : {1u, 2u}) {
    test::MemoryFile file(text);
    file.failAt = text.size() / 2;
    FailingSink sink(-1);
    EXPECT_THROW(JoinFile(file, file, sink, {.paragraphs = true}, {.threads = threads}),
                 ConversionError)
        << threads << " threads";
    test::MemoryFile whole(text);
    FailingSink full(5);
    EXPECT_THROW(JoinFile(whole, whole, full, {.paragraphs = true}, {.threads = threads}),
                 ConversionError)
        << threads << " threads";
  }
}

}  // namespace
}  // namespace parafold
