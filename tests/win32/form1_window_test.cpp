// The Win32 window created in the test's own process, for what the end-to-end run cannot reach:
// a change of DPI, the font object, the end of the message loop, what the registry holds.
#include "ui/win32/form1_window.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ui/form1_layout.h"

namespace parafold::ui {
void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}
}  // namespace parafold::ui

namespace parafold::win32 {
namespace {

struct Geometry {
  RECT rect;
  bool operator==(const ui::Rect& pixels) const {
    return rect.left == pixels.left && rect.top == pixels.top &&
           rect.right - rect.left == pixels.width && rect.bottom - rect.top == pixels.height;
  }
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.rect.left << "," << g.rect.top << " " << g.rect.right - g.rect.left << "x"
             << g.rect.bottom - g.rect.top;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  return font;
}

LOGFONTW MessageFontAt(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  return metrics.lfMessageFont;
}

class Form1WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND found, LPARAM into) {
          wchar_t name[64] = {};
          ::GetClassNameW(found, name, 64);
          if (std::wstring(name) == L"Parafold.Form1") *reinterpret_cast<HWND*>(into) = found;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&hwnd));
    ASSERT_NE(hwnd, nullptr);
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      controls.push_back(child);
    }
    ASSERT_EQ(controls.size(), 4u);
  }

  Geometry ClientGeometry() const {
    RECT rect{};
    ::GetClientRect(hwnd, &rect);
    return {rect};
  }
  Geometry GeometryOf(HWND control) const {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&rect), 2);
    return {rect};
  }
  void ExpectLayoutAt(UINT dpi) const {
    const int at = static_cast<int>(dpi);
    if (dpi == ::GetDpiForWindow(hwnd)) {
      EXPECT_EQ(ClientGeometry(), ui::ToPixels(ui::kForm1Client, at)) << dpi << " DPI";
    } else {
      // A DPI change sent by hand leaves the frame the system draws as it was, so only the
      // size asked for can be checked: the client area at `dpi` inside a frame for `dpi`.
      const ui::Rect client = ui::ToPixels(ui::kForm1Client, at);
      RECT expected{0, 0, client.width, client.height}, frame{};
      ::AdjustWindowRectExForDpi(&expected, ::GetWindowLongW(hwnd, GWL_STYLE), FALSE, 0, dpi);
      ::GetWindowRect(hwnd, &frame);
      EXPECT_EQ(frame.right - frame.left, expected.right - expected.left) << dpi << " DPI";
      EXPECT_EQ(frame.bottom - frame.top, expected.bottom - expected.top) << dpi << " DPI";
    }
    EXPECT_EQ(GeometryOf(controls[0]), ui::ToPixels(ui::kText1Rect, at)) << dpi << " DPI";
    EXPECT_EQ(GeometryOf(controls[1]), ui::ToPixels(ui::kCommand1Rect, at)) << dpi << " DPI";
    EXPECT_EQ(GeometryOf(controls[2]), ui::ToPixels(ui::kCommand2Rect, at)) << dpi << " DPI";
    EXPECT_EQ(GeometryOf(controls[3]), ui::ToPixels(ui::kCheck1Rect, at)) << dpi << " DPI";
    const LOGFONTW expected = MessageFontAt(dpi);
    for (HWND control : controls) {
      const LOGFONTW font = FontOf(control);
      EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(expected.lfFaceName));
      EXPECT_EQ(font.lfHeight, expected.lfHeight) << dpi << " DPI";
      EXPECT_EQ(font.lfWeight, expected.lfWeight) << "not the bold System font";
    }
  }

  Form1Window window{::GetModuleHandleW(nullptr)};
  HWND hwnd = nullptr;
  std::vector<HWND> controls;
};

TEST_F(Form1WindowTest, RescalesWhenTheDpiChanges) {
  const UINT start = ::GetDpiForWindow(hwnd);
  ExpectLayoutAt(start);
  // Moved to a monitor at 150 %: the system suggests a place, the window keeps its own size.
  RECT suggested{200, 150, 1300, 450};
  ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ExpectLayoutAt(144);
  RECT frame{};
  ::GetWindowRect(hwnd, &frame);
  EXPECT_EQ(frame.left, 200);
  EXPECT_EQ(frame.top, 150);
  EXPECT_GT(std::abs(FontOf(controls[1]).lfHeight), std::abs(MessageFontAt(96).lfHeight));
  // And back, with no drift.
  suggested = {0, 0, 700, 200};
  ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(start, start),
                 reinterpret_cast<LPARAM>(&suggested));
  ExpectLayoutAt(start);
}

TEST_F(Form1WindowTest, Text1ShowsPathsInAnyScript) {
  const std::filesystem::path path = L"C:\\論文\\Über paper.txt";
  window.SetText1(path);
  wchar_t text[64] = {};
  ::GetWindowTextW(controls[0], text, 64);
  EXPECT_EQ(std::wstring(text), path.native());
}

// A drop as Explorer hands it over: a DROPFILES header, then the names, each ended by a NUL,
// and one more NUL. The window owns it once it has the message.
HDROP MakeDrop(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) list += name + L'\0';
  list += L'\0';
  const SIZE_T size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::wstring TextOf(HWND control) {
  wchar_t text[256] = {};
  ::GetWindowTextW(control, text, 256);
  return text;
}

TEST_F(Form1WindowTest, TakesOneDroppedFileAsIfBrowsed) {
  EXPECT_NE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "takes no drops";
  const std::wstring initial = TextOf(controls[0]);
  ::SendMessageW(hwnd, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({L"C:\\a.txt", L"C:\\b.txt"})), 0);
  EXPECT_EQ(TextOf(controls[0]), initial) << "a drop of two files was taken";
  ::SendMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({L"C:\\論文 1.txt"})), 0);
  EXPECT_EQ(TextOf(controls[0]), L"C:\\論文 1.txt");
  EXPECT_TRUE(::IsWindow(hwnd)) << "the drop converted and ended the program";
}

constexpr wchar_t kSettingsKey[] = L"Software\\Parafold";

// What the registry holds for the choice: its type and value, or nothing.
std::wstring KeptChoice() {
  DWORD type = 0, value = 0, size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"RestoreParagraphs", RRF_RT_ANY, &type,
                     &value, &size) != ERROR_SUCCESS) {
    return L"none";
  }
  return type == REG_DWORD ? L"dword " + std::to_wstring(value) : L"another type";
}

bool Checked(HWND box) { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A click as the user makes it: the box toggles itself and tells its window.
void Click(HWND box) { ::SendMessageW(box, BM_CLICK, 0, 0); }

// HKEY_CURRENT_USER is a fresh key of the test's own while it runs: every run starts with
// nothing kept, and no user's choice is read or changed, even on a real Windows machine.
class Form1WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, scratchName_.c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &scratch_, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, scratch_), ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (scratch_ != nullptr) ::RegCloseKey(scratch_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratchName_.c_str());
  }

  // Whether the window's key lies in the test's own key, not in the user's.
  bool KeptInScratch() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(scratch_, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
  }

  // The check box of the one window there is, fourth in the tab order.
  static HWND Check1() {
    HWND control = ::GetWindow(::FindWindowW(L"Parafold.Form1", nullptr), GW_CHILD);
    for (int i = 0; control != nullptr && i < 3; ++i) control = ::GetWindow(control, GW_HWNDNEXT);
    return control;
  }

  const std::wstring scratchName_ =
      L"Software\\Parafold test " + std::to_wstring(::GetCurrentProcessId());
  HKEY scratch_ = nullptr;
};

TEST_F(Form1WindowSettingsTest, ChoiceIsKeptAsADwordAndShownOnTheNextStart) {
  {
    const Form1Window first(::GetModuleHandleW(nullptr));
    const HWND check1 = Check1();
    ASSERT_NE(check1, nullptr);
    EXPECT_FALSE(Checked(check1));
    EXPECT_EQ(KeptChoice(), L"none") << "the first start kept something";
    Click(check1);
    EXPECT_TRUE(Checked(check1));
    EXPECT_EQ(KeptChoice(), L"dword 1");
    EXPECT_TRUE(KeptInScratch());
  }
  {
    const Form1Window second(::GetModuleHandleW(nullptr));
    const HWND check1 = Check1();
    EXPECT_TRUE(Checked(check1));
    Click(check1);
    EXPECT_EQ(KeptChoice(), L"dword 0");
  }
  const Form1Window third(::GetModuleHandleW(nullptr));
  EXPECT_FALSE(Checked(Check1()));
}

TEST_F(Form1WindowSettingsTest, OnlyANonZeroDwordChecksTheBox) {
  struct Case {
    DWORD type;
    std::vector<BYTE> data;
    bool checked;
  };
  const Case cases[] = {
      {REG_DWORD, {2, 0, 0, 0}, true},
      {REG_DWORD, {0, 0, 0, 0}, false},
      {REG_SZ, {'1', 0, 0, 0}, false},
      {REG_BINARY, {1}, false},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"RestoreParagraphs", 0, c.type, c.data.data(),
                     static_cast<DWORD>(c.data.size()));
    ::RegCloseKey(key);
    const Form1Window window(::GetModuleHandleW(nullptr));
    EXPECT_EQ(Checked(Check1()), c.checked) << "type " << c.type;
  }
}

TEST_F(Form1WindowTest, EndProgramClosesTheWindowAndEndsTheLoopWithItsStatus) {
  window.EndProgram(3);
  EXPECT_FALSE(::IsWindow(hwnd));
  MSG message{};
  ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
}

}  // namespace
}  // namespace parafold::win32
