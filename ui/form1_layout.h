#pragma once

// What the main window shows and where, for every toolkit that draws it.

#include <array>
#include <string_view>

namespace parafold::ui {

inline constexpr std::string_view kApplicationTitle = "Parafold";
inline constexpr std::string_view kForm1Caption =
    "Remove extra new lines from a text file converted from PDF";
inline constexpr std::string_view kText1InitialText =
    "Enter or browse the text file name to remove extra new lines.";
inline constexpr std::string_view kCommand1Text = "Browse";
inline constexpr std::string_view kCommand2Text = "Remove extra new lines";
inline constexpr std::string_view kCheck1Text = "Restore paragraphs";
inline constexpr std::string_view kCompletionSuffix =
    " was successfully saved after removing all the extra new lines.";
inline constexpr std::string_view kNoFileChosenText =
    "No file was chosen. Press Browse to choose a text file first.";

// One entry of the open-file dialog's type list: what it says, and the names it shows.
// "*.*" means every file, names without a dot included.
struct FileFilter {
  std::string_view description;
  std::string_view pattern;
};
inline constexpr std::array<FileFilter, 2> kOpenFileFilters = {{
    {"テキストファイル (*.txt)", "*.txt"},
    {"すべてのファイル(*.*)", "*.*"},
}};

// Places and sizes in twips (1/1440 inch); at 96 DPI 15 twips make one pixel.
struct Rect {
  int left;
  int top;
  int width;
  int height;
};
inline constexpr int kTwipsPerInch = 1440;
inline constexpr Rect kForm1Client = {0, 0, 9930, 1770};
inline constexpr Rect kText1Rect = {120, 120, 8535, 735};
inline constexpr Rect kCommand1Rect = {8880, 360, 855, 255};
inline constexpr Rect kCommand2Rect = {6360, 1200, 2175, 375};
// "Restore paragraphs", in the free space left of Command2: lined up with Text1's left edge and
// on Command2's row, so that its text sits level with the button's. Wide enough for the text in
// a larger font than the usual 9 points.
inline constexpr Rect kCheck1Rect = {120, 1200, 3000, 375};

// Twips to pixels at `dpi`, rounded to the nearest pixel.
constexpr int TwipsToPixels(int twips, int dpi) {
  return (twips * dpi + kTwipsPerInch / 2) / kTwipsPerInch;
}

constexpr Rect ToPixels(Rect twips, int dpi) {
  return {TwipsToPixels(twips.left, dpi), TwipsToPixels(twips.top, dpi),
          TwipsToPixels(twips.width, dpi), TwipsToPixels(twips.height, dpi)};
}

}  // namespace parafold::ui
