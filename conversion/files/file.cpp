// What File does alike on every system; the system calls are in file_posix.cpp and
// file_win32.cpp.
#include "conversion/files/file.h"

#include <utility>

#include "conversion/base/conversion_error.h"

namespace parafold {

// A default File holds kClosedHandle and is not owned, so Release and Close leave it alone.
File::File() noexcept : File(kClosedHandle, {}, false) {}

File::File(NativeHandle handle, std::filesystem::path name) noexcept
    : File(handle, std::move(name), true) {}

File::File(NativeHandle handle, std::filesystem::path name, bool owned) noexcept
    : handle_(handle), name_(std::move(name)), owned_(owned) {}

// The moved-from File is left with kClosedHandle, so its destructor closes nothing; owned_ travels
// with the handle, so a moved standard stream stays unclosed.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosedHandle)),
      name_(std::move(other.name_)),
      owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close its own handle in Release before taking it back.
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kClosedHandle);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
  }
  return *this;
}

File::~File() { Release(); }

void File::Release() noexcept {
  if (handle_ != kClosedHandle && owned_) CloseNative(handle_);
  handle_ = kClosedHandle;
}

bool File::IsOpen() const noexcept { return handle_ != kClosedHandle; }

FileIdentity File::Identity() const { return Status().identity; }

void File::Close() {
  if (handle_ == kClosedHandle || !owned_) return;
  // handle_ is marked closed before the result is known, so after a throw neither Close nor the
  // destructor closes it again.
  if (!CloseNative(std::exchange(handle_, kClosedHandle))) {
    throw ConversionError(Operation::kWrite, name_, LastSystemError());
  }
}

}  // namespace parafold
