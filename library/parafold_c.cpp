// The C interface (parafold/parafold_c.h): the C++ one with every exception caught and kept as
// the restorer's last error.
#include "parafold/parafold_c.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <stdexcept>
#include <string>

#include "parafold/parafold.h"
#include "parafold/version.h"

// The handle behind every parafold_restorer pointer: one C++ Restorer plus two strings. The
// pointers that parafold_restore and parafold_last_error hand out point into these strings, so
// they stay valid until a later call on the same handle changes them or parafold_free deletes it.
struct parafold_restorer {
  explicit parafold_restorer(const parafold::RestorerOptions& options) : restorer(options) {}
  parafold::Restorer restorer;
  std::string result;  // the last parafold_restore's, kept for the caller
  // Read by parafold_last_error. Guarded clears it at the start of each guarded call, and the
  // argument checks in parafold_restore and parafold_restore_stream set it directly.
  std::string error;
};

namespace {

// Why this thread's last parafold_new failed. A plain array: nothing to destroy at thread exit,
// whichever way the library was loaded.
thread_local char newError[256];

// snprintf truncates a longer message to 255 bytes and always ends it with a zero, so newError is
// always a valid C string.
void SetNewError(const char* message) noexcept {
  std::snprintf(newError, sizeof newError, "%s", message);
}

// A callback's failure, told apart from the core's own.
class CallbackFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a C read callback into a ByteSource. A negative return is a failure, and so is a count
// larger than the buffer offered: for a 4096-byte buffer, 5000 throws, while 0 to 4096 is passed
// on.
class CallbackSource final : public parafold::ByteSource {
 public:
  CallbackSource(parafold_read_fn read, void* context) : read_(read), context_(context) {}
  std::size_t ReadSome(std::span<char> buffer) override {
    const ptrdiff_t count = read_(context_, buffer.data(), buffer.size());
    if (count < 0) throw CallbackFailed("the read callback failed");
    if (static_cast<std::size_t>(count) > buffer.size()) {
      throw CallbackFailed("the read callback returned more bytes than were asked for");
    }
    return static_cast<std::size_t>(count);
  }

 private:
  parafold_read_fn read_;
  void* context_;
};

// Turns a C write callback into a ByteSink. WriteAll has no partial count, so a zero return must
// mean the whole span was taken, and any nonzero return is a failure.
class CallbackSink final : public parafold::ByteSink {
 public:
  CallbackSink(parafold_write_fn write, void* context) : write_(write), context_(context) {}
  void WriteAll(std::span<const char> bytes) override {
    if (write_(context_, bytes.data(), bytes.size()) != 0) {
      throw CallbackFailed("the write callback failed");
    }
  }

 private:
  parafold_write_fn write_;
  void* context_;
};

// Runs `work`, keeping what stops it as the restorer's last error. Returns whether it succeeded.
template <class Work>
bool Guarded(parafold_restorer* restorer, Work work) noexcept {
  try {
    // Cleared first, so that after a success parafold_last_error gives an empty string rather than
    // an earlier failure.
    restorer->error.clear();
    work();
    return true;
  } catch (...) {
    try {
      try {
        // Rethrows the caught exception to sort it by type. The outer try catches a bad_alloc from
        // building the message and leaves the error empty, so no exception leaves this noexcept
        // function.
        throw;
      } catch (const std::bad_alloc&) {
        restorer->error = "out of memory";
      } catch (const std::exception& failure) {
        restorer->error = failure.what();
      } catch (...) {
        restorer->error = "unknown failure";
      }
    } catch (...) {  // no memory for the message itself
      restorer->error.clear();
    }
    return false;
  }
}

}  // namespace

extern "C" {

// A rejected call returns null with the reason in this thread's newError, which
// parafold_last_error(NULL) returns. The buffer is emptied first so that a success leaves no stale
// reason.
parafold_restorer* parafold_new(int mode, int line_ends, const char* language, unsigned threads) {
  newError[0] = '\0';
  try {
    // The int is cast straight to parafold::Mode below, so only values in this range reach the
    // cast. A zero threads count or a bad language tag is left to the Restorer constructor, whose
    // std::invalid_argument lands in the catch below.
    if (mode < PARAFOLD_JOIN || mode > PARAFOLD_PARAGRAPHS) {
      SetNewError("unknown mode (PARAFOLD_JOIN, PARAFOLD_SPACE or PARAFOLD_PARAGRAPHS)");
      return nullptr;
    }
    if (line_ends != PARAFOLD_CRLF && line_ends != PARAFOLD_LF) {
      SetNewError("unknown line ends (PARAFOLD_CRLF or PARAFOLD_LF)");
      return nullptr;
    }
    parafold::RestorerOptions options;
    options.mode = static_cast<parafold::Mode>(mode);
    options.lineEnds =
        line_ends == PARAFOLD_LF ? parafold::LineEnds::kLf : parafold::LineEnds::kCrLf;
    // A null language becomes empty, which JoinOptionsOf accepts without parsing it.
    options.language = language != nullptr ? language : "";
    options.threads = threads;
    return new parafold_restorer(options);
  } catch (const std::bad_alloc&) {
    SetNewError("out of memory");
  } catch (const std::exception& failure) {
    SetNewError(failure.what());
  } catch (...) {
    SetNewError("unknown failure");
  }
  return nullptr;
}

// Returns a pointer into restorer->result, or null on failure. When size is 0 a null text is
// allowed, and an empty literal is used in its place so the string_view never holds a null
// pointer.
const char* parafold_restore(parafold_restorer* restorer, const char* text, size_t size,
                             size_t* out_size) {
  if (restorer == nullptr) return nullptr;
  if (text == nullptr && size != 0) {
    restorer->error = "no text given";
    return nullptr;
  }
  const bool done = Guarded(restorer, [&] {
    // Cleared before Restore runs, so a failed call leaves the result empty rather than holding
    // the previous document's text.
    restorer->result.clear();
    restorer->result = restorer->restorer.Restore({size == 0 ? "" : text, size});
  });
  if (!done) return nullptr;
  // out_size is optional. std::string keeps a terminating zero after data(), so the result also
  // reads as a C string.
  if (out_size != nullptr) *out_size = restorer->result.size();
  return restorer->result.data();
}

// source and sink live on this frame and are used only inside the Guarded call, so the context
// pointers need to stay valid only for this call. Returns 0 or -1.
int parafold_restore_stream(parafold_restorer* restorer, parafold_read_fn read, void* read_context,
                            parafold_write_fn write, void* write_context) {
  if (restorer == nullptr) return -1;
  if (read == nullptr || write == nullptr) {
    restorer->error = "no read or write callback given";
    return -1;
  }
  CallbackSource source(read, read_context);
  CallbackSink sink(write, write_context);
  return Guarded(restorer, [&] { restorer->restorer.Restore(source, sink); }) ? 0 : -1;
}

// A null handle and an unknown `which` both give 0, which cannot be told apart from a real zero
// count. dictionaryLoaded comes out as 1 or 0.
uint64_t parafold_stat(const parafold_restorer* restorer, int which) {
  if (restorer == nullptr) return 0;
  const parafold::RestoreStats& stats = restorer->restorer.stats();
  switch (which) {
    case PARAFOLD_STAT_JOINS:
      return stats.joins;
    case PARAFOLD_STAT_HYPHENS_DROPPED:
      return stats.hyphensDropped;
    case PARAFOLD_STAT_HYPHENS_KEPT:
      return stats.hyphensKept;
    case PARAFOLD_STAT_DICTIONARY_LOADED:
      return stats.dictionaryLoaded ? 1 : 0;
    default:
      return 0;
  }
}

// Points into the stats' language string, so it stays valid only until the next restore replaces
// the stats.
const char* parafold_language(const parafold_restorer* restorer) {
  return restorer == nullptr ? "" : restorer->restorer.stats().language.c_str();
}

// With a null handle, gives why this thread's last parafold_new failed.
const char* parafold_last_error(const parafold_restorer* restorer) {
  return restorer == nullptr ? newError : restorer->error.c_str();
}

void parafold_free(parafold_restorer* restorer) { delete restorer; }

const char* parafold_version(void) { return parafold::kVersion; }

}  // extern "C"
