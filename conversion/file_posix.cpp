/*
 * Implements File on POSIX over a raw descriptor, with kClosed marking a File that holds none.
 * owned_ decides whether the descriptor is ever closed, so the standard streams are only borrowed.
 * System failures become ConversionError with the strerror text for the failing call's errno.
 * CreateUnnamed and NameAs belong together: the first makes a file with no name where O_TMPFILE
 * and /proc are there, and the second links its /proc entry to a path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "conversion/conversion_error.h"
#include "conversion/file.h"

namespace parafold {

namespace {
constexpr int kClosed = -1;
// Takes a code rather than errno, so a refusal such as EISDIR can be reported without a failing
// call.
std::string ErrnoText(int code) { return std::strerror(code); }
}  // namespace

std::string LastSystemErrorText() { return ErrnoText(errno); }

File::File(NativeHandle handle, std::filesystem::path name, bool owned) noexcept
    : handle_(handle), name_(std::move(name)), owned_(owned) {}

// The moved-from File gets kClosed, so its destructor closes nothing.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      name_(std::move(other.name_)),
      owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes what this File held before taking the other's descriptor.
    Release();
    handle_ = std::exchange(other.handle_, kClosed);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
  }
  return *this;
}

File::~File() { Release(); }

void File::Release() noexcept {
  // A borrowed descriptor is only forgotten, never closed.
  if (handle_ != kClosed && owned_) ::close(handle_);
  handle_ = kClosed;
}

bool File::IsOpen() const noexcept { return handle_ != kClosed; }

FileIdentity File::Identity() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0) {
    throw ConversionError("read", name_, "", LastSystemErrorText());
  }
  // Device and inode together tell files apart; either alone can repeat.
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

File File::OpenForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ConversionError("open", path, "for reading", LastSystemErrorText());
  // Wrapped before the checks below, so a throw there closes the descriptor through the
  // destructor.
  File file(fd, path, true);
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    throw ConversionError("open", path, "for reading", LastSystemErrorText());
  // Opening a folder read-only succeeds on POSIX, so it is refused here with EISDIR's text.
  if (S_ISDIR(status.st_mode))
    throw ConversionError("open", path, "for reading", ErrnoText(EISDIR));
  return file;
}

File File::CreateNew(const std::filesystem::path& path, const std::filesystem::path& name) {
  // O_EXCL fails when the name exists, even as a symlink; 0666 is further narrowed by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) return File(fd, name, true);
  // A taken name is not an error: an unopened, unowned File tells the caller so.
  if (errno == EEXIST) return File(kClosed, name, false);
  throw ConversionError("create", name, "", LastSystemErrorText());
}

File File::CreateUnnamed(const std::filesystem::path& folder, const std::filesystem::path& name) {
#ifdef O_TMPFILE
  // Naming it later goes through /proc, which an ordinary user may do.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const char* where = folder.empty() ? "." : folder.c_str();
    // O_TMPFILE makes a file with no entry in the folder; a file system without it fails the open
    // and the unopened File below is returned.
    const int fd = ::open(where, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd >= 0) return File(fd, name, true);
  }
#endif
  // Any failure leaves the choice to a named file, whose creation reports it.
  return File(kClosed, name, false);
}

bool File::NameAs(const std::filesystem::path& path) {
  // Descriptor 5, for one, gives /proc/self/fd/5; AT_SYMLINK_FOLLOW links the open file it points
  // to, not the link itself.
  const std::string self = "/proc/self/fd/" + std::to_string(handle_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  // linkat never replaces an entry, so a taken path is reported, not overwritten.
  if (errno == EEXIST) return false;
  throw ConversionError("create", name_, "", LastSystemErrorText());
}

bool File::DeleteWhenClosed(bool) noexcept { return false; }

File File::StandardInput() { return File(STDIN_FILENO, "standard input", false); }
File File::StandardOutput() { return File(STDOUT_FILENO, "standard output", false); }

std::size_t File::ReadSome(std::span<char> buffer) {
  for (;;) {
    // Returns fewer bytes than asked when fewer are ready; 0 is the end of input.
    const ssize_t count = ::read(handle_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    // EINTR means a signal came before any data, so the read is tried again.
    if (errno != EINTR) throw ConversionError("read", name_, "", LastSystemErrorText());
  }
}

void File::WriteAll(std::span<const char> bytes) {
  while (!bytes.empty()) {
    // A short write moves the span past what was written and writes the rest.
    const ssize_t count = ::write(handle_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throw ConversionError("write", name_, "", LastSystemErrorText());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
}

void File::Close() {
  if (handle_ == kClosed || !owned_) return;
  // handle_ is cleared before close, so the destructor cannot close it again after a throw.
  const int fd = std::exchange(handle_, kClosed);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) {
    throw ConversionError("write", name_, "", LastSystemErrorText());
  }
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0) {
    throw ConversionError("read", name_, "", LastSystemErrorText());
  }
  // Pipes, devices and terminals get no size.
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::size_t File::ReadAt(std::span<char> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread takes its own offset and leaves the shared file position alone, so threads can read at
    // once.
    const ssize_t count = ::pread(handle_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
    // End of file ends the loop early: 64 bytes asked at offset 80 of a 100-byte file give 20.
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw ConversionError("read", name_, "", LastSystemErrorText());
    }
    done += static_cast<std::size_t>(count);
  }
  return done;
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename replaces `to` in one step, but only within one file system.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throw ConversionError("replace", to, "", LastSystemErrorText());
  }
}

// The result is ignored: a missing file or a failure goes unreported.
void RemoveFileQuietly(const std::filesystem::path& path) noexcept { ::unlink(path.c_str()); }

}  // namespace parafold
