// Parafold.exe: the Windows program. `Parafold.exe FILE` (as "Open with", Send To or a file
// dropped on the exe's icon start it) opens the window with FILE chosen.
#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/base/utf16.h"
#include "ui/form1.h"
#include "ui/form1_layout.h"
#include "ui/win32/form1_window.h"

namespace {

constexpr int kUsageError = 2;

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    result.push_back(parafold::Utf8FromUtf16(arguments[i]));
  }
  ::LocalFree(arguments);
  return result;
}

// The program has no console: what it has to say goes in a box.
void Say(std::string text, UINT icon) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  ::MessageBoxW(nullptr, parafold::Utf16FromUtf8(text).c_str(),
                parafold::Utf16FromUtf8(parafold::ui::kApplicationTitle).c_str(), MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  using parafold::ui::WindowCommandLine;
  const WindowCommandLine commandLine = parafold::ui::ParseWindowCommandLine(Arguments());
  switch (commandLine.action) {
    case WindowCommandLine::Action::kShowHelp:
      Say(parafold::ui::WindowHelpText("Parafold.exe"), MB_ICONINFORMATION);
      return 0;
    case WindowCommandLine::Action::kShowVersion:
      Say(parafold::ui::WindowVersionText("Parafold.exe"), MB_ICONINFORMATION);
      return 0;
    case WindowCommandLine::Action::kUsageError:
      Say(parafold::ui::WindowUsageErrorText("Parafold.exe", commandLine.error), MB_ICONERROR);
      return kUsageError;
    case WindowCommandLine::Action::kShowWindow:
      break;
  }
  // Loads the version 6 common controls that the manifest asks for, so the controls get the
  // system's visual style.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  try {
    parafold::win32::Form1Window window(instance);
    if (commandLine.file) window.OpenFile(*commandLine.file);
    return window.Run(showCommand);
  } catch (const std::exception& failure) {
    Say(failure.what(), MB_ICONERROR);
    return 1;
  }
}
