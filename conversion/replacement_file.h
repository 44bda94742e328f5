#pragma once

#include <filesystem>

#include "conversion/file.h"

namespace parafold {

// A new file that takes the place of `target` only on Commit(): it is written in the target's
// folder, without a name where the system allows it (so that not even a killed run leaves it
// behind) or else under a temporary one, and then renamed over the target in one step. Until
// then the target, or a link standing there, is untouched; without a Commit the file is removed.
class ReplacementFile {
 public:
  explicit ReplacementFile(std::filesystem::path target);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  File& file() noexcept { return file_; }
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty while the file has no name
  File file_;
  bool committed_ = false;
};

}  // namespace parafold
