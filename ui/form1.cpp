#include "ui/form1.h"

#include <exception>
#include <string>

#include "conversion/conversion_error.h"
#include "conversion/convert_file.h"

namespace parafold::ui {

namespace {
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
}  // namespace

void Form1::Command1Click() {
  std::optional<std::filesystem::path> chosen = toolkit_.ShowOpenFileDialog(kOpenFileFilters);
  if (!chosen) return;
  fileName_ = std::move(*chosen);
  toolkit_.SetText1(fileName_);
}

void Form1::Command2Click() {
  std::string report;
  try {
    const std::filesystem::path output = ConvertFile(fileName_);
    toolkit_.ShowMessage(DisplayPath(output) + std::string(kCompletionSuffix));
    toolkit_.EndProgram(kSucceeded);
    return;
  } catch (const NoFileChosenError&) {
    report = kNoFileChosenText;
  } catch (const std::exception& failure) {
    report = failure.what();
  }
  toolkit_.ShowFailure(report);
  toolkit_.EndProgram(kFailed);
}

}  // namespace parafold::ui
