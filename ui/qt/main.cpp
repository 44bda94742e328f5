// parafold: the window. `parafold FILE` opens it with FILE chosen.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/files/signal_cleanup.h"
#include "ui/form1.h"
#include "ui/form1_layout.h"
#include "ui/qt/form1_window.h"
#include "ui/qt/qt_text.h"

namespace {

using parafold::ui::WindowCommandLine;

constexpr const char* kProgram = "parafold";

int PrintInfo(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Qt's own options (-platform, -style...) start with one dash; Qt takes them out of argv.
bool MayHoldQtOption(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") return false;
    if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') return true;
  }
  return false;
}

bool HasValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Where Qt would look for a display that is not there: no platform chosen, and neither an X
// nor a Wayland display named.
bool NoDisplay(int argc, char* argv[]) {
  if (HasValue("QT_QPA_PLATFORM") || HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY")) {
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("-platform")) return false;
  }
  return true;
}

// While Qt starts, its messages wait: when it cannot open a display it ends the program with
// abort() after several lines, and the user gets one line and status 1 instead.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
QtMessageHandler qtHandler = nullptr;
std::vector<HeldMessage> startupMessages;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    startupMessages.push_back({type, QByteArray(context.category), text});
    return;
  }
  // The first warning says why (could not connect to display :1); the fatal one only that Qt
  // gave up.
  const QString reason = startupMessages.empty() ? text : startupMessages.front().text;
  std::fprintf(stderr, "%s: cannot open the window: %s\n", kProgram,
               reason.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
  std::_Exit(1);
}

void ReleaseStartupMessages() {
  qInstallMessageHandler(qtHandler);
  for (const HeldMessage& message : startupMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    if (qtHandler != nullptr) qtHandler(message.type, context, message.text);
  }
  startupMessages.clear();
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version need no display, so they are answered before Qt starts.
  const WindowCommandLine early = parafold::ui::ParseWindowCommandLine({argv + 1, argv + argc});
  if (early.action == WindowCommandLine::Action::kShowHelp) {
    return PrintInfo(parafold::ui::WindowHelpText(kProgram));
  }
  if (early.action == WindowCommandLine::Action::kShowVersion) {
    return PrintInfo(parafold::ui::WindowVersionText(kProgram));
  }

  // A wrong command line is told as such whether or not there is a display, unless Qt may
  // take some of it.
  if (early.action == WindowCommandLine::Action::kUsageError && !MayHoldQtOption(argc, argv)) {
    std::fputs(parafold::ui::WindowUsageErrorText(kProgram, early.error).c_str(), stderr);
    return 2;
  }
  if (NoDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "%s: no display to open the window on (DISPLAY is not set); "
                 "parafold-cli FILE converts without one\n",
                 kProgram);
    return 1;
  }

  parafold::RemoveTemporaryFileOnSignals();
  parafold::IgnoreFileSizeLimitSignal();
  qtHandler = qInstallMessageHandler(HoldStartupMessage);
  // Takes Qt's own options (-platform, -style...) out of argv.
  QApplication app(argc, argv);
  ReleaseStartupMessages();
  const WindowCommandLine commandLine =
      parafold::ui::ParseWindowCommandLine({argv + 1, argv + argc});
  if (commandLine.action == WindowCommandLine::Action::kUsageError) {
    std::fputs(parafold::ui::WindowUsageErrorText(kProgram, commandLine.error).c_str(), stderr);
    return 2;
  }
  QApplication::setApplicationName(parafold::ui::ToQString(parafold::ui::kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral(PARAFOLD_APP_ID));
  // PNG at each size, which Qt draws without its SVG plugins.
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/parafold-%1.png").arg(size), QSize(size, size));
  }
  QApplication::setWindowIcon(icon);
  return parafold::ui::RunForm1(commandLine.file);
}
