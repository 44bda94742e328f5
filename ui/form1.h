#pragma once

#include <filesystem>

#include "ui/toolkit.h"

namespace parafold::ui {

// The main window's behaviour, apart from any toolkit: the user browses for a file, then
// converts it once; the program ends after the result or the failure has been shown.
class Form1 {
 public:
  explicit Form1(Toolkit& toolkit) : toolkit_(toolkit) {}

  // "Browse": asks for a file and remembers it; cancelling keeps the last choice.
  void Command1Click();
  // "Remove extra new lines": converts the file last chosen with Browse (never what was typed
  // into Text1), shows where the result went or why it failed, and ends the program.
  void Command2Click();

  const std::filesystem::path& FileName() const noexcept { return fileName_; }

 private:
  Toolkit& toolkit_;
  std::filesystem::path fileName_;
};

}  // namespace parafold::ui
