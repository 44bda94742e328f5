#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parafold::ui {

// The user's settings file, in the form QSettings writes it (`key=value` lines under
// `[General]`). It is read and written only where it is a regular file of the user's own: a
// FIFO, a device, a link or another's file in its place is left alone, unread and unwritten, and
// nothing waits on it. A write puts a whole new file in place (a temporary file beside it,
// renamed over it), never writing through whatever stands there, and keeps every other line.
class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The value of `key` under [General]; nothing where there is none or the file is not one to
  // read.
  std::optional<std::string> Value(std::string_view key) const;
  // Sets `key` under [General]. False where it could not: something other than a regular file of
  // the user's own stands at the path, or the system refused.
  bool SetValue(std::string_view key, std::string_view value) const;

 private:
  // The file's text; nothing where it is not one to read. `absent` tells that nothing stands at
  // the path at all.
  std::optional<std::string> Read(bool& absent) const;

  std::filesystem::path path_;
};

}  // namespace parafold::ui
