// parafold: the window.
#include <QApplication>
#include <QIcon>

#include "conversion/signal_cleanup.h"
#include "ui/form1_layout.h"
#include "ui/qt/form1_window.h"
#include "ui/qt/qt_text.h"

int main(int argc, char* argv[]) {
  parafold::RemoveTemporaryFileOnSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(parafold::ui::ToQString(parafold::ui::kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("parafold"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/parafold.svg")));
  return parafold::ui::RunForm1();
}
