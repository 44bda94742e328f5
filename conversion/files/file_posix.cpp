/*
 * Implements File and the path status queries with POSIX calls. Both opening functions go through
 * OpenNotAFolder, which wraps the descriptor in a File at once so that any later throw closes it
 * on unwinding. Reads, writes and flushes interrupted by a signal (EINTR) are retried; other
 * failures throw ConversionError naming the File's name, or the path for opening. The local
 * StatusOf turns a struct stat into FileStatus for fstat of an open file and for stat or lstat of
 * a path alike.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"
#include "conversion/files/file.h"

namespace parafold {

namespace {

// modified is counted in nanoseconds: 2 s and 5 ns give 2'000'000'005. permissions keeps only the
// nine rwx bits, dropping setuid, setgid, sticky and the file type.
FileStatus StatusOf(const struct stat& status) {
  return {.identity = {static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)},
          .links = static_cast<std::uint64_t>(status.st_nlink),
          .permissions = static_cast<std::uint32_t>(status.st_mode & 0777),
          .regular = S_ISREG(status.st_mode),
          .size = static_cast<std::uint64_t>(status.st_size),
          .modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                      status.st_mtim.tv_nsec};
}

}  // namespace

bool File::CloseNative(NativeHandle handle) noexcept {
  // Linux releases the descriptor even when close fails, so it is never retried; EINTR says
  // only that a signal came.
  return ::close(handle) == 0 || errno == EINTR;
}

FileStatus File::Status() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0)
    throw ConversionError(Operation::kRead, name_, LastSystemError());
  return StatusOf(status);
}

namespace {

// Opens `path` for reading with `flags` added, and its status; a folder is refused.
File OpenNotAFolder(const std::filesystem::path& path, int flags, struct stat& status) {
  // O_CLOEXEC keeps the descriptor from passing into programs this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) throw ConversionError(Operation::kOpen, path, LastSystemError());
  File file(fd, path);
  if (::fstat(fd, &status) != 0) throw ConversionError(Operation::kOpen, path, LastSystemError());
  // Opening a folder read-only succeeds on POSIX, so it can only be refused after fstat.
  if (S_ISDIR(status.st_mode)) {
    throw ConversionError(Operation::kOpen, path, std::make_error_code(std::errc::is_a_directory));
  }
  return file;
}

}  // namespace

File File::OpenForReading(const std::filesystem::path& path) {
  struct stat status {};
  return OpenNotAFolder(path, 0, status);
}

File File::OpenRegularForReading(const std::filesystem::path& path) {
  // Opening a FIFO waits for a writer, unless it is opened without blocking.
  struct stat status {};
  File file = OpenNotAFolder(path, O_NONBLOCK, status);
  // With O_NONBLOCK the open returned at once, so a FIFO, terminal or device is refused here
  // instead of having blocked above.
  if (!S_ISREG(status.st_mode)) {
    throw ConversionError(Operation::kOpen, path, Refusal::kNotARegularFile);
  }
  const int fd = file.handle();
  // O_NONBLOCK is cleared again, so that the regular file's descriptor is left blocking, as
  // OpenForReading would give it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw ConversionError(Operation::kOpen, path, LastSystemError());
  }
  return file;
}

// Not owned: neither the destructor nor Close closes descriptors 0 and 1.
File File::StandardInput() { return File(STDIN_FILENO, "standard input", false); }
File File::StandardOutput() { return File(STDOUT_FILENO, "standard output", false); }

// One read only: fewer bytes than the buffer holds does not mean the end; 0 does.
std::size_t File::ReadSome(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(handle_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) throw ConversionError(Operation::kRead, name_, LastSystemError());
  }
}

// write may take only part: of 10 bytes, 4 written leaves 6 for the next call.
void File::WriteAll(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(handle_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throw ConversionError(Operation::kWrite, name_, LastSystemError());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
}

void File::Flush() {
  // fdatasync puts the data on disk, and only the metadata needed to read it back.
  while (::fdatasync(handle_) != 0) {
    if (errno != EINTR) throw ConversionError(Operation::kWrite, name_, LastSystemError());
  }
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0)
    throw ConversionError(Operation::kRead, name_, LastSystemError());
  // A pipe, terminal or device gives no size, so callers know none.
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

// Loops until the buffer is full or pread returns 0 at the end, so a result below buffer.size()
// means the end was reached; with offset 100 and 30 bytes read, the next pread starts at 130.
std::size_t File::ReadAt(std::span<char> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t count = ::pread(handle_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw ConversionError(Operation::kRead, name_, LastSystemError());
    }
    done += static_cast<std::size_t>(count);
  }
  return done;
}

// A missing file gives nothing with `error` cleared; any other failure, ENOTDIR among them, gives
// nothing with `error` set, so callers tell the two apart by `error`.
std::optional<FileStatus> StatusOf(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return StatusOf(status);
  if (errno != ENOENT) error = LastSystemError();
  return std::nullopt;
}

std::optional<FileStatus> StatusOfEntry(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  struct stat status {};
  // lstat, unlike stat above, describes a symbolic link itself.
  if (::lstat(path.c_str(), &status) == 0) return StatusOf(status);
  if (errno != ENOENT) error = LastSystemError();
  return std::nullopt;
}

}  // namespace parafold
