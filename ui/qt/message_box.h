#pragma once

#include <QMessageBox>
#include <QString>

namespace parafold::ui {

// A modal box over `parent` under the application's title, with `text` as plain text, `icon`
// and one OK button that shows no icon of its own. Returns when the box is dismissed.
void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon);

}  // namespace parafold::ui
