// parafold: the window. `parafold FILE` opens it with FILE chosen.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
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

  parafold::RemoveTemporaryFileOnSignals();
  parafold::IgnoreFileSizeLimitSignal();
  // Takes Qt's own options (-platform, -style...) out of argv.
  QApplication app(argc, argv);
  const WindowCommandLine commandLine =
      parafold::ui::ParseWindowCommandLine({argv + 1, argv + argc});
  if (commandLine.action == WindowCommandLine::Action::kUsageError) {
    std::fputs(parafold::ui::WindowUsageErrorText(kProgram, commandLine.error).c_str(), stderr);
    return 2;
  }
  QApplication::setApplicationName(parafold::ui::ToQString(parafold::ui::kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral(PARAFOLD_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/parafold.svg")));
  return parafold::ui::RunForm1(commandLine.file);
}
