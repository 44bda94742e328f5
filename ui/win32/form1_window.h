#pragma once

#include <windows.h>

#include "ui/form1.h"
#include "ui/toolkit.h"

namespace parafold::win32 {

// The main window in Win32: a fixed-size top-level window holding Text1, Command1, Command2 and
// the check box Check1 at the places form1_layout.h gives, scaled to the window's DPI. Its window
// procedure hands every message to the object, which turns the controls' clicks into Form1's
// handlers and carries out what Form1 asks through the Toolkit interface. Files dropped on it
// from Explorer reach Form1 as a drop. The "Restore paragraphs" choice is kept in the registry,
// as the DWORD value RestoreParagraphs under HKEY_CURRENT_USER\Software\Parafold.
class Form1Window final : public ui::Toolkit {
 public:
  explicit Form1Window(HINSTANCE instance);
  Form1Window(const Form1Window&) = delete;
  Form1Window& operator=(const Form1Window&) = delete;
  ~Form1Window() override;

  // Shows the window with Text1 focused and runs the message loop until the program ends.
  // Returns the program's exit status.
  int Run(int showCommand);
  // Takes a file from outside as if it had been chosen with Browse.
  void OpenFile(const std::filesystem::path& file) { form_.OpenFile(file); }

  std::optional<std::filesystem::path> ShowOpenFileDialog(
      std::span<const ui::FileFilter> filters) override;
  void SetText1(const std::filesystem::path& text) override;
  bool Check1Value() const override;
  void SetCheck1Value(bool checked) override;
  bool RememberedRestoreParagraphs() override;
  void RememberRestoreParagraphs(bool restore) override;
  void ShowMessage(std::string_view text) override;
  void ShowFailure(std::string_view text) override;
  void EndProgram(int status) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Sizes the window and places the controls for `dpi`, with the message font of that DPI.
  void ApplyDpi(UINT dpi, const RECT* suggestedWindowRect);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND text1_ = nullptr;
  HWND command1_ = nullptr;
  HWND command2_ = nullptr;
  HWND check1_ = nullptr;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  int exitStatus_ = 0;
  ui::Form1 form_{*this};
};

}  // namespace parafold::win32
