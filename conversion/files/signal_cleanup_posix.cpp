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

// The signals whose default action ends the process and that come from outside it. SIGXFSZ is
// ignored instead; the faults of the program itself (SEGV, BUS, ILL, FPE, ABRT, TRAP, SYS) are
// left to the system and to any sanitizer that reports them.
sigset_t EndingSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                           SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR}) {
    sigaddset(&set, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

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
  const sigset_t ending = EndingSignals();
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (sigismember(&ending, signal) != 1) continue;
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemovePendingFileThenDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

PendingFileSignalsHeld::PendingFileSignalsHeld() noexcept {
  const sigset_t held = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

PendingFileSignalsHeld::~PendingFileSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace parafold
