// window_probe.exe: reads Parafold's main window from another process, as a person's tools
// would see it, for the end-to-end run.
//   window_probe layout          the window and its controls, one line each
//   window_probe center N        screen position of the middle of control N (1-based)
//   window_probe message         the open message box: its text, icon and buttons
//   window_probe focus-text      the text of the control that has the focus, in any window
// Waits up to 20 s for the window; exit status 2 when it never appears.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "conversion/base/utf16.h"

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR ignored = 0;
  // WM_GETTEXT, unlike GetWindowText, reads a control of another process.
  ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                        &ignored);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

void PrintLayout(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  std::printf("caption %s\n", parafold::Utf8FromUtf16(TextOf(window)).c_str());
  std::printf("client %ldx%ld\n", client.right, client.bottom);
  std::printf("sizing-border %d maximize-box %d\n", (style & WS_THICKFRAME) != 0,
              (style & WS_MAXIMIZEBOX) != 0);

  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &thread);
  int index = 0;
  for (HWND child : Children(window)) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    const LONG childStyle = ::GetWindowLongW(child, GWL_STYLE);
    const bool isButton = ::_wcsicmp(ClassOf(child).c_str(), L"Button") == 0;
    const LONG kind = childStyle & BS_TYPEMASK;
    const bool isCheckBox = isButton && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX);
    DWORD_PTR check = BST_UNCHECKED;
    if (isCheckBox) {
      ::SendMessageTimeoutW(child, BM_GETCHECK, 0, 0, SMTO_BLOCK, 5000, &check);
    }
    std::printf("%d %s%s at %ld,%ld size %ldx%ld%s%s%s%s text \"%s\"\n", ++index,
                parafold::Utf8FromUtf16(ClassOf(child)).c_str(), isCheckBox ? " check-box" : "",
                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                (childStyle & WS_TABSTOP) ? " tabstop" : "",
                isButton && kind == BS_DEFPUSHBUTTON ? " default" : "",
                check == BST_CHECKED ? " checked" : "", child == thread.hwndFocus ? " focused" : "",
                parafold::Utf8FromUtf16(TextOf(child)).c_str());
  }
}

void PrintMessageBox(HWND box) {
  bool icon = false;
  std::wstring text, buttons;
  for (HWND child : Children(box)) {
    const std::wstring kind = ClassOf(child);
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    if (::_wcsicmp(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
      icon = icon || ((style & WS_VISIBLE) && ::SendMessageW(child, STM_GETICON, 0, 0) != 0);
    } else if (::_wcsicmp(kind.c_str(), L"Static") == 0) {
      if (text.empty()) text = TextOf(child);
    } else if (::_wcsicmp(kind.c_str(), L"Button") == 0 && (style & WS_VISIBLE)) {
      buttons += (buttons.empty() ? L"" : L" ") + TextOf(child);
    }
  }
  std::printf("text %s\nicon %s\nbuttons %s\n", parafold::Utf8FromUtf16(text).c_str(),
              icon ? "yes" : "no", parafold::Utf8FromUtf16(buttons).c_str());
}

HWND WaitForWindow(const wchar_t* kind, const wchar_t* caption) {
  for (int tries = 0; tries < 200; ++tries) {
    if (HWND window = ::FindWindowW(kind, caption)) return window;
    ::Sleep(100);
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  // Real pixels at any scale, not the 96-DPI view the system gives programs that do not ask.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (argc == 2 && std::wcscmp(argv[1], L"message") == 0) {
    const HWND box = WaitForWindow(L"#32770", L"Parafold");
    if (box == nullptr) {
      std::fprintf(stderr, "window_probe: no message box\n");
      return 2;
    }
    PrintMessageBox(box);
    return 0;
  }
  if (argc == 2 && std::wcscmp(argv[1], L"focus-text") == 0) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr), &thread);
    if (thread.hwndFocus == nullptr) return 2;
    std::printf("%s\n", parafold::Utf8FromUtf16(TextOf(thread.hwndFocus)).c_str());
    return 0;
  }
  const HWND window = WaitForWindow(L"Parafold.Form1", nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "window_probe: no Parafold window\n");
    return 2;
  }
  if (argc == 2 && std::wcscmp(argv[1], L"layout") == 0) {
    PrintLayout(window);
    return 0;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"center") == 0) {
    const std::vector<HWND> children = Children(window);
    const std::size_t n = std::wcstoul(argv[2], nullptr, 10);
    if (n < 1 || n > children.size()) return 1;
    RECT rect{};
    ::GetWindowRect(children[n - 1], &rect);
    std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return 0;
  }
  std::fprintf(stderr, "usage: window_probe layout | center N | message | focus-text\n");
  return 1;
}
