#pragma once

#include <signal.h>

namespace parafold {

// POSIX only: on Windows the system itself deletes the temporary file of a program that ends.

// Where a conversion has to write under a temporary name (the folder's file system has no
// unnamed files), every signal that would end the program from outside (HUP, INT, QUIT, PIPE,
// ALRM, TERM, USR1, USR2, POLL, PROF, VTALRM, XCPU, STKFLT, PWR and the real-time ones) first
// removes that file, then ends the program as it would have. A signal that is ignored stays
// ignored. A crash (SEGV, BUS, ABRT...) is not caught. Call once, early in main.
void RemoveTemporaryFileOnSignals();

// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f) fails with EFBIG and is
// reported like any failed write, instead of killing the program. Call once, early in main.
void IgnoreFileSizeLimitSignal();

// The one temporary file a signal removes: `name` (at most kLongestPendingName bytes) in the
// folder open as `folder`, until ClearPendingFile(). Both are async-signal-safe.
inline constexpr int kLongestPendingName = 31;
void SetPendingFile(int folder, const char* name) noexcept;
void ClearPendingFile() noexcept;

// Holds back, on this thread, the signals that remove a pending file, while a name is made and
// recorded, so that none comes between the two.
class PendingFileSignalsHeld {
 public:
  PendingFileSignalsHeld() noexcept;
  ~PendingFileSignalsHeld();
  PendingFileSignalsHeld(const PendingFileSignalsHeld&) = delete;
  PendingFileSignalsHeld& operator=(const PendingFileSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace parafold
