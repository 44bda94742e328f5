#include "conversion/replacement_file.h"

#include <random>
#include <string>

#include "conversion/conversion_error.h"

namespace parafold {

namespace {

// A fresh name in the target's folder: short, so that it fits wherever the target's name fits.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target,
                                          std::random_device& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".parafold-";
  for (unsigned bits = random(), i = 0; i < 8; ++i, bits >>= 4) name += kDigits[bits & 15];
  name += ".tmp";
  return target.parent_path() / name;
}

[[noreturn]] void NoFreeName(const std::filesystem::path& target) {
  throw ConversionError("create", target, "", "No free temporary name in its folder.");
}

// A file without a name where the system has them, so that a run that is killed leaves nothing
// behind; otherwise a file under a temporary name, which `created` is set to.
File CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& created) {
  if (File file = File::CreateUnnamed(target.parent_path(), target); file.IsOpen()) return file;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = TemporaryNameBeside(target, random);
    File file = File::CreateNew(created, target);
    if (file.IsOpen()) {
      file.DeleteWhenClosed(true);  // where it works, not even a killed run leaves it behind
      return file;
    }
  }
  NoFreeName(target);
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target)
    : target_(std::move(target)), file_(CreateTemporaryBeside(target_, temporary_)) {}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  { File closing = std::move(file_); }  // Windows removes no file that is still open
  if (!temporary_.empty()) RemoveFileQuietly(temporary_);
}

void ReplacementFile::Commit() {
  if (temporary_.empty()) {  // a file without a name gets one just for the rename
    std::random_device random;
    for (int attempt = 0; temporary_.empty(); ++attempt) {
      if (attempt == 100) NoFreeName(target_);
      const std::filesystem::path name = TemporaryNameBeside(target_, random);
      if (file_.NameAs(name)) temporary_ = name;
    }
  }
  file_.DeleteWhenClosed(false);  // if this fails, the rename below reports the file missing
  file_.Close();
  ReplaceFile(temporary_, target_);
  committed_ = true;
}

}  // namespace parafold
