#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

namespace parafold::ui {

// Texts cross between the window logic (UTF-8, std::filesystem paths) and Qt (QString).
QString ToQString(std::string_view utf8);
QString ToQString(const std::filesystem::path& path);
std::filesystem::path ToPath(const QString& text);

}  // namespace parafold::ui
