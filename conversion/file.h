#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "conversion/byte_stream.h"

namespace parafold {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// What tells one file from another: the device and inode number, on Windows the volume serial
// number and file ID. Two names with the same identity are names of the same file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file. Failures throw ConversionError naming `name`, the path the user knows it by.
class File final : public ByteSource, public ByteSink, public PositionalSource {
 public:
  // Opens an existing file (never a folder) for reading.
  static File OpenForReading(const std::filesystem::path& path);
  // Creates a new file that must not exist yet, as an ordinary new file of the user's would be.
  // Returns an unopened File when the name is taken; other failures throw, naming `name`.
  static File CreateNew(const std::filesystem::path& path, const std::filesystem::path& name);
  // Creates a file without a name in `folder`, which the system removes if the program ends
  // before NameAs gives it one. Returns an unopened File where the system has no such files.
  static File CreateUnnamed(const std::filesystem::path& folder, const std::filesystem::path& name);
  static File StandardInput();
  static File StandardOutput();

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() override;  // closes quietly; call Close() to learn of a failure

  bool IsOpen() const noexcept;
  // The identity of the open file (also of a pipe or terminal on POSIX); throws where the system
  // gives none.
  FileIdentity Identity() const;
  std::size_t ReadSome(std::span<char> buffer) override;
  void WriteAll(std::span<const char> bytes) override;
  // Gives a file from CreateUnnamed the name `path`, which must not exist yet; returns false
  // when it does.
  bool NameAs(const std::filesystem::path& path);
  // On Windows, whether the system deletes the file once it is closed, by Close or by the end of
  // the program, killed or not; false when the system refused. Elsewhere it does nothing:
  // CreateUnnamed serves there.
  bool DeleteWhenClosed(bool remove) noexcept;
  // Closes the file; a failure here can be the last write failing, so it is reported.
  void Close();

  // Reading at an offset, for the chunked pass; the file position stays where it is.
  std::optional<std::uint64_t> RegularFileSize() const override;
  std::size_t ReadAt(std::span<char> buffer, std::uint64_t offset) override;

 private:
  File(NativeHandle handle, std::filesystem::path name, bool owned) noexcept;
  void Release() noexcept;

  NativeHandle handle_;
  std::filesystem::path name_;
  bool owned_;
};

// Moves `from` over `to` in one step, replacing whatever file or link stands at `to`.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file if it is there; never fails.
void RemoveFileQuietly(const std::filesystem::path& path) noexcept;

}  // namespace parafold
