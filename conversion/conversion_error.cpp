/*
 * Builds the text of a ConversionError from an action, the path passed through QuotedPath, an
 * optional detail and the system's reason, and keeps the path and reason apart for callers; also
 * turns a path into message text.
 */
#include "conversion/conversion_error.h"

#include "conversion/quoted_path.h"

namespace parafold {

namespace {

std::string Compose(std::string_view action, const std::filesystem::path& path,
                    std::string_view detail, const std::string& reason) {
  std::string message = "Cannot ";
  message += action;
  message += ' ';
  message += QuotedPath(path);
  // An empty detail adds nothing, so no doubled space comes before the colon.
  if (!detail.empty()) {
    message += ' ';
    message += detail;
  }
  message += ": ";
  message += reason;
  return message;
}

}  // namespace

// The base is built before path_ and reason_, so Compose reads reason before it is moved from.
ConversionError::ConversionError(std::string_view action, const std::filesystem::path& path,
                                 std::string_view detail, std::string reason)
    : std::runtime_error(Compose(action, path, detail, reason)),
      path_(path),
      reason_(std::move(reason)) {}

std::string DisplayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

}  // namespace parafold
