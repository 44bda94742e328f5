#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"
#include "conversion/files/access_linux.h"
#include "conversion/files/replacement_file.h"
#include "conversion/files/replacement_target.h"
#include "conversion/files/signal_cleanup.h"

namespace parafold {

namespace {

// Below this the system's own allocation on write costs as little as asking for room first.
constexpr std::uint64_t kReserveFrom = 1 << 20;

// Truncating a file to its own size frees the room set aside past its end.
bool GiveBackRoomPastEnd(int file) noexcept {
  struct stat status {};
  return ::fstat(file, &status) == 0 && ::ftruncate(file, status.st_size) == 0;
}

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

// Whether an entry (a file, a link, anything) stands at `target` in `folder`.
bool EntryExists(int folder, const std::filesystem::path& target) {
  struct stat status {};
  if (::fstatat(folder, target.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  // Where the system cannot tell, the flush costs time but loses nothing.
  return errno != ENOENT;
}

// When the file's access (or anything else about its inode) last changed.
std::int64_t StatusChanged(const File& file) {
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0) {
    throw ConversionError(Operation::kRead, file.name(), LastSystemError());
  }
  return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, const File& original)
    : target_(std::move(target)), original_(original) {
  const replacement::Target inspected = replacement::Inspect(target_, original.Status());
  folder_ = OpenFolder(target_);
  const int folder = folder_.handle();
  reach_ = FolderReach(original, folder);
  originalChanged_ = StatusChanged(original);
  const std::uint32_t permissions = inspected.permissions & reach_;
  if (const int fd = CreateUnnamed(folder, permissions); fd >= 0) {
    file_ = File(fd, target_);
    GiveNoMoreAccessThan(file_, original, reach_);
    return;
  }
  // Any failure above leaves the choice to a named file, whose creation reports it.
  for (int attempt = 0; attempt < replacement::kNameAttempts; ++attempt) {
    const std::string name = replacement::TemporaryName();
    PendingFileSignalsHeld held;
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd >= 0) {
      SetPendingFile(folder, name.c_str());
      temporary_ = name;
      file_ = File(fd, target_);
      try {  // the destructor of an object that was never made does not run
        GiveNoMoreAccessThan(file_, original, reach_);
      } catch (...) {
        RemoveTemporary();
        throw;
      }
      return;
    }
    // The folder is open, so it is there: it is one that takes no files, as /proc and /dev/fd
    // (where a pipe's name is) do, and the system's "No such file" would mislead.
    if (errno == ENOENT) {
      throw ConversionError(Operation::kCreate, target_, Refusal::kFolderHoldsNoFiles);
    }
    if (errno != EEXIST) throw ConversionError(Operation::kCreate, target_, LastSystemError());
  }
  replacement::ThrowNoFreeName(target_);
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) RemoveTemporary();
}

void ReplacementFile::RemoveTemporary() noexcept {
  if (temporary_.empty()) return;
  ::unlinkat(folder_.handle(), temporary_.c_str(), 0);
  ClearPendingFile();
  temporary_.clear();
}

// A source whose access changed while it was read (chmod, setfacl, chgrp all change its status
// change time) narrows its output again, so that the output never outlasts a narrowing.
void ReplacementFile::TakeAccessAgain() {
  const std::int64_t changed = StatusChanged(original_);
  if (changed == originalChanged_) return;
  GiveNoMoreAccessThan(file_, original_, reach_);
}

void ReplacementFile::ReserveRoom(std::uint64_t bytes) noexcept {
  // Writing 256 MiB into room set aside so took 52-54 ms here (ext4), against 55-59 ms for
  // room found as the writes go. The file's size stays what was written.
  if (bytes >= kReserveFrom &&
      bytes <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    // A failure may still have set some room aside, which Commit gives back all the same.
    ::fallocate(file_.handle(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    reserved_ = true;
  }
}

void ReplacementFile::Commit() {
  TakeAccessAgain();
  // Should this fail, the file is still whole, with room to spare: not a failed conversion.
  if (reserved_) GiveBackRoomPastEnd(file_.handle());
  // An earlier output is only lost if the system writes the rename before the new data. Whether
  // one stands at the target is decided now, not when the conversion began: another conversion,
  // or someone saving under that name, may have put one there meanwhile.
  const bool replacing = EntryExists(folder_.handle(), target_);
  if (replacing) file_.Flush();
  if (temporary_.empty()) {  // a file without a name gets one just for the rename
    const std::string self = "/proc/self/fd/" + std::to_string(file_.handle());
    for (int attempt = 0; temporary_.empty(); ++attempt) {
      if (attempt == replacement::kNameAttempts) replacement::ThrowNoFreeName(target_);
      const std::string name = replacement::TemporaryName();
      PendingFileSignalsHeld held;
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
  if (replacing || !MoveIntoEmptyPlace(targetName)) {
    if (::renameat(folder_.handle(), temporary_.c_str(), folder_.handle(), targetName.c_str()) !=
        0) {
      throw ConversionError(replacing ? Operation::kReplace : Operation::kCreate, target_,
                            LastSystemError());
    }
  }
  ClearPendingFile();
  committed_ = true;
}

// Renames the file to `targetName` only if nothing stands there, so that nothing unflushed ever
// replaces a file; false where it did not. Where something came there in the moment since the
// look, the whole file system is flushed (the file itself is closed by now) before the caller
// renames it over that.
bool ReplacementFile::MoveIntoEmptyPlace(const std::string& targetName) {
  const int folder = folder_.handle();
  if (::renameat2(folder, temporary_.c_str(), folder, targetName.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;  // the look stands
  if (errno != EEXIST) throw ConversionError(Operation::kCreate, target_, LastSystemError());
  const int any = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool flushed = any >= 0 && ::syncfs(any) == 0;
  if (any >= 0) ::close(any);
  if (!flushed) throw ConversionError(Operation::kWrite, target_, LastSystemError());
  return false;
}

}  // namespace parafold
