#include "conversion/files/replacement_target.h"

#include <optional>
#include <random>

#include "conversion/base/conversion_error.h"
#include "conversion/base/refusal.h"

namespace parafold::replacement {

Target Inspect(const std::filesystem::path& target, const FileStatus& original) {
  std::error_code error;
  const std::optional<FileStatus> entry = StatusOfEntry(target, error);
  // A name the system cannot take can have nothing there to replace.
  if (error == std::errc::filename_too_long)
    throw ConversionError(Operation::kCreate, target, error);
  if (error) throw ConversionError(Operation::kReplace, target, error);
  if (!entry) return {.exists = false, .permissions = original.permissions};
  // The source's own name is a link to this entry, or a name of it through a bind mount or the
  // like: the rename would take the only name of the source's text away. (A hard link, whose
  // data keeps the source's name, may go.)
  if (entry->identity == original.identity && entry->links <= 1) {
    throw ConversionError(Operation::kReplace, target, Refusal::kSourceIsItsOwnOutput);
  }
  return {.exists = true,
          .permissions = original.permissions & (entry->regular ? entry->permissions : 0777)};
}

std::string TemporaryName() {
  // One per thread: making one cost more than a small file's whole conversion.
  thread_local std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".parafold-";
  for (unsigned bits = random(), i = 0; i < 8; ++i, bits >>= 4) name += kDigits[bits & 15];
  name += ".tmp";
  return name;
}

void ThrowNoFreeName(const std::filesystem::path& target) {
  throw ConversionError(Operation::kCreate, target, Refusal::kNoFreeTemporaryName);
}

}  // namespace parafold::replacement
