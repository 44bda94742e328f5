#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "conversion/base/conversion_error.h"
#include "conversion/files/replacement_file.h"
#include "conversion/files/replacement_target.h"
#include "conversion/files/signal_cleanup.h"

namespace parafold {

namespace {

// Blocks the signals that remove a pending file, on this thread, while a name is made and
// recorded, so that none comes between the two.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The folder is opened once, so that names made in it stay there (and fit, however long the
// folder's path is).
File OpenFolder(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ConversionError(Operation::kCreate, target, LastSystemError());
  return File(fd, folder);
}

// A file without a name, which the system removes with the last descriptor, so that not even a
// killed run leaves it behind; -1 where the file system has none. Naming it later goes through
// /proc, which an ordinary user may do.
int CreateUnnamed(int folder, std::uint32_t permissions) {
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  return ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, permissions);
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, const FileStatus& original)
    : target_(std::move(target)) {
  const replacement::Target inspected = replacement::Inspect(target_, original);
  replacing_ = inspected.exists;
  folder_ = OpenFolder(target_);
  const int folder = folder_.handle();
  if (const int fd = CreateUnnamed(folder, inspected.permissions); fd >= 0) {
    file_ = File(fd, target_);
    return;
  }
  // Any failure above leaves the choice to a named file, whose creation reports it.
  for (int attempt = 0; attempt < replacement::kNameAttempts; ++attempt) {
    const std::string name = replacement::TemporaryName();
    SignalsHeld held;
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            inspected.permissions);
    if (fd >= 0) {
      SetPendingFile(folder, name.c_str());
      temporary_ = name;
      file_ = File(fd, target_);
      return;
    }
    if (errno != EEXIST) throw ConversionError(Operation::kCreate, target_, LastSystemError());
  }
  replacement::ThrowNoFreeName(target_);
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !temporary_.empty()) {
    ::unlinkat(folder_.handle(), temporary_.c_str(), 0);
    ClearPendingFile();
  }
}

void ReplacementFile::Commit() {
  // An earlier output is only lost if the system writes the rename before the new data.
  if (replacing_) file_.Flush();
  if (temporary_.empty()) {  // a file without a name gets one just for the rename
    const std::string self = "/proc/self/fd/" + std::to_string(file_.handle());
    for (int attempt = 0; temporary_.empty(); ++attempt) {
      if (attempt == replacement::kNameAttempts) replacement::ThrowNoFreeName(target_);
      const std::string name = replacement::TemporaryName();
      SignalsHeld held;
      if (::linkat(AT_FDCWD, self.c_str(), folder_.handle(), name.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        SetPendingFile(folder_.handle(), name.c_str());
        temporary_ = name;
      } else if (errno != EEXIST) {
        throw ConversionError(Operation::kCreate, target_, LastSystemError());
      }
    }
  }
  file_.Close();
  const std::string targetName = target_.filename().native();
  if (::renameat(folder_.handle(), temporary_.c_str(), folder_.handle(), targetName.c_str()) != 0) {
    throw ConversionError(replacing_ ? Operation::kReplace : Operation::kCreate, target_,
                          LastSystemError());
  }
  ClearPendingFile();
  committed_ = true;
}

}  // namespace parafold
