#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "ui/form1.h"
#include "ui/toolkit.h"

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace parafold::ui {

// Form1 drawn with Qt Widgets: the controls stand where the layout table puts them (in Qt's
// 96-DPI logical pixels, which Qt scales for other screens) and carry the controls' names
// as object names. The "Restore paragraphs" choice is kept in the user's Parafold/Parafold.conf
// (under $XDG_CONFIG_HOME, or ~/.config), where it is a regular file of the user's own (see
// SettingsFile).
class Form1Window final : public QWidget, private Toolkit {
  Q_OBJECT

 public:
  explicit Form1Window(QWidget* parent = nullptr);

  const Form1& Form() const noexcept { return form_; }
  // Takes a file from outside as if it had been chosen with Browse.
  void OpenFile(const std::filesystem::path& file) { form_.OpenFile(file); }

 protected:
  // A file dropped anywhere on the window, Text1 included, is opened; Text1 still takes
  // dragged text as a text box does.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<std::filesystem::path> ShowOpenFileDialog(
      std::span<const FileFilter> filters) override;
  void SetText1(const std::filesystem::path& text) override;
  bool Check1Value() const override;
  void SetCheck1Value(bool checked) override;
  bool RememberedRestoreParagraphs() override;
  void RememberRestoreParagraphs(bool restore) override;
  void ShowMessage(std::string_view text) override;
  void ShowFailure(std::string_view text) override;
  void EndProgram(int status) override;

  void Command1Clicked();
  void Command2Clicked();

  QLineEdit* text1_;
  QPushButton* command1_;
  QPushButton* command2_;
  QCheckBox* check1_;
  Form1 form_;
};

// The program: shows Form1, with `file` opened if one is given, and runs the event loop of the
// QApplication that exists. Returns the program's exit status.
int RunForm1(const std::optional<std::filesystem::path>& file = std::nullopt);

}  // namespace parafold::ui
