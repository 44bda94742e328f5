#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "ui/form1_layout.h"

namespace parafold::ui {

// What Form1 asks of the window toolkit. Texts are UTF-8.
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Shows the modal open-file dialog with `filters`, the first one selected. Returns the full
  // path of the chosen file, or nothing when the dialog was cancelled.
  virtual std::optional<std::filesystem::path> ShowOpenFileDialog(
      std::span<const FileFilter> filters) = 0;
  virtual void SetText1(const std::filesystem::path& text) = 0;
  // Whether the "Restore paragraphs" box is checked, and checking or clearing it.
  virtual bool Check1Value() const = 0;
  virtual void SetCheck1Value(bool checked) = 0;
  // The user's "Restore paragraphs" choice kept from an earlier run: false when none was kept
  // or what was kept cannot be read.
  virtual bool RememberedRestoreParagraphs() = 0;
  // Keeps the choice for later runs of this user. A failure is not reported: the box still
  // works for this run.
  virtual void RememberRestoreParagraphs(bool restore) = 0;
  // A modal box with `text`, one OK button and no icon, under the application's title.
  virtual void ShowMessage(std::string_view text) = 0;
  // A modal box with `text` and an error icon, under the application's title.
  virtual void ShowFailure(std::string_view text) = 0;
  // Closes the window and ends the program with `status` once the current handler returns;
  // no further event of the window is handled.
  virtual void EndProgram(int status) = 0;
};

}  // namespace parafold::ui
