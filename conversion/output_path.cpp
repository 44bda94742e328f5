/*
 * Builds the output path on the path's native text, so Windows works in wide characters and treats
 * both slashes as separators, and only a dot inside the file name is cut.
 */
#include "conversion/output_path.h"

#include "conversion/base/conversion_error.h"

namespace parafold {

std::filesystem::path OutputPathFor(const std::filesystem::path& source) {
  using String = std::filesystem::path::string_type;
  const String& text = source.native();
  if (text.empty()) throw NoFileChosenError();

#ifdef _WIN32
  constexpr const wchar_t* kSeparators = L"\\/";
  constexpr const wchar_t* kSuffix = L"_lines_removed.txt";
  constexpr wchar_t kDot = L'.';
#else
  constexpr const char* kSeparators = "/";
  constexpr const char* kSuffix = "_lines_removed.txt";
  constexpr char kDot = '.';
#endif

  // Only the file name is cut: a "." in a folder name is part of the folder.
  const std::size_t separator = text.find_last_of(kSeparators);
  const std::size_t nameStart = separator == String::npos ? 0 : separator + 1;
  const std::size_t dot = text.rfind(kDot);
  // Example: in "docs/v1.2/notes" the dot at 7 lies before the name's start at 10, so nothing is
  // cut.
  const std::size_t cut = dot != String::npos && dot >= nameStart ? dot : text.size();
  return std::filesystem::path(text.substr(0, cut) + kSuffix);
}

}  // namespace parafold
