#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "conversion/files/file.h"

// What both platforms' ReplacementFile decide alike.
namespace parafold::replacement {

struct Target {
  bool exists = false;
  std::uint32_t permissions = 0;  // for the new file, before the umask
};

// Looks at the entry at `target`. Throws ConversionError when replacing it would take away the
// only name of `original`'s data, or when the system cannot tell what is there.
Target Inspect(const std::filesystem::path& target, const FileStatus& original);

// A fresh file name for the temporary file: short, so that it fits wherever the target's does.
std::string TemporaryName();

// How often a taken temporary name is tried again with another before giving up.
inline constexpr int kNameAttempts = 100;

[[noreturn]] void ThrowNoFreeName(const std::filesystem::path& target);

}  // namespace parafold::replacement
