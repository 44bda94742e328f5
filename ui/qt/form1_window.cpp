#include "ui/qt/form1_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRect>
#include <QStandardPaths>
#include <QUrl>
#include <vector>

#include "ui/qt/message_box.h"
#include "ui/qt/open_file_dialog.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/settings_file.h"

namespace parafold::ui {

namespace {

// Qt lays widgets out in logical pixels of 1/96 inch.
constexpr int kLogicalDpi = 96;

QRect LogicalRect(Rect twips) {
  const Rect pixels = ToPixels(twips, kLogicalDpi);
  return {pixels.left, pixels.top, pixels.width, pixels.height};
}

QPushButton* MakeButton(std::string_view name, std::string_view text, Rect twips, QWidget* parent) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setObjectName(ToQString(name));
  button->setGeometry(LogicalRect(twips));
  // Enter never presses a button of this window.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// Where the user's choices are kept: Parafold/Parafold.conf in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config), where QSettings kept them, whatever names the program gave
// its application.
SettingsFile UserSettings() {
  return SettingsFile(
      ToPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) / "Parafold" /
      "Parafold.conf");
}
constexpr std::string_view kRestoreParagraphsKey = "RestoreParagraphs";

// The local files a drag carries; anything else (text, web addresses) gives none.
std::vector<std::filesystem::path> DroppedFiles(const QMimeData* data) {
  std::vector<std::filesystem::path> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files.push_back(ToPath(url.toLocalFile()));
  }
  return files;
}

}  // namespace

Form1Window::Form1Window(QWidget* parent)
    : QWidget(parent),
      text1_(new QLineEdit(ToQString(kText1InitialText), this)),
      command1_(MakeButton("Command1", kCommand1Text, kCommand1Rect, this)),
      command2_(MakeButton("Command2", kCommand2Text, kCommand2Rect, this)),
      check1_(new QCheckBox(ToQString(kCheck1Text), this)),
      form_(*this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ToQString(kForm1Caption));
  setFixedSize(LogicalRect(kForm1Client).size());

  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setGeometry(LogicalRect(kText1Rect));
  text1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setAcceptDrops(true);
  text1_->installEventFilter(this);

  check1_->setObjectName(QStringLiteral("Check1"));
  check1_->setGeometry(LogicalRect(kCheck1Rect));

  // Check1 comes last, so that Tab goes through the other controls as it always did.
  setTabOrder(text1_, command1_);
  setTabOrder(command1_, command2_);
  setTabOrder(command2_, check1_);
  text1_->setFocus();

  connect(command1_, &QPushButton::clicked, this, &Form1Window::Command1Clicked);
  connect(command2_, &QPushButton::clicked, this, &Form1Window::Command2Clicked);
  // Only the user's clicks (and Space) are choices to keep; Load's own setting is not one.
  connect(check1_, &QCheckBox::clicked, this, [this] { form_.Check1Click(); });
  form_.Load();
}

void Form1Window::dragEnterEvent(QDragEnterEvent* event) {
  if (Form1::AcceptsDrop(DroppedFiles(event->mimeData()))) event->acceptProposedAction();
}

void Form1Window::dropEvent(QDropEvent* event) {
  const std::vector<std::filesystem::path> files = DroppedFiles(event->mimeData());
  if (!Form1::AcceptsDrop(files)) return;
  event->acceptProposedAction();
  form_.Drop(files);
}

bool Form1Window::eventFilter(QObject* watched, QEvent* event) {
  if (watched != text1_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Files are the window's to take, or to refuse; anything else is Text1's own.
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::filesystem::path> files = DroppedFiles(drop->mimeData());
      if (files.empty()) return false;
      if (!Form1::AcceptsDrop(files)) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      if (event->type() == QEvent::Drop) form_.Drop(files);
      return true;
    }
    default:
      return false;
  }
}

void Form1Window::Command1Clicked() { form_.Command1Click(); }

void Form1Window::Command2Clicked() { form_.Command2Click(); }

std::optional<std::filesystem::path> Form1Window::ShowOpenFileDialog(
    std::span<const FileFilter> filters) {
  return ui::ShowOpenFileDialog(this, filters);
}

void Form1Window::SetText1(const std::filesystem::path& text) { text1_->setText(ToQString(text)); }

bool Form1Window::Check1Value() const { return check1_->isChecked(); }

void Form1Window::SetCheck1Value(bool checked) { check1_->setChecked(checked); }

// The choice is kept as "true" (as QSettings wrote it); anything else, a hand-edited "yes"
// included, leaves the box as on a first start.
bool Form1Window::RememberedRestoreParagraphs() {
  const std::optional<std::string> kept = UserSettings().Value(kRestoreParagraphsKey);
  return kept == "true" || kept == "1";
}

// Written at once, not when the program ends: the program may end by a signal.
void Form1Window::RememberRestoreParagraphs(bool restore) {
  UserSettings().SetValue(kRestoreParagraphsKey, restore ? "true" : "false");
}

void Form1Window::ShowMessage(std::string_view text) {
  ShowMessageBox(this, ToQString(text), QMessageBox::NoIcon);
}

void Form1Window::ShowFailure(std::string_view text) {
  ShowMessageBox(this, ToQString(text), QMessageBox::Critical);
}

// The window goes away at once and takes no more input; the event loop ends with `status`
// as soon as the handler returns.
void Form1Window::EndProgram(int status) {
  setEnabled(false);
  close();
  QCoreApplication::exit(status);
}

int RunForm1(const std::optional<std::filesystem::path>& file) {
  Form1Window window;
  if (file) window.OpenFile(*file);
  window.show();
  return QApplication::exec();
}

}  // namespace parafold::ui
