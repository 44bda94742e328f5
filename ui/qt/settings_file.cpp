/*
 * Keeps one setting file of `key=value` lines under [General] section headers. Read takes the
 * file's whole text only after checking, before and after opening, that it is a regular file owned
 * by the effective user and no larger than kLargest. Value scans that text for the key. SetValue
 * builds a complete new text from the old one and swaps it in by renaming a temporary file over
 * the path.
 */
#include "ui/qt/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace parafold::ui {

namespace {

// A settings file is a few lines; one larger than this is none of ours, and is left alone.
constexpr std::size_t kLargest = 64 << 10;

constexpr std::string_view kSection = "[General]";

// The trailing '\r' is dropped too, so lines ending in CRLF compare the same as LF lines.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// A last line with no '\n' still counts, while a final '\n' adds no empty line: "a\nb" and
// "a\nb\n" both give {"a", "b"}.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// The value of a `key=value` line for `key`, if it is one.
std::optional<std::string_view> ValueIn(std::string_view line, std::string_view key) {
  // The first '=' splits the line, so "k=a=b" gives the value "a=b" for key "k".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) {
    return std::nullopt;
  }
  return Trimmed(line.substr(equals + 1));
}

bool IsSection(std::string_view line) { return Trimmed(line).starts_with('['); }

// Interrupted writes are retried; a write of zero bytes counts as failure rather than being
// retried forever.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

// A missing file reads as empty text, so SetValue can create it; any other lstat failure gives
// nothing.
std::optional<std::string> SettingsFile::Read(bool& absent) const {
  absent = false;
  struct stat entry {};
  if (::lstat(path_.c_str(), &entry) != 0) {
    absent = errno == ENOENT;
    return absent ? std::optional<std::string>("") : std::nullopt;
  }
  // Looked at before it is opened, so that no device is opened at all; looked at again once
  // open, for whatever came there in between.
  if (!S_ISREG(entry.st_mode) || entry.st_uid != ::geteuid()) return std::nullopt;
  // O_NONBLOCK keeps open from waiting on a FIFO put there after lstat; O_NOFOLLOW refuses a link.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
      static_cast<std::uint64_t>(status.st_size) <= kLargest) {
    text.emplace();
    char buffer[4096];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count > 0) text->append(buffer, static_cast<std::size_t>(count));
      // The size is checked again while reading, since the file may grow after fstat.
      if (count < 0 || text->size() > kLargest) text.reset();
      if (count <= 0 || !text) break;
    }
  }
  ::close(fd);
  return text;
}

std::optional<std::string> SettingsFile::Value(std::string_view key) const {
  bool absent = false;
  const std::optional<std::string> text = Read(absent);
  if (!text) return std::nullopt;
  bool general = false;
  // The first matching line in any [General] section wins.
  for (const std::string_view line : Lines(*text)) {
    if (IsSection(line)) {
      general = Trimmed(line) == kSection;
    } else if (general) {
      if (const auto value = ValueIn(line, key)) return std::string(*value);
    }
  }
  return std::nullopt;
}

bool SettingsFile::SetValue(std::string_view key, std::string_view value) const {
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  if (error) return false;
  bool absent = false;
  const std::optional<std::string> old = Read(absent);
  if (!old) return false;

  const std::string setting = std::string(key) + "=" + std::string(value);
  std::string text;
  bool general = false, done = false;
  // Only the first matching line is replaced; later duplicates are copied unchanged. For
  // "[General]\na=1\n[Other]\n", setting b=2 puts "b=2" just before "[Other]".
  for (const std::string_view line : Lines(*old)) {
    if (IsSection(line)) {
      if (general && !done) {  // the key was not in [General] yet: it ends the section
        text += setting + "\n";
        done = true;
      }
      general = Trimmed(line) == kSection;
    } else if (general && !done && ValueIn(line, key)) {
      text += setting + "\n";
      done = true;
      continue;
    }
    text += line;
    text += '\n';
  }
  if (!done) {
    // If the last section is [General], the setting is appended to it. Otherwise a new section is
    // added: "[Other]\nx=1\n" becomes "[Other]\nx=1\n\n[General]\nb=2\n", and empty text becomes
    // "[General]\nb=2\n".
    if (!general) text += (text.empty() ? "" : "\n") + std::string(kSection) + "\n";
    text += setting + "\n";
  }

  // The temporary file sits in the same directory so that rename stays on one file system and
  // swaps the file in one step.
  std::string temporary = (path_.parent_path() / ".Parafold.conf.XXXXXX").string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // 0600: the user's alone
  if (fd < 0) return false;
  // fsync comes before the rename so that the new content is on disk before it replaces the old,
  // and a failed close also counts as a failed write.
  bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  // rename replaces the entry at the path, never what it points to.
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace parafold::ui
