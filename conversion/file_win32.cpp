/*
 * Implements File on Windows over a HANDLE, with INVALID_HANDLE_VALUE marking a File that holds
 * none and owned_ deciding whether CloseHandle is called. NOMINMAX keeps windows.h from defining
 * min and max macros, which would break std::min below. System errors become ConversionError with
 * the system's message converted from UTF-16 to UTF-8 and its trailing line break trimmed.
 * Transfers are cut at kLargestTransfer because ReadFile and WriteFile count in a DWORD. Files
 * without names are not made here: CreateUnnamed always returns an unopened File and NameAs false,
 * while DeleteWhenClosed marks a file from CreateNew for removal.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef ReplaceFile  // windows.h maps it to ReplaceFileW; this file defines parafold::ReplaceFile

#include <algorithm>
#include <utility>

#include "conversion/conversion_error.h"
#include "conversion/file.h"

namespace parafold {

namespace {

std::string Utf8(const wchar_t* text, int length) {
  // A first call with no buffer gives the size needed; a failure gives 0 and so an empty string.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text itself, so the address of the pointer is passed as the buffer
  // and freed with LocalFree.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code without a message still gives text: 317 gives "Error 317".
  if (length == 0) return "Error " + std::to_string(code);
  std::string result = Utf8(text, static_cast<int>(length));
  ::LocalFree(text);
  // System messages end in a line break, trimmed so the text fits on one line after ": ".
  while (!result.empty() &&
         (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  return result;
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kLargestTransfer = 1u << 30;

}  // namespace

std::string LastSystemErrorText() { return SystemText(::GetLastError()); }

File::File(NativeHandle handle, std::filesystem::path name, bool owned) noexcept
    : handle_(handle), name_(std::move(name)), owned_(owned) {}

// The moved-from File gets INVALID_HANDLE_VALUE, so its destructor closes nothing.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      name_(std::move(other.name_)),
      owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
  }
  return *this;
}

File::~File() { Release(); }

void File::Release() noexcept {
  // A borrowed standard handle is only forgotten.
  if (handle_ != INVALID_HANDLE_VALUE && owned_) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool File::IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

FileIdentity File::Identity() const {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(handle_, &information)) {
    throw ConversionError("read", name_, "", LastSystemErrorText());
  }
  // The file index comes in two 32-bit halves joined here: high 1 and low 2 give 0x100000002.
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

File File::OpenForReading(const std::filesystem::path& path) {
  // The share flags let others read, write, rename or delete the source while it is open;
  // OPEN_EXISTING never creates one.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved first, as GetFileAttributesW sets the last error again.
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // CreateFileW fails on a folder with a reason that does not say so, so the attributes decide
    // which reason is shown.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw ConversionError("open", path, "for reading", "It is a folder, not a file.");
    }
    throw ConversionError("open", path, "for reading", SystemText(code));
  }
  return File(handle, path, true);
}

File File::CreateNew(const std::filesystem::path& path, const std::filesystem::path& name) {
  // DELETE lets DeleteWhenClosed mark it.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return File(handle, name, true);
  const DWORD code = ::GetLastError();
  // Either code means the name is taken: an unopened File is returned, not an error.
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
    return File(INVALID_HANDLE_VALUE, name, false);
  }
  throw ConversionError("create", name, "", SystemText(code));
}

// Windows gives a file its name when it is created.
File File::CreateUnnamed(const std::filesystem::path&, const std::filesystem::path& name) {
  // The folder is ignored; an unopened File, as where the system has no unnamed files.
  return File(INVALID_HANDLE_VALUE, name, false);
}

bool File::NameAs(const std::filesystem::path&) { return false; }

bool File::DeleteWhenClosed(bool remove) noexcept {
  FILE_DISPOSITION_INFO disposition = {};
  // TRUE marks the file for deletion once its last handle closes, FALSE clears the mark; a handle
  // without DELETE access, such as one from OpenForReading, makes this return false.
  disposition.DeleteFile = remove;
  return ::SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

File File::StandardInput() {
  // Not owned: Close and the destructor leave the process's handle open.
  return File(::GetStdHandle(STD_INPUT_HANDLE), "standard input", false);
}

File File::StandardOutput() {
  return File(::GetStdHandle(STD_OUTPUT_HANDLE), "standard output", false);
}

std::size_t File::ReadSome(std::span<char> buffer) {
  DWORD count = 0;
  // A larger buffer is read in part, as any short read: a 3 GiB span gets at most 1 GiB per call.
  const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kLargestTransfer));
  if (!::ReadFile(handle_, buffer.data(), wanted, &count, nullptr)) {
    const DWORD code = ::GetLastError();
    // A pipe whose writer closed fails with this code instead of reading nothing, so it becomes
    // the end of input.
    if (code == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe closed
    throw ConversionError("read", name_, "", SystemText(code));
  }
  return count;
}

void File::WriteAll(std::span<const char> bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
    if (!::WriteFile(handle_, bytes.data(), wanted, &count, nullptr)) {
      throw ConversionError("write", name_, "", LastSystemErrorText());
    }
    // WriteFile can write less than asked; the loop writes the rest, 1 GiB at a time for larger
    // spans.
    bytes = bytes.subspan(count);
  }
}

void File::Close() {
  if (handle_ == INVALID_HANDLE_VALUE || !owned_) return;
  // The handle is cleared first, so a failed close is not repeated by the destructor.
  if (!::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
    throw ConversionError("write", name_, "", LastSystemErrorText());
  }
}

std::optional<std::uint64_t> File::RegularFileSize() const {
  // Pipes, consoles and character devices are not disk files, so they get no size.
  if (::GetFileType(handle_) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(handle_, &size)) {
    throw ConversionError("read", name_, "", LastSystemErrorText());
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t File::ReadAt(std::span<char> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at = {};
    // The 64-bit offset is split in two DWORDs: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size() - done, kLargestTransfer));
    if (!::ReadFile(handle_, buffer.data() + done, wanted, &count, &at)) {
      const DWORD code = ::GetLastError();
      // Reading at or past the end fails with ERROR_HANDLE_EOF rather than reading nothing; both
      // end the loop with the bytes read so far.
      if (code == ERROR_HANDLE_EOF) break;
      throw ConversionError("read", name_, "", SystemText(code));
    }
    if (count == 0) break;
    done += count;
  }
  return done;
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // MOVEFILE_REPLACE_EXISTING replaces a file at `to`; without MOVEFILE_COPY_ALLOWED the move
  // fails across volumes.
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw ConversionError("replace", to, "", LastSystemErrorText());
  }
}

// The result is ignored: a missing file or a failure goes unreported.
void RemoveFileQuietly(const std::filesystem::path& path) noexcept { ::DeleteFileW(path.c_str()); }

}  // namespace parafold
