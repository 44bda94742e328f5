#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <span>

#include "ui/form1_layout.h"

class QWidget;

namespace parafold::ui {

// Qt name filters whose visible text is each entry's description exactly, while the
// names shown follow the entry's pattern ("*.*" showing every file, dotless names too).
// Meant for a dialog with QFileDialog::HideNameFilterDetails.
QStringList QtNameFilters(std::span<const FileFilter> filters);

// Qt's own modal open-file dialog over `parent`, the first filter selected. Returns the
// chosen file, or nothing when the dialog was cancelled.
std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* parent,
                                                        std::span<const FileFilter> filters);

}  // namespace parafold::ui
