#pragma once

namespace parafold {

// POSIX only: on Windows the system itself deletes the temporary file of a program that ends.

// Where a conversion has to write under a temporary name (the folder's file system has no
// unnamed files), SIGINT, SIGTERM and SIGHUP first remove that file, then end the program as
// they would have. A signal that is ignored stays ignored. Call once, early in main.
void RemoveTemporaryFileOnSignals();

// The one temporary file a signal removes: `name` (at most kLongestPendingName bytes) in the
// folder open as `folder`, until ClearPendingFile(). Both are async-signal-safe.
inline constexpr int kLongestPendingName = 31;
void SetPendingFile(int folder, const char* name) noexcept;
void ClearPendingFile() noexcept;

}  // namespace parafold
