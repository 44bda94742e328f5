// The conversion on Windows: wide names, the system's own reasons, and files that other
// programs hold open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/base/refusal.h"
#include "conversion/base/utf16.h"
#include "conversion/base/windows_error.h"
#include "conversion/files/replacement_file.h"
#include "conversion/output_path.h"
#include "convert_alone.h"
#include "temp_dir.h"

namespace parafold {
namespace {

using test::ConvertAlone;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Property;
using ::testing::Throws;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

std::error_code WindowsError(DWORD code) { return {static_cast<int>(code), WindowsCategory()}; }

// The Windows category speaks the system's own words, and knows the portable meaning of the
// common codes.
TEST(WindowsCategory, MessageIsTheSystemsTextAndCodesMapToConditions) {
  wchar_t text[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, ERROR_SHARING_VIOLATION, 0, text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
  ASSERT_GT(length, 0u);
  EXPECT_EQ(WindowsError(ERROR_SHARING_VIOLATION).message(),
            Utf8FromUtf16(std::wstring_view(text, length)));
  EXPECT_EQ(WindowsError(ERROR_FILE_NOT_FOUND), std::errc::no_such_file_or_directory);
  EXPECT_EQ(WindowsError(ERROR_ACCESS_DENIED), std::errc::permission_denied);
  EXPECT_NE(WindowsError(ERROR_ACCESS_DENIED), std::errc::no_such_file_or_directory);
}

TEST(Utf16, RoundTripsAndReplacesWhatIsNotText) {
  EXPECT_EQ(Utf16FromUtf8("A \xe8\xab\x96\xe6\x96\x87 \xf0\x9f\x98\x80"),
            L"A \u8ad6\u6587 \U0001f600");
  EXPECT_EQ(Utf8FromUtf16(L"A \u8ad6\u6587 \U0001f600"),
            "A \xe8\xab\x96\xe6\x96\x87 \xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8FromUtf16(std::wstring(1, wchar_t(0xd800))), "\xef\xbf\xbd");
  EXPECT_EQ(Utf16FromUtf8("\xff"), L"\ufffd");
  EXPECT_EQ(Utf16FromUtf8(""), L"");
}

// Holds a file open as another program would: `share` says what others may still do with it.
class HeldFile {
 public:
  HeldFile(const fs::path& path, DWORD share)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { ::CloseHandle(handle_); }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class ConvertFileWin32Test : public test::TempDirTest {};

TEST_F(ConvertFileWin32Test, JapaneseNamesAndEitherSlashWork) {
  fs::create_directory(Path(u8"資料.d"));
  const fs::path source = Write(fs::path(u8"資料.d") / u8"論文", "Ｔｈｅ\r\nend");
  const fs::path output = Path(fs::path(u8"資料.d") / u8"論文_lines_removed.txt");
  for (const fs::path& given : {source, fs::path(source.generic_wstring())}) {
    fs::remove(output);
    EXPECT_EQ(ConvertAlone(given), OutputPathFor(given));
    EXPECT_EQ(Read(output), "\r\nＴｈｅend\r\n") << given;
  }
  EXPECT_EQ(fs::path(source.generic_wstring()).native().find(L'\\'), std::wstring::npos);
  EXPECT_THAT(Names(), ElementsAre(DisplayPath(u8"資料.d")));
}

// No buffer of the conversion stops at MAX_PATH (260 characters).
TEST_F(ConvertFileWin32Test, PathsLongerThanMaxPathWork) {
  fs::path folder = Path(std::string(100, 'd'));
  for (int i = 0; i < 3; ++i) folder /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(folder);
  const fs::path source = folder / "paper.txt";
  ASSERT_GT(source.native().size(), 400u);
  std::ofstream(source, std::ios::binary) << "A\nb";
  EXPECT_EQ(ConvertAlone(source), folder / "paper_lines_removed.txt");
  EXPECT_EQ(Read(folder / "paper_lines_removed.txt"), "\r\nAb\r\n");
}

TEST_F(ConvertFileWin32Test, MessagesCarryTheSystemsOwnReason) {
  struct Row {
    const char* name;
    fs::path source;
    DWORD code;
  } rows[] = {
      {"missing file", Path(u8"なし.txt"), ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("gone") / "paper.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    EXPECT_THAT([&] { ConvertAlone(row.source); },
                ThrowsMessage<ConversionError>("Cannot open " + QuotedPath(row.source) +
                                               " for reading: " + WindowsError(row.code).message()))
        << row.name;
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(ConvertFileWin32Test, SourceLockedByAnotherProgramIsReported) {
  const fs::path source = Write("paper.txt", "A\r\nb");
  Write("paper_lines_removed.txt", "earlier");
  HeldFile lock(source, 0);
  ASSERT_TRUE(lock.ok());
  EXPECT_THAT([&] { ConvertAlone(source); },
              Throws<ConversionError>(
                  AllOf(Property(&ConversionError::operation, Operation::kOpen),
                        Property(&ConversionError::path, source),
                        Property(&ConversionError::code, WindowsError(ERROR_SHARING_VIOLATION)))));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "earlier");
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}

// An earlier output that another program holds open stays as it was, and the new text is not
// left behind in a temporary file.
TEST_F(ConvertFileWin32Test, OutputHeldOpenElsewhereIsKept) {
  const fs::path source = Write("paper.txt", "A\r\nb");
  const fs::path output = Write("paper_lines_removed.txt", "earlier");
  {
    HeldFile editor(output, FILE_SHARE_READ | FILE_SHARE_WRITE);  // no FILE_SHARE_DELETE
    ASSERT_TRUE(editor.ok());
    EXPECT_THAT([&] { ConvertAlone(source); },
                Throws<ConversionError>(
                    AllOf(Property(&ConversionError::operation, Operation::kReplace),
                          Property(&ConversionError::path, output),
                          Property(&ConversionError::code, WindowsError(ERROR_ACCESS_DENIED)))));
    EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
  }
  EXPECT_EQ(Read(output), "earlier");
}

// Nothing stands at an output path too long for the system, so it is not a replacement that
// fails. (Wine and Windows give different codes.)
TEST_F(ConvertFileWin32Test, OutputNameTooLongCannotBeCreated) {
  const fs::path source = Write(std::string(250, 'n') + ".txt", "A");
  EXPECT_THAT([&] { ConvertAlone(source); },
              Throws<ConversionError>(Property(&ConversionError::operation, Operation::kCreate)));
  EXPECT_THAT(Names(), ElementsAre(std::string(250, 'n') + ".txt"));
}

// A source that another program has open for editing can still be converted.
TEST_F(ConvertFileWin32Test, ReadsASourceThatAnotherProgramHasOpen) {
  const fs::path source = Write("paper.txt", "A\r\nb");
  HeldFile editor(source, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(editor.ok());
  ConvertAlone(source);
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
}

// A run killed half-way leaves no temporary file: the system deletes it with the last handle.
TEST(ReplacementFileWin32, KilledRunLeavesNothingBehind) {
  // The death test's child runs this body again, and takes the parent's folder.
  constexpr const wchar_t* kFolderVariable = L"PARAFOLD_KILLED_RUN_FOLDER";
  if (::GetEnvironmentVariableW(kFolderVariable, nullptr, 0) == 0) {
    const fs::path folder = fs::temp_directory_path() /
                            ("parafold-killed-run-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(folder);
    ::SetEnvironmentVariableW(kFolderVariable, folder.c_str());
  }
  wchar_t name[MAX_PATH] = L"";
  ::GetEnvironmentVariableW(kFolderVariable, name, MAX_PATH);
  const fs::path folder = name;
  std::ofstream(folder / "paper.txt") << "A";

  EXPECT_EXIT(
      {
        const File original = File::OpenForReading(folder / "paper.txt");
        ReplacementFile replacement(folder / "paper_lines_removed.txt", original);
        replacement.file().WriteAll(std::string(1 << 20, 'x'));
        ::TerminateProcess(::GetCurrentProcess(), 3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);  // paper.txt alone
  fs::remove_all(folder);
  ::SetEnvironmentVariableW(kFolderVariable, nullptr);
}

}  // namespace
}  // namespace parafold
