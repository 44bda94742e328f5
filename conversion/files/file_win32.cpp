/*
 * Implements File and the path status queries with Win32 calls. Each ReadFile or WriteFile takes
 * at most kLargestTransfer (1 GiB), since their counts are DWORDs, and the loops carry on from
 * where a call stopped. The local StatusOf fills FileStatus from BY_HANDLE_FILE_INFORMATION and
 * leaves permissions as they were, so a default FileStatus keeps 0777. The path queries open the
 * path for its attributes alone, read its status and close it again. Failures throw
 * ConversionError carrying the Windows error code.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"
#include "conversion/base/windows_error.h"
#include "conversion/files/file.h"

namespace parafold {

namespace {

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kLargestTransfer = 1u << 30;

// The code is kept in WindowsCategory, so that its message is the Windows one and not that of an
// errno with the same number.
std::error_code SystemError(DWORD code) { return {static_cast<int>(code), WindowsCategory()}; }

// Each 64-bit value comes from two 32-bit halves: high 1 and low 2 give 4'294'967'298. modified
// stays in FILETIME units, 100 ns ticks.
bool StatusOf(HANDLE handle, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(handle, &information)) return false;
  status.identity = {information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  status.links = information.nNumberOfLinks;
  status.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  status.modified =
      static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                information.ftLastWriteTime.dwLowDateTime);
  // Folders, reparse points (links, junctions) and devices are not regular.
  status.regular =
      !(information.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
  return true;
}

}  // namespace

bool File::CloseNative(NativeHandle handle) noexcept { return ::CloseHandle(handle) != 0; }

FileStatus File::Status() const {
  FileStatus status;
  if (!StatusOf(handle_, status)) throw ConversionError(Operation::kRead, name_, LastSystemError());
  return status;
}

File File::OpenForReading(const std::filesystem::path& path) {
  // Sharing read, write and delete lets others go on using, renaming or removing the file while it
  // is read; without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened this way.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The code is saved first, since GetFileAttributesW may overwrite the last error.
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A folder is reported as is_a_directory, as on POSIX, not with the code CreateFileW gave.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw ConversionError(Operation::kOpen, path,
                            std::make_error_code(std::errc::is_a_directory));
    }
    throw ConversionError(Operation::kOpen, path, SystemError(code));
  }
  return File(handle, path);
}

File File::OpenRegularForReading(const std::filesystem::path& path) {
  File file = OpenForReading(path);
  // A console, a pipe or a device (CON, \\.\pipe\...) could keep a read waiting forever.
  if (::GetFileType(file.handle()) != FILE_TYPE_DISK) {
    throw ConversionError(Operation::kOpen, path, Refusal::kNotARegularFile);
  }
  return file;
}

// Not owned, so never closed. Where GetStdHandle fails it gives INVALID_HANDLE_VALUE, which is
// kClosedHandle, so IsOpen() is false.
File File::StandardInput() {
  return File(::GetStdHandle(STD_INPUT_HANDLE), "standard input", false);
}

File File::StandardOutput() {
  return File(::GetStdHandle(STD_OUTPUT_HANDLE), "standard output", false);
}

std::size_t File::ReadSome(std::span<char> buffer) {
  DWORD count = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kLargestTransfer));
  if (!::ReadFile(handle_, buffer.data(), wanted, &count, nullptr)) {
    const DWORD code = ::GetLastError();
    // The writing end of a pipe closing is treated as the end of input, as 0 bytes read.
    if (code == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe closed
    throw ConversionError(Operation::kRead, name_, SystemError(code));
  }
  return count;
}

void File::WriteAll(std::span<const char> bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    // A span above 1 GiB is written in pieces: 3 GiB takes three calls.
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    if (!::WriteFile(handle_, bytes.data(), wanted, &count, nullptr)) {
      throw ConversionError(Operation::kWrite, name_, LastSystemError());
    }
    bytes = bytes.subspan(count);
  }
}

void File::Flush() {
  // FlushFileBuffers writes both data and metadata to disk.
  if (!::FlushFileBuffers(handle_)) {
    throw ConversionError(Operation::kWrite, name_, LastSystemError());
  }
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  if (::GetFileType(handle_) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(handle_, &size))
    throw ConversionError(Operation::kRead, name_, LastSystemError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The 64-bit offset is split into Offset and OffsetHigh: 5 GiB gives Offset 0x40000000 and
// OffsetHigh 1. A read starting at or past the end fails with ERROR_HANDLE_EOF, taken as the end
// like a count of 0.
std::size_t File::ReadAt(std::span<char> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size() - done, kLargestTransfer));
    if (!::ReadFile(handle_, buffer.data() + done, wanted, &count, &at)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      throw ConversionError(Operation::kRead, name_, SystemError(code));
    }
    if (count == 0) break;
    done += count;
  }
  return done;
}

namespace {

// FILE_READ_ATTRIBUTES needs no read access to the file, and FILE_FLAG_BACKUP_SEMANTICS lets a
// folder be opened too. Only ERROR_FILE_NOT_FOUND counts as no entry; ERROR_PATH_NOT_FOUND, for a
// missing folder on the way, sets `error`.
std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path, DWORD flags,
                                       std::error_code& error) {
  error.clear();
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) error = SystemError(code);
    return std::nullopt;
  }
  FileStatus status;
  // The error is taken before CloseHandle so that call cannot overwrite it, and the handle is
  // closed whether StatusOf succeeded or not.
  if (!StatusOf(handle, status)) error = LastSystemError();
  ::CloseHandle(handle);
  if (error) return std::nullopt;
  return status;
}

}  // namespace

std::optional<FileStatus> StatusOfEntry(const std::filesystem::path& path, std::error_code& error) {
  // The entry itself: a link or junction is opened, not followed.
  return StatusOfPath(path, FILE_FLAG_OPEN_REPARSE_POINT, error);
}

// Without FILE_FLAG_OPEN_REPARSE_POINT, CreateFileW follows links and junctions to what they lead
// to.
std::optional<FileStatus> StatusOf(const std::filesystem::path& path, std::error_code& error) {
  return StatusOfPath(path, 0, error);
}

}  // namespace parafold
