#include "ui/qt/open_file_dialog.h"

#include <QFileDialog>

#include "ui/qt/qt_text.h"

namespace parafold::ui {

namespace {

// Qt's "*.*" asks for a dot in the name; the entry means every file.
QString QtPatterns(std::string_view patterns) {
  QStringList qtPatterns;
  for (const QString& pattern : ToQString(patterns).split(u';', Qt::SkipEmptyParts)) {
    qtPatterns.append(pattern == u"*.*" ? QStringLiteral("*") : pattern);
  }
  return qtPatterns.join(u' ');
}

}  // namespace

// With HideNameFilterDetails Qt shows a filter without its last "(...)", so the patterns go
// there and the description, parentheses and all, is what the user reads.
QStringList QtNameFilters(std::span<const FileFilter> filters) {
  QStringList qtFilters;
  for (const FileFilter& filter : filters) {
    qtFilters.append(ToQString(filter.description) + QLatin1String(" (") +
                     QtPatterns(filter.pattern) + QLatin1Char(')'));
  }
  return qtFilters;
}

std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* parent,
                                                        std::span<const FileFilter> filters) {
  // Qt's own dialog everywhere: a desktop's dialog would neither keep the entries' texts
  // nor show dotless names under "*.*".
  QFileDialog dialog(parent);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(QtNameFilters(filters));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return ToPath(chosen.front());
}

}  // namespace parafold::ui
