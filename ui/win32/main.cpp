// Parafold.exe: the Windows program. It reads no command line.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <exception>

#include "conversion/utf16.h"
#include "ui/form1_layout.h"
#include "ui/win32/form1_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // Loads the version 6 common controls that the manifest asks for, so the controls get the
  // system's visual style.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  try {
    parafold::win32::Form1Window window(instance);
    return window.Run(showCommand);
  } catch (const std::exception& failure) {
    ::MessageBoxW(nullptr, parafold::Utf16FromUtf8(failure.what()).c_str(),
                  parafold::Utf16FromUtf8(parafold::ui::kApplicationTitle).c_str(),
                  MB_OK | MB_ICONERROR);
    return 1;
  }
}
