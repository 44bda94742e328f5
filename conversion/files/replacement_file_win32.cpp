#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "conversion/base/conversion_error.h"
#include "conversion/files/replacement_file.h"
#include "conversion/files/replacement_target.h"

namespace parafold {

namespace {

// Whether the system deletes the file once it is closed, by Close or by the end of the program,
// killed or not.
bool DeleteWhenClosed(const File& file, bool remove) noexcept {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = remove;
  return ::SetFileInformationByHandle(file.handle(), FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

}  // namespace

// Windows gives a file its name when it creates it: the temporary file is named from the start
// and marked for deletion until the commit, so that not even a killed run leaves it behind.
ReplacementFile::ReplacementFile(std::filesystem::path target, const File& original)
    : target_(std::move(target)) {
  replacement::Inspect(target_, original.Status());
  for (int attempt = 0; attempt < replacement::kNameAttempts; ++attempt) {
    const std::string name = replacement::TemporaryName();
    const std::filesystem::path path = target_.parent_path() / name;
    // DELETE lets the file be marked for deletion.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temporary_ = name;
      file_ = File(handle, target_);
      DeleteWhenClosed(file_, true);  // where it fails, the destructor still deletes it
      return;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      throw ConversionError(Operation::kCreate, target_, LastSystemError());
    }
  }
  replacement::ThrowNoFreeName(target_);
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  { File closing = std::move(file_); }  // Windows removes no file that is still open
  ::DeleteFileW((target_.parent_path() / temporary_).c_str());
}

void ReplacementFile::ReserveRoom(std::uint64_t) noexcept {}

void ReplacementFile::Commit() {
  // An earlier output is only lost if the system writes the rename before the new data. Whether
  // one stands at the target is decided now: one may have been put there since the start.
  const bool replacing = ::GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES ||
                         ::GetLastError() != ERROR_FILE_NOT_FOUND;
  if (replacing) file_.Flush();
  DeleteWhenClosed(file_, false);  // if this fails, the rename below reports the file missing
  file_.Close();
  const std::filesystem::path temporary = target_.parent_path() / temporary_;
  if (!::MoveFileExW(temporary.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw ConversionError(replacing ? Operation::kReplace : Operation::kCreate, target_,
                          LastSystemError());
  }
  committed_ = true;
}

}  // namespace parafold
