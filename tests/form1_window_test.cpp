// The Qt window on the offscreen platform: what it shows, how the keyboard moves through it,
// its dialogs and boxes, and the status the program ends with.
#include "ui/qt/form1_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "conversion/convert_file.h"
#include "conversion/output_path.h"
#include "ui/qt/qt_text.h"

namespace parafold::ui {
namespace {

// What a conversion of `source` with `options` writes, to compare the window's result with.
std::filesystem::path Converted(const std::filesystem::path& source,
                                const parafold::JoinOptions& options) {
  const std::filesystem::path output = parafold::OutputPathFor(source);
  parafold::ConvertFile(source, output, options);
  return output;
}

QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Where the window keeps the user's choices: main points XDG_CONFIG_HOME at a folder of the
// test's own.
QString SettingsFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Parafold"; }
QString SettingsFile() { return SettingsFolder() + "/Parafold.conf"; }

// The names the dialog lists in the folder it shows, sorted.
QStringList ListedNames(const QFileDialog& dialog) {
  const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (view == nullptr) return {QStringLiteral("<no list>")};
  QStringList names;
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    names.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
  }
  names.sort();
  return names;
}

constexpr int kAbandoned = -100;

void PressOpen(QFileDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(buttons != nullptr && buttons->button(QDialogButtonBox::Open) != nullptr);
  buttons->button(QDialogButtonBox::Open)->click();
}

// What a message box showed.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  Qt::TextFormat textFormat = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool buttonHasIcon = false;
};

}  // namespace

class Form1WindowTest : public QObject {
  Q_OBJECT

 private:
  // Hands the next modal dialog of type Dialog to `answer` once it is on screen, and cancels
  // it if `answer` left it open, so that a failed check never leaves a test waiting.
  template <typename Dialog>
  void AnswerNextDialog(std::function<void(Dialog&)> answer) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, poll, [poll, answer] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      answer(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    poll->start(10);
  }

  // Puts `path` into the dialog's name box and presses Open. (Typed keys would open the
  // name box's completion list, which then takes the Enter; the end-to-end test types.)
  void ChooseInNextDialog(const QString& path) {
    AnswerNextDialog<QFileDialog>([path](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name != nullptr);
      name->setText(path);
      PressOpen(dialog);
      QVERIFY(!dialog.isVisible());
    });
  }

  void CancelNextDialog() {
    AnswerNextDialog<QFileDialog>(
        [](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  }

  // Records the next message box, then dismisses it with Enter as a user would.
  std::shared_ptr<BoxSeen> ReadNextBox() {
    auto seen = std::make_shared<BoxSeen>();
    AnswerNextDialog<QMessageBox>([seen](QMessageBox& box) {
      seen->shown = true;
      seen->title = box.windowTitle();
      seen->text = box.text();
      seen->textFormat = box.textFormat();
      seen->icon = box.icon();
      for (QAbstractButton* button : box.buttons()) {
        seen->buttons.append(button->text());
        seen->buttonHasIcon = seen->buttonHasIcon || !button->icon().isNull();
      }
      QTest::keyClick(&box, Qt::Key_Enter);
    });
    return seen;
  }

  // Runs the program as main does, given `file` if any; `act` drives its window once the event
  // loop runs. A check that failed in `act` ends the program, which would otherwise wait for a
  // user.
  static int RunProgram(std::function<void(Form1Window&)> act,
                        const std::optional<std::filesystem::path>& file = std::nullopt) {
    QTimer::singleShot(0, [act] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Form1Window*>(widget); window && window->isVisible()) {
          act(*window);
          if (QTest::currentTestFailed()) QCoreApplication::exit(kAbandoned);
          return;
        }
      }
      QCoreApplication::exit(kAbandoned);
      QFAIL("Form1 is not on screen");
    });
    return RunForm1(file);
  }

  static QPushButton* Button(QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QLatin1String(name));
  }
  static QLineEdit* Text1(QWidget& window) {
    return window.findChild<QLineEdit*>(QStringLiteral("Text1"));
  }
  static QCheckBox* Check1(QWidget& window) {
    return window.findChild<QCheckBox*>(QStringLiteral("Check1"));
  }

  // A window as the program starts it, reading the choice kept from an earlier run.
  void StartAgain() {
    window_ = std::make_unique<Form1Window>();
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Form1Window> window_;
  QString startFolder_;

  QString Path(const QString& name) const { return dir_->filePath(name); }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    startFolder_ = QDir::currentPath();
    // Every test starts as the user's first run: nothing kept.
    QFile::remove(SettingsFolder());
    QVERIFY(QDir(SettingsFolder()).removeRecursively());
    StartAgain();
  }

  void cleanup() {
    window_.reset();
    qDeleteAll(findChildren<QTimer*>());
    QDir::setCurrent(startFolder_);
    dir_.reset();
  }

  void layoutMatchesTheTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Text1") << "Text1"
                           << "Enter or browse the text file name to remove extra new lines."
                           << QRect(8, 8, 569, 49);
    QTest::newRow("Command1") << "Command1"
                              << "Browse" << QRect(592, 24, 57, 17);
    QTest::newRow("Command2") << "Command2"
                              << "Remove extra new lines" << QRect(424, 80, 145, 25);
    QTest::newRow("Check1") << "Check1"
                            << "Restore paragraphs" << QRect(8, 80, 200, 25);
  }

  void layoutMatchesTheTable() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QCOMPARE(window_->windowTitle(),
             QStringLiteral("Remove extra new lines from a text file converted from PDF"));
    QCOMPARE(window_->size(), QSize(662, 118));
    QCOMPARE(window_->minimumSize(), QSize(662, 118));
    QCOMPARE(window_->maximumSize(), QSize(662, 118));

    QWidget* control = window_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QVERIFY(control->isVisible());
    QCOMPARE(control->geometry(), geometry);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), text);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
      QCOMPARE(box->text(), text);
      QVERIFY(!box->isChecked());  // the first start
      // Its text has room to show whole, and it leaves the free space free.
      QVERIFY(box->sizeHint().width() <= geometry.width());
      QVERIFY(box->sizeHint().height() <= geometry.height());
    } else {
      QCOMPARE(qobject_cast<QPushButton*>(control)->text(), text);
    }
  }

  // Check1 comes after the controls of the table, so Tab reaches them as before.
  void text1HasTheFocusAndTabGoesInTableOrder() {
    QCOMPARE(QApplication::focusWidget(), Text1(*window_));
    const QList<QWidget*> order = {Button(*window_, "Command1"), Button(*window_, "Command2"),
                                   Check1(*window_), Text1(*window_)};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Check1(*window_));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Button(*window_, "Command2"));
  }

  // Neither button is a default or cancel button: Enter and Esc press nothing, wherever the
  // focus is.
  void enterAndEscapePressNoButton() {
    QSignalSpy browse(Button(*window_, "Command1"), &QPushButton::clicked);
    QSignalSpy remove(Button(*window_, "Command2"), &QPushButton::clicked);
    for (QWidget* focus : {static_cast<QWidget*>(Text1(*window_)),
                           static_cast<QWidget*>(Button(*window_, "Command1")),
                           static_cast<QWidget*>(Button(*window_, "Command2")),
                           static_cast<QWidget*>(Check1(*window_))}) {
      focus->setFocus();
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(focus, key);
      }
    }
    QCOMPARE(browse.count(), 0);
    QCOMPARE(remove.count(), 0);
    QVERIFY(!Check1(*window_)->isChecked());
    QVERIFY(window_->isVisible());
    QVERIFY(!Button(*window_, "Command1")->isDefault());
    QVERIFY(!Button(*window_, "Command2")->isDefault());
  }

  // The entries read exactly as written, the first is selected, and "all files" shows names
  // without a dot too.
  void browseOffersBothEntriesAndAllFilesShowsDotlessNames() {
    for (const char* name : {"paper.txt", "LOUD.TXT", "README", "notes.md"}) {
      QVERIFY(WriteAll(Path(QLatin1String(name)), "x"));
    }
    QStringList entries;
    QStringList textFiles;
    QStringList allFiles;
    AnswerNextDialog<QFileDialog>([&](QFileDialog& dialog) {
      auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(types != nullptr);
      for (int i = 0; i < types->count(); ++i) entries.append(types->itemText(i));
      QCOMPARE(types->currentIndex(), 0);

      dialog.setDirectory(dir_->path());
      QTRY_COMPARE(ListedNames(dialog).size(), 2);
      textFiles = ListedNames(dialog);

      types->setFocus();
      QTest::keyClick(types, Qt::Key_Down);
      QCOMPARE(types->currentIndex(), 1);
      QTRY_COMPARE(ListedNames(dialog).size(), 4);
      allFiles = ListedNames(dialog);

      dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("README");
      PressOpen(dialog);
    });
    QTest::mouseClick(Button(*window_, "Command1"), Qt::LeftButton);

    QCOMPARE(entries, QStringList({QStringLiteral("テキストファイル (*.txt)"),
                                   QStringLiteral("すべてのファイル(*.*)")}));
    QCOMPARE(textFiles, QStringList({"LOUD.TXT", "paper.txt"}));
    QCOMPARE(allFiles, QStringList({"LOUD.TXT", "README", "notes.md", "paper.txt"}));
    QCOMPARE(Text1(*window_)->text(), Path("README"));
    QCOMPARE(window_->Form().FileName(), std::filesystem::path(Path("README").toStdString()));
  }

  // The full run as a user makes it: Browse, Browse again and cancel, type another path into
  // Text1, Remove. The browsed file is converted, the box says where the result went, and the
  // program ends with 0. The name looks like markup, and is shown as written.
  void removeConvertsTheBrowsedFileAndEndsWithZero() {
    const QString source = Path("<b>draft<i> & notes.txt");
    QVERIFY(WriteAll(source, "First\nline\rcontinues\r\nNext\r\n"));
    QVERIFY(WriteAll(Path("typed.txt"), "Typed\r\nline\r\n"));
    ChooseInNextDialog(source);
    window_.reset();  // the program makes its own window
    std::shared_ptr<BoxSeen> box;

    const int status = RunProgram([&](Form1Window& window) {
      Button(window, "Command1")->click();
      CancelNextDialog();
      Button(window, "Command1")->click();
      QCOMPARE(Text1(window)->text(), source);
      Text1(window)->setText(Path("typed.txt"));
      box = ReadNextBox();
      QTest::mouseClick(Button(window, "Command2"), Qt::LeftButton);
    });

    QCOMPARE(status, 0);
    QVERIFY(box && box->shown);
    QCOMPARE(box->title, QStringLiteral("Parafold"));
    QCOMPARE(box->text, Path("<b>draft<i> & notes_lines_removed.txt") +
                            " was successfully saved after removing all the extra new lines.");
    QCOMPARE(box->textFormat, Qt::PlainText);
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QCOMPARE(box->buttons, QStringList({"OK"}));
    QVERIFY(!box->buttonHasIcon);
    QCOMPARE(ReadAll(Path("<b>draft<i> & notes_lines_removed.txt")),
             QStringLiteral("\r\nFirstlinecontinues\r\nNext\r\n"));
    QVERIFY(!QFile::exists(Path("typed_lines_removed.txt")));
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }

  // Checked with a click, kept at once in the user's settings; the next start shows it
  // checked, and Remove then joins as the command line's -p does. Space unchecks it, and that
  // is kept too.
  void checkedBoxIsKeptAndRemoveRestoresParagraphs() {
    QTest::mouseClick(Check1(*window_), Qt::LeftButton);
    QVERIFY(Check1(*window_)->isChecked());
    QVERIFY(ReadAll(SettingsFile()).contains("RestoreParagraphs=true"));
    QVERIFY(window_->Form().ConversionOptions().paragraphs);

    window_.reset();
    const QString text = "Title\r\nthe first line\r\nwas cut\r\n\r\nNext";
    const QString source = Path("paper.txt");
    QVERIFY(WriteAll(source, text.toLatin1()));
    QVERIFY(WriteAll(Path("same.txt"), text.toLatin1()));
    const JoinOptions paragraphs{.spaceAtJoins = true, .paragraphs = true};
    const QString expected = ToQString(Converted(ToPath(Path("same.txt")), paragraphs));
    ChooseInNextDialog(source);
    bool startedChecked = false;
    const int status = RunProgram([&](Form1Window& window) {
      startedChecked = Check1(window)->isChecked();
      Button(window, "Command1")->click();
      ReadNextBox();
      Button(window, "Command2")->click();
    });
    QCOMPARE(status, 0);
    QVERIFY(startedChecked);
    const QString output = ReadAll(Path("paper_lines_removed.txt"));
    QCOMPARE(output, ReadAll(expected));
    QVERIFY2(output.contains("Title the first line was cut"), qPrintable(output));

    StartAgain();
    QVERIFY(Check1(*window_)->isChecked());
    Check1(*window_)->setFocus();
    QTest::keyClick(Check1(*window_), Qt::Key_Space);
    QVERIFY(!Check1(*window_)->isChecked());
    QVERIFY(ReadAll(SettingsFile()).contains("RestoreParagraphs=false"));
    StartAgain();
    QVERIFY(!Check1(*window_)->isChecked());
  }

  // What the settings hold is the user's to edit: only what the window writes checks the box.
  void unreadableKeptChoiceStartsUnchecked() {
    window_.reset();
    QVERIFY(QDir().mkpath(SettingsFolder()));
    QVERIFY(WriteAll(SettingsFile(), "[General]\nRestoreParagraphs=yes\n"));
    StartAgain();
    QVERIFY(!Check1(*window_)->isChecked());
    window_.reset();
    QVERIFY(WriteAll(SettingsFile(), "\xff\xfe[[[\n=\n"));
    StartAgain();
    QVERIFY(!Check1(*window_)->isChecked());
  }

  // The settings folder's name taken by a file: the choice cannot be kept, yet the box works
  // and Remove converts with it.
  void choiceThatCannotBeKeptStillConverts() {
    window_.reset();
    QVERIFY(WriteAll(SettingsFolder(), "in the way"));
    const QString source = Path("paper.txt");
    QVERIFY(WriteAll(source, "A\r\nb"));
    QVERIFY(WriteAll(Path("same.txt"), "A\r\nb"));
    const QString expected =
        ToQString(Converted(ToPath(Path("same.txt")), {.spaceAtJoins = true, .paragraphs = true}));
    ChooseInNextDialog(source);
    std::shared_ptr<BoxSeen> box;
    const int status = RunProgram([&](Form1Window& window) {
      QTest::mouseClick(Check1(window), Qt::LeftButton);
      QVERIFY(Check1(window)->isChecked());
      Button(window, "Command1")->click();
      box = ReadNextBox();
      Button(window, "Command2")->click();
    });
    QCOMPARE(status, 0);
    QVERIFY(box && box->shown);
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QCOMPARE(ReadAll(Path("paper_lines_removed.txt")), ReadAll(expected));
    QVERIFY(ReadAll(expected).contains("A b"));
    QCOMPARE(ReadAll(SettingsFolder()), QStringLiteral("in the way"));
    QVERIFY(QFile::remove(SettingsFolder()));
  }

  // The settings are the user's file: what else it holds stays, and the choice is written under
  // [General], where QSettings kept it.
  void keptChoiceKeepsTheFilesOtherLines() {
    window_.reset();
    QVERIFY(QDir().mkpath(SettingsFolder()));
    QVERIFY(WriteAll(SettingsFile(), "[Other]\nRestoreParagraphs=mine\n\n[General]\nSize=3\n"));
    StartAgain();
    QVERIFY(!Check1(*window_)->isChecked());
    QTest::mouseClick(Check1(*window_), Qt::LeftButton);
    QCOMPARE(ReadAll(SettingsFile()),
             QStringLiteral("[Other]\nRestoreParagraphs=mine\n\n[General]\nSize=3\n"
                            "RestoreParagraphs=true\n"));
    QTest::mouseClick(Check1(*window_), Qt::LeftButton);
    QCOMPARE(ReadAll(SettingsFile()),
             QStringLiteral("[Other]\nRestoreParagraphs=mine\n\n[General]\nSize=3\n"
                            "RestoreParagraphs=false\n"));
  }

  // A FIFO, or a link, in the settings file's place is left alone, never read or written: a
  // FIFO would keep the window from ever appearing, and a link would be written through,
  // rewriting the user's own file. The box still works for the run.
  void settingsPathThatIsNoRegularFileIsLeftAlone_data() {
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("link to the user's notes") << false;
  }

  void settingsPathThatIsNoRegularFileIsLeftAlone() {
    QFETCH(bool, fifo);
    window_.reset();
    QVERIFY(QDir().mkpath(SettingsFolder()));
    const QByteArray path = QFile::encodeName(SettingsFile());
    const QByteArray notes = "Notes of my own\nand more\n";
    if (fifo) {
      QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else {
      QVERIFY(WriteAll(Path("notes.txt"), notes));
      QVERIFY(QFile::link(Path("notes.txt"), SettingsFile()));
    }
    // A watchdog: a window that waits on the FIFO is given a writer after 10 s, so that the
    // test fails instead of hanging.
    std::atomic<bool> started{false}, rescued{false};
    std::thread watchdog([&] {
      for (int waited = 0; !started && waited < 10000; waited += 10) ::usleep(10000);
      while (!started) {
        rescued = true;
        const int end = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end >= 0) ::close(end);
        ::usleep(10000);
      }
    });
    StartAgain();
    QTest::mouseClick(Check1(*window_), Qt::LeftButton);
    started = true;
    watchdog.join();
    QVERIFY2(!rescued, "the window waited on the FIFO");
    QVERIFY(Check1(*window_)->isChecked());
    QVERIFY(window_->Form().ConversionOptions().paragraphs);

    struct stat entry {};
    QCOMPARE(::lstat(path.constData(), &entry), 0);
    QVERIFY(fifo ? S_ISFIFO(entry.st_mode) : S_ISLNK(entry.st_mode));
    if (!fifo) QCOMPARE(ReadAll(Path("notes.txt")), QString::fromLatin1(notes));
    QCOMPARE(QDir(SettingsFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"Parafold.conf"});
    StartAgain();
    QVERIFY(!Check1(*window_)->isChecked());
  }

  void failureIsReportedAndEndsNonZero_data() {
    QTest::addColumn<bool>("browseFirst");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("Remove before Browse")
        << false << "No file was chosen. Press Browse to choose a text file first.";
    QTest::newRow("file gone after Browse")
        << true << R"(Cannot open '%1' for reading: No such file or directory)";
  }

  void failureIsReportedAndEndsNonZero() {
    QFETCH(bool, browseFirst);
    QFETCH(QString, expectedText);
    const QString source = Path("gone.txt");
    QVERIFY(WriteAll(source, "A\r\nb\r\n"));
    QDir::setCurrent(dir_->path());  // where a relative output would land
    window_.reset();
    std::shared_ptr<BoxSeen> box;

    const int status = RunProgram([&](Form1Window& window) {
      if (browseFirst) {
        ChooseInNextDialog(source);
        Button(window, "Command1")->click();
      }
      QVERIFY(QFile::remove(source));
      box = ReadNextBox();
      Button(window, "Command2")->click();
    });

    QVERIFY(status != 0);
    QVERIFY(box && box->shown);
    QCOMPARE(box->title, QStringLiteral("Parafold"));
    QCOMPARE(box->text, expectedText.arg(source));
    QCOMPARE(box->icon, QMessageBox::Critical);
    QCOMPARE(box->buttons, QStringList({"OK"}));
    QVERIFY(!box->buttonHasIcon);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A drag as a file manager starts it: the files as local URLs, with their text beside them.
  static bool Drop(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    data.setText(paths.join(QLatin1Char('\n')));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  void oneDroppedFileIsTakenAsIfBrowsed_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("on the window") << "Form1";
    QTest::newRow("on Text1") << "Text1";
    QTest::newRow("on a button") << "Command2";
  }

  void oneDroppedFileIsTakenAsIfBrowsed() {
    QFETCH(QString, target);
    QWidget* widget =
        target == QLatin1String("Form1") ? window_.get() : window_->findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    const QString initial = Text1(*window_)->text();
    QVERIFY(!Drop(widget, {Path("a.txt"), Path("b.txt")}));
    QCOMPARE(Text1(*window_)->text(), initial);
    QVERIFY(window_->Form().FileName().empty());

    const QString file = Path(QStringLiteral("論文 1.txt"));
    QVERIFY(WriteAll(file, "A\r\nb"));
    QVERIFY(Drop(widget, {file}));
    QCOMPARE(Text1(*window_)->text(), QDir::toNativeSeparators(file));
    QCOMPARE(window_->Form().FileName(), ToPath(file));
    QVERIFY(window_->isVisible());
    // Nothing is converted until Remove is pressed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files),
             QStringList({QStringLiteral("論文 1.txt")}));
  }

  void textDraggedIntoText1StaysText() {
    QMimeData data;
    data.setText(QStringLiteral("typed"));
    auto* text1 = Text1(*window_);
    text1->clear();
    const QPoint at = text1->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text1, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text1, &drop);
    QCOMPARE(text1->text(), QStringLiteral("typed"));
    QVERIFY(window_->Form().FileName().empty());
  }

  void fileGivenToTheProgramIsShownAndConvertedOnlyByRemove() {
    window_.reset();
    const QString file = Path(QStringLiteral("given.txt"));
    QVERIFY(WriteAll(file, "A\r\nb"));
    std::shared_ptr<BoxSeen> box;
    const int status = RunProgram(
        [&](Form1Window& window) {
          QCOMPARE(Text1(window)->text(), QDir::toNativeSeparators(file));
          QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({"given.txt"}));
          box = ReadNextBox();
          Button(window, "Command2")->click();
        },
        ToPath(file));
    QCOMPARE(status, 0);
    QVERIFY(box && box->shown);
    QCOMPARE(box->text, Path("given_lines_removed.txt") +
                            " was successfully saved after removing all the extra new lines.");
    QCOMPARE(ReadAll(Path("given_lines_removed.txt")), QStringLiteral("\r\nAb\r\n"));
  }

  void closingTheWindowEndsWithZero() {
    window_.reset();
    QCOMPARE(RunProgram([](Form1Window& window) { window.close(); }), 0);
  }
};

}  // namespace parafold::ui

int main(int argc, char* argv[]) {
  // Qt and its file dialog keep settings and sockets; none of it may reach the home folder.
  QTemporaryDir config;
  QTemporaryDir runtime;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  QApplication app(argc, argv);
  parafold::ui::Form1WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "form1_window_test.moc"
