#include "ui/win32/form1_window.h"

#include <commdlg.h>
#include <shellapi.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/base/utf16.h"
#include "ui/form1_layout.h"

namespace parafold::win32 {

namespace {

constexpr wchar_t kClassName[] = L"Parafold.Form1";
// A fixed-size window: a caption with the system menu and minimize box, no sizing border.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
// Not IDOK (1) or IDCANCEL (2): the dialog keys send those for Enter and Esc, and neither
// button may answer them.
constexpr int kText1Id = 101;
constexpr int kCommand1Id = 102;
constexpr int kCommand2Id = 103;
constexpr int kCheck1Id = 104;
// Where the user's choices are kept.
constexpr wchar_t kSettingsKey[] = L"Software\\Parafold";
constexpr wchar_t kRestoreParagraphsValue[] = L"RestoreParagraphs";
// The application icon in parafold.rc.
constexpr int kIconId = 1;
// Room for the longest path Windows takes.
constexpr std::size_t kPathBufferLength = 32768;

void Place(HWND control, const ui::Rect& twips, UINT dpi, HFONT font) {
  const ui::Rect pixels = ui::ToPixels(twips, static_cast<int>(dpi));
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::MoveWindow(control, pixels.left, pixels.top, pixels.width, pixels.height, TRUE);
}

// The files of a drop from Explorer; the drop is released.
std::vector<std::filesystem::path> DroppedFiles(HDROP drop) {
  std::vector<std::filesystem::path> files;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(::DragQueryFileW(drop, i, nullptr, 0), L'\0');
    ::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
    files.emplace_back(name);
  }
  ::DragFinish(drop);
  return files;
}

}  // namespace

Form1Window::Form1Window(HINSTANCE instance) : instance_(instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Form1Window::WindowProcedure;
  windowClass.hInstance = instance_;
  windowClass.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(kIconId));
  // The caption's small icon from its own drawing in the .ico, not the large one shrunk.
  windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(kIconId),
                                                        IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                        ::GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  // A second window of the same process finds the class there already.
  if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Cannot register the main window's class.");
  }
  const std::wstring caption = Utf16FromUtf8(ui::kForm1Caption);
  // The size follows in WM_CREATE, once the window's DPI is known.
  ::CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) throw std::runtime_error("Cannot create the main window.");
}

Form1Window::~Form1Window() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

int Form1Window::Run(int showCommand) {
  ::ShowWindow(window_, showCommand);
  ::UpdateWindow(window_);
  ::SetFocus(text1_);
  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;
    // Gives the window the dialog keys: Tab and Shift+Tab between the controls, Space on a button.
    if (window_ != nullptr && ::IsDialogMessageW(window_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

std::optional<std::filesystem::path> Form1Window::ShowOpenFileDialog(
    std::span<const ui::FileFilter> filters) {
  // Descriptions and patterns alternate, each ended by a NUL; one more NUL ends the list.
  std::wstring filter;
  for (const ui::FileFilter& entry : filters) {
    filter += Utf16FromUtf8(entry.description);
    filter += L'\0';
    filter += Utf16FromUtf8(entry.pattern);
    filter += L'\0';
  }
  filter += L'\0';
  std::vector<wchar_t> file(kPathBufferLength, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;  // cancelled
  return std::filesystem::path(file.data());
}

void Form1Window::SetText1(const std::filesystem::path& text) {
  ::SetWindowTextW(text1_, text.c_str());
}

bool Form1Window::Check1Value() const {
  return ::SendMessageW(check1_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form1Window::SetCheck1Value(bool checked) {
  ::SendMessageW(check1_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A value of another type, or none, leaves the box as on a first start.
bool Form1Window::RememberedRestoreParagraphs() {
  DWORD value = 0;
  DWORD size = sizeof value;
  return ::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kRestoreParagraphsValue, RRF_RT_REG_DWORD,
                        nullptr, &value, &size) == ERROR_SUCCESS &&
         value != 0;
}

void Form1Window::RememberRestoreParagraphs(bool restore) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD value = restore ? 1 : 0;
  ::RegSetValueExW(key, kRestoreParagraphsValue, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(key);
}

void Form1Window::ShowMessage(std::string_view text) {
  ::MessageBoxW(window_, Utf16FromUtf8(text).c_str(), Utf16FromUtf8(ui::kApplicationTitle).c_str(),
                MB_OK);
}

void Form1Window::ShowFailure(std::string_view text) {
  ::MessageBoxW(window_, Utf16FromUtf8(text).c_str(), Utf16FromUtf8(ui::kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
}

void Form1Window::EndProgram(int status) {
  exitStatus_ = status;
  if (window_ != nullptr) ::DestroyWindow(window_);  // WM_DESTROY ends the message loop
}

LRESULT CALLBACK Form1Window::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Form1Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = self->text1_ = self->command1_ = self->command2_ = self->check1_ = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT Form1Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      ::DragAcceptFiles(window_, TRUE);
      return 0;
    case WM_DROPFILES:
      form_.Drop(DroppedFiles(reinterpret_cast<HDROP>(wParam)));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      // No exception may cross into the system's code that called this procedure: one that
      // leaves a handler is reported here, and ends the program like any failure.
      try {
        if (LOWORD(wParam) == kCommand1Id) form_.Command1Click();
        if (LOWORD(wParam) == kCommand2Id) form_.Command2Click();
        if (LOWORD(wParam) == kCheck1Id) form_.Check1Click();
      } catch (const std::exception& failure) {
        ShowFailure(failure.what());
        EndProgram(1);
      }
      return 0;
    case WM_ACTIVATE:
      // Like a dialog, the window gives the focus back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus)) lastFocus_ = focus;
      }
      break;  // the default gives the window the focus on activation, and WM_SETFOCUS passes it on
    case WM_SETFOCUS:
      ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : text1_);
      return 0;
    case WM_DPICHANGED:
      ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(exitStatus_);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Form1Window::CreateControls() {
  const auto create = [this](DWORD exStyle, const wchar_t* kind, std::string_view text, DWORD style,
                             int id) {
    return ::CreateWindowExW(exStyle, kind, Utf16FromUtf8(text).c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // Created in the tab order; Check1 comes last, so that Tab goes through the other controls as
  // it always did.
  text1_ = create(WS_EX_CLIENTEDGE, L"EDIT", ui::kText1InitialText, ES_AUTOHSCROLL, kText1Id);
  command1_ = create(0, L"BUTTON", ui::kCommand1Text, BS_PUSHBUTTON, kCommand1Id);
  command2_ = create(0, L"BUTTON", ui::kCommand2Text, BS_PUSHBUTTON, kCommand2Id);
  check1_ = create(0, L"BUTTON", ui::kCheck1Text, BS_AUTOCHECKBOX, kCheck1Id);
  ApplyDpi(::GetDpiForWindow(window_), nullptr);
  form_.Load();
}

void Form1Window::ApplyDpi(UINT dpi, const RECT* suggestedWindowRect) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  const HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  Place(text1_, ui::kText1Rect, dpi, font);
  Place(command1_, ui::kCommand1Rect, dpi, font);
  Place(command2_, ui::kCommand2Rect, dpi, font);
  Place(check1_, ui::kCheck1Rect, dpi, font);
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;

  // The client area is what has the given size; the frame around it is the system's.
  const ui::Rect client = ui::ToPixels(ui::kForm1Client, static_cast<int>(dpi));
  RECT frame{0, 0, client.width, client.height};
  ::AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int left = 0, top = 0;
  if (suggestedWindowRect != nullptr) {
    left = suggestedWindowRect->left;
    top = suggestedWindowRect->top;
  } else {
    flags |= SWP_NOMOVE;
  }
  ::SetWindowPos(window_, nullptr, left, top, frame.right - frame.left, frame.bottom - frame.top,
                 flags);
}

}  // namespace parafold::win32
