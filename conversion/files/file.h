#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "conversion/base/byte_stream.h"

namespace parafold {

// A file as the system knows it, and the value that stands for none: a descriptor on POSIX, a
// HANDLE on Windows, whose INVALID_HANDLE_VALUE is -1 cast to a pointer.
#ifdef _WIN32
using NativeHandle = void*;
inline const NativeHandle kClosedHandle = reinterpret_cast<NativeHandle>(std::intptr_t{-1});
#else
using NativeHandle = int;
inline constexpr NativeHandle kClosedHandle = -1;
#endif

// What tells one file from another: the device and inode number, on Windows the volume serial
// number and file ID. Two names with the same identity are names of the same file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
  FileIdentity identity;
  std::uint64_t links = 0;           // how many names the file has
  std::uint32_t permissions = 0777;  // the rwx bits; all of them on Windows
  bool regular = false;              // a file, not a folder, link or device
  std::uint64_t size = 0;            // in bytes
  std::int64_t modified = 0;         // the last change of its data, in the system's own units
};

// An open file. Failures throw ConversionError naming `name`, the path the user knows it by.
class File final : public ByteSource, public ByteSink, public PositionalSource {
 public:
  // Opens an existing file (never a folder) for reading.
  static File OpenForReading(const std::filesystem::path& path);
  // The same for a regular file alone, and without waiting: a FIFO without a writer, a terminal
  // or a device is refused at once, where OpenForReading, or the first read, could wait forever.
  static File OpenRegularForReading(const std::filesystem::path& path);
  static File StandardInput();
  static File StandardOutput();

  File() noexcept;  // no file
  // Takes `handle`, an open file, to close it.
  File(NativeHandle handle, std::filesystem::path name) noexcept;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() override;  // closes quietly; call Close() to learn of a failure

  bool IsOpen() const noexcept;
  NativeHandle handle() const noexcept { return handle_; }
  const std::filesystem::path& name() const noexcept { return name_; }

  // The identity of the open file (also of a pipe or terminal on POSIX); throws where the system
  // gives none.
  FileIdentity Identity() const;
  FileStatus Status() const;

  std::size_t ReadSome(std::span<char> buffer) override;
  void WriteAll(std::span<const char> bytes) override;
  // Has the system put the data written so far on the disk.
  void Flush();
  // Closes the file; a failure here can be the last write failing, so it is reported.
  void Close();

  // Reading at an offset, for the chunked pass; the file position stays where it is.
  std::optional<std::uint64_t> RegularFileSize() const override;
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override;

 private:
  File(NativeHandle handle, std::filesystem::path name, bool owned) noexcept;
  void Release() noexcept;
  // The system's close; false when it reports a failure, with the reason left for
  // LastSystemError(). The handle is gone either way.
  static bool CloseNative(NativeHandle handle) noexcept;

  NativeHandle handle_;
  std::filesystem::path name_;
  bool owned_;
};

// The entry at `path` itself, a link not followed; nothing when there is no entry. Sets `error`
// when the system cannot tell.
std::optional<FileStatus> StatusOfEntry(const std::filesystem::path& path, std::error_code& error);
// The same for the file `path` leads to, links followed.
std::optional<FileStatus> StatusOf(const std::filesystem::path& path, std::error_code& error);

}  // namespace parafold
