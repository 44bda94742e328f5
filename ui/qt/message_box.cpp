#include "ui/qt/message_box.h"

#include <QIcon>
#include <QPushButton>

#include "ui/form1_layout.h"
#include "ui/qt/qt_text.h"

namespace parafold::ui {

void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, ToQString(kApplicationTitle), text, QMessageBox::Ok, parent);
  // A path may look like markup ("<b>.txt"); it is shown as written.
  box.setTextFormat(Qt::PlainText);
  // Some styles decorate standard buttons.
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.exec();
}

}  // namespace parafold::ui
