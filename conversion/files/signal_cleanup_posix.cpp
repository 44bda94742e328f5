#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "conversion/files/signal_cleanup.h"

namespace parafold {

namespace {

// The handler reads only these two, so that it needs no lock and no allocation.
std::atomic<int> pendingFolder{-1};
char pendingName[kLongestPendingName + 1];

extern "C" void RemovePendingFileThenDie(int signal) {
  const int savedErrno = errno;
  if (const int folder = pendingFolder.exchange(-1); folder >= 0) {
    ::unlinkat(folder, pendingName, 0);
  }
  // The signal is blocked while its handler runs: it ends the program on return.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

void SetPendingFile(int folder, const char* name) noexcept {
  pendingFolder.store(-1);
  std::strncpy(pendingName, name, kLongestPendingName);
  pendingName[kLongestPendingName] = '\0';
  pendingFolder.store(folder);
}

void ClearPendingFile() noexcept { pendingFolder.store(-1); }

void RemoveTemporaryFileOnSignals() {
  static_assert(std::atomic<int>::is_always_lock_free);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemovePendingFileThenDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace parafold
