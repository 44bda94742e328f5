/*
 * Tests the toolkit-independent Form1 logic through a fake toolkit that records what the window
 * was told and answers file dialogs from a queue. Each test drives the form through Browse
 * (Command1Click), Remove (Command2Click), OpenFile, Drop, Load and Check1Click, then checks the
 * recorded events and the files left in the temporary folder. Conversions are compared with
 * ConvertFile run directly with the form's own options. The last tests cover the window's
 * command-line parsing, its help and usage texts, and the pixel sizes the twip tables give.
 */
#include "ui/form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "conversion/base/conversion_error.h"
#include "conversion/base/quoted_path.h"
#include "conversion/convert_file.h"
#include "conversion/output_path.h"
#include "temp_dir.h"

namespace parafold::ui {
namespace {

// What a conversion of `source` with `options` writes, to compare the window's result with.
std::filesystem::path Converted(const std::filesystem::path& source,
                                const parafold::JoinOptions& options) {
  // The tests expect the output beside the source with "_lines_removed" before the extension, e.g.
  // two.txt gives two_lines_removed.txt.
  const std::filesystem::path output = parafold::OutputPathFor(source);
  parafold::ConvertFile(source, output, options);
  return output;
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Records what the window was told to do; the dialog answers from a queue. `kept` stands for
// what the system keeps for the user between runs.
class FakeToolkit : public Toolkit {
 public:
  // The filters are copied so a test can inspect them after the call; front() on an empty deque is
  // undefined, so a test must queue one answer for each Browse click.
  std::optional<fs::path> ShowOpenFileDialog(std::span<const FileFilter> filters) override {
    dialogFilters.assign(filters.begin(), filters.end());
    // A std::nullopt in the queue plays a cancelled dialog.
    std::optional<fs::path> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  void SetText1(const fs::path& text) override { text1 = text; }
  void ShowMessage(std::string_view text) override {
    events.push_back("message: " + std::string(text));
  }
  void ShowFailure(std::string_view text) override {
    events.push_back("failure: " + std::string(text));
  }
  void EndProgram(int status) override { events.push_back("end " + std::to_string(status)); }
  bool Check1Value() const override { return check1; }
  void SetCheck1Value(bool checked) override { check1 = checked; }
  // keptUnreadable stands for a stored choice that cannot be read; an unset `kept` reads as false,
  // the first start.
  bool RememberedRestoreParagraphs() override {
    if (keptUnreadable) throw std::runtime_error("unreadable");
    return kept.value_or(false);
  }
  void RememberRestoreParagraphs(bool restore) override {
    // The throw comes before `kept` changes, so a failed keep leaves the previous value in place.
    if (keepingFails) throw std::runtime_error("cannot keep it");
    kept = restore;
  }
  // The user clicks "Restore paragraphs": the box toggles, then the window hears of it.
  void ClickCheck1(Form1& form) {
    // The box flips before the handler runs, so Check1Click sees the new state through
    // Check1Value.
    check1 = !check1;
    form.Check1Click();
  }

  std::deque<std::optional<fs::path>> dialogAnswers;
  std::vector<FileFilter> dialogFilters;
  std::optional<fs::path> text1;
  // Holds "message: …", "failure: …" and "end N" in the order the form produced them.
  std::vector<std::string> events;
  bool check1 = false;
  std::optional<bool> kept;
  bool keptUnreadable = false;
  bool keepingFails = false;
};

class Form1Test : public test::TempDirTest {
 protected:
  FakeToolkit toolkit;
  // Declared after `toolkit`, so the toolkit it is given already exists when the form is built.
  Form1 form{toolkit};
};

TEST_F(Form1Test, BrowseOffersBothFiltersAndShowsTheChoice) {
  toolkit.dialogAnswers = {Path("paper.txt")};
  form.Command1Click();
  ASSERT_EQ(toolkit.dialogFilters.size(), 2u);
  EXPECT_EQ(toolkit.dialogFilters[0].description, "テキストファイル (*.txt)");
  EXPECT_EQ(toolkit.dialogFilters[0].pattern, "*.txt");
  EXPECT_EQ(toolkit.dialogFilters[1].description, "すべてのファイル(*.*)");
  EXPECT_EQ(toolkit.dialogFilters[1].pattern, "*.*");
  EXPECT_EQ(form.FileName(), Path("paper.txt"));
  EXPECT_EQ(toolkit.text1, Path("paper.txt"));
  // Browse alone shows no message and ends nothing.
  EXPECT_TRUE(toolkit.events.empty());
}

TEST_F(Form1Test, SecondBrowseReplacesAndCancelKeepsTheChoice) {
  // Three clicks take one.txt, two.txt, then a cancel; the cancel must not clear two.txt.
  toolkit.dialogAnswers = {Path("one.txt"), Path("two.txt"), std::nullopt};
  form.Command1Click();
  form.Command1Click();
  form.Command1Click();
  EXPECT_EQ(form.FileName(), Path("two.txt"));
  EXPECT_EQ(toolkit.text1, Path("two.txt"));
}

// A cancel on the first Browse leaves FileName empty and never calls SetText1.
TEST_F(Form1Test, CancelBeforeAnyChoiceLeavesTheWindowAsItWas) {
  toolkit.dialogAnswers = {std::nullopt};
  form.Command1Click();
  EXPECT_TRUE(form.FileName().empty());
  EXPECT_FALSE(toolkit.text1.has_value());
}

TEST_F(Form1Test, RemoveConvertsTheBrowsedFileThenEnds) {
  Write("one.txt", "A\r\nb");
  Write("two.txt", "C\r\nd");
  toolkit.dialogAnswers = {Path("one.txt"), Path("two.txt")};
  form.Command1Click();
  form.Command1Click();
  form.Command2Click();
  const std::string output = parafold::DisplayPath(Path("two_lines_removed.txt"));
  EXPECT_THAT(toolkit.events,
              ElementsAre("message: " + output +
                              " was successfully saved after removing all the extra new lines.",
                          "end 0"));
  // "C\r\nd" becomes "\r\nCd\r\n": the break inside the paragraph is removed, and the output
  // starts and ends with CRLF.
  EXPECT_EQ(Read(Path("two_lines_removed.txt")), "\r\nCd\r\n");
  EXPECT_THAT(Names(), ElementsAre("one.txt", "two.txt", "two_lines_removed.txt"));
}

TEST_F(Form1Test, RemoveBeforeBrowseFailsAndTouchesNoFile) {
  const fs::path before = fs::current_path();
  // The folder is changed back before the checks, whatever the result.
  fs::current_path(dir_);  // a relative output would land here
  form.Command2Click();
  fs::current_path(before);
  EXPECT_THAT(toolkit.events,
              ElementsAre("failure: No file was chosen. Press Browse to choose a text file first.",
                          "end 1"));
  EXPECT_TRUE(Names().empty());
}

TEST_F(Form1Test, ConversionFailureIsReportedWithFileAndReason) {
  // gone.txt is never written, so opening it fails; only the prefix is checked because the reason
  // comes from the system.
  toolkit.dialogAnswers = {Path("gone.txt")};
  form.Command1Click();
  form.Command2Click();
  ASSERT_EQ(toolkit.events.size(), 2u);
  EXPECT_THAT(toolkit.events[0],
              HasSubstr("failure: Cannot open " + parafold::QuotedPath(Path("gone.txt")) +
                        " for reading: "));
  EXPECT_EQ(toolkit.events[1], "end 1");
  EXPECT_TRUE(Names().empty());
}

#ifndef _WIN32
// The window waits for its conversion, so a source that could keep it waiting forever is refused
// at once: a FIFO that no one writes to (or a terminal) would freeze it. Should the window wait
// after all, a writer comes after 5 s and closes at once, and the test fails instead of hanging.
TEST_F(Form1Test, SourceThatIsNotARegularFileIsRefusedWithoutWaiting) {
  // mkfifo makes paper.txt a FIFO with no writer, so opening it for reading would block.
  ASSERT_EQ(::mkfifo(Path("paper.txt").c_str(), 0644), 0);
  // The thread checks its stop token every 10 ms for 500 rounds; the jthread destructor requests a
  // stop and joins, so a prompt test ends without the writer ever opening.
  std::jthread writer([fifo = Path("paper.txt")](std::stop_token stop) {
    for (int waited = 0; waited < 5000 && !stop.stop_requested(); waited += 10) ::usleep(10000);
    if (stop.stop_requested()) return;
    // With O_NONBLOCK, opening a FIFO for writing fails when no reader has it open, so the writer
    // cannot block itself; if the window is blocked in its open, this releases it, and the close
    // gives it end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // a reader waits
    if (fd >= 0) ::close(fd);
  });
  form.OpenFile(Path("paper.txt"));
  form.Command2Click();
  EXPECT_THAT(toolkit.events,
              ElementsAre("failure: Cannot open " + parafold::QuotedPath(Path("paper.txt")) +
                              " for reading: Not a regular file",
                          "end 1"));
  // The FIFO is the only entry, so no output was started.
  EXPECT_THAT(Names(), ElementsAre("paper.txt"));
}

// The window refuses what parafold-cli refuses: a source that is a link to its own output.
TEST_F(Form1Test, SourceThatIsItsOwnOutputIsRefusedAndKept) {
  Write("paper_lines_removed.txt", "Only\r\ncopy\r\n");
  // paper.txt is a symlink to paper_lines_removed.txt, which is the very output the source maps
  // to, so writing it would destroy the input.
  fs::create_symlink("paper_lines_removed.txt", Path("paper.txt"));
  form.OpenFile(Path("paper.txt"));
  form.Command2Click();
  EXPECT_THAT(toolkit.events,
              ElementsAre("failure: Cannot replace " +
                              parafold::QuotedPath(Path("paper_lines_removed.txt")) +
                              ": It is the source itself, reached through a link",
                          "end 1"));
  // The linked file keeps its bytes, so the refusal came before any write.
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")), "Only\r\ncopy\r\n");
  EXPECT_THAT(Names(), ElementsAre("paper.txt", "paper_lines_removed.txt"));
}
#endif

TEST_F(Form1Test, FileFromOutsideIsTakenAsIfBrowsedAndNothingIsConverted) {
  Write("given.txt", "A\r\nb");
  // OpenFile records the file and shows it as Browse does, and converts nothing.
  form.OpenFile(Path("given.txt"));
  EXPECT_EQ(form.FileName(), Path("given.txt"));
  EXPECT_EQ(toolkit.text1, Path("given.txt"));
  EXPECT_TRUE(toolkit.events.empty());
  EXPECT_THAT(Names(), ElementsAre("given.txt"));
  // Browse may still choose another; Remove converts the last choice.
  Write("browsed.txt", "C\r\nd");
  toolkit.dialogAnswers = {Path("browsed.txt")};
  form.Command1Click();
  form.Command2Click();
  // The browsed file replaced the given one, so given.txt is left without an output.
  EXPECT_THAT(Names(), ElementsAre("browsed.txt", "browsed_lines_removed.txt", "given.txt"));
}

TEST_F(Form1Test, OneDroppedFileIsOpenedAndOtherDropsChangeNothing) {
  const std::vector<fs::path> none, one = {Path("one.txt")},
                                    two = {Path("one.txt"), Path("two.txt")};
  // AcceptsDrop is static and, in these cases, true only for exactly one path.
  EXPECT_FALSE(Form1::AcceptsDrop(none));
  EXPECT_TRUE(Form1::AcceptsDrop(one));
  EXPECT_FALSE(Form1::AcceptsDrop(two));
  form.Drop(two);
  form.Drop(none);
  EXPECT_TRUE(form.FileName().empty());
  EXPECT_FALSE(toolkit.text1.has_value());
  form.Drop(one);
  EXPECT_EQ(form.FileName(), Path("one.txt"));
  EXPECT_EQ(toolkit.text1, Path("one.txt"));
  form.Drop(two);  // a later drop of several keeps the file
  EXPECT_EQ(form.FileName(), Path("one.txt"));
  EXPECT_TRUE(toolkit.events.empty());
}

TEST_F(Form1Test, Check1StartsAsTheKeptChoiceAndUncheckedWithoutOne) {
  struct Case {
    const char* name;
    std::optional<bool> kept;
    bool unreadable;
    bool checked;
  };
  // An unreadable kept value gives an unchecked box even though the stored value is true.
  const Case cases[] = {
      {"first start", std::nullopt, false, false},
      {"kept unchecked", false, false, false},
      {"kept checked", true, false, true},
      {"cannot be read", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeToolkit fresh;
    // The box starts opposite to the expected value, so a Load that left it alone would fail.
    fresh.check1 = !c.checked;  // Load must set the box either way
    fresh.kept = c.kept;
    fresh.keptUnreadable = c.unreadable;
    Form1 started(fresh);
    started.Load();
    EXPECT_EQ(fresh.check1, c.checked);
    // Load only reads the kept choice and never writes it back.
    EXPECT_EQ(fresh.kept, c.kept) << "loading changed what was kept";
    EXPECT_TRUE(fresh.events.empty());
  }
}

// Unchecked, the conversion is the plain rule; checked, it is the command line's -p, and the
// output is exactly what ConvertFile gives with those options (whatever the paragraph rule
// does, a join then takes a space).
TEST_F(Form1Test, RemoveJoinsByTheRuleTheBoxShows) {
  // A title, two lines cut from one sentence, a blank line, and a last line without a break.
  const std::string text = "Title\r\nthe first line\r\nwas cut\r\n\r\nNext";
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    FakeToolkit fresh;
    fresh.check1 = checked;
    Form1 started(fresh);
    // Both spaceAtJoins and paragraphs follow the box.
    const JoinOptions options = started.ConversionOptions();
    EXPECT_EQ(options.spaceAtJoins, checked);
    EXPECT_EQ(options.paragraphs, checked);

    // The reference comes from ConvertFile on an identical copy; on the second pass Remove must
    // replace the output written on the first.
    const fs::path expected = Write("expected.txt", text);
    const std::string wanted = Read(Converted(expected, options));
    fresh.dialogAnswers = {Write("paper.txt", text)};
    started.Command1Click();
    started.Command2Click();
    EXPECT_EQ(fresh.events.back(), "end 0");
    EXPECT_EQ(Read(Path("paper_lines_removed.txt")), wanted);
    EXPECT_EQ(wanted.find("Title the first line was cut") != std::string::npos, checked) << wanted;
    if (!checked) {
      // Unchecked, the joins take no space: "Titlethe first linewas cut", and the blank line stays
      // as two CRLFs.
      EXPECT_EQ(wanted, "\r\nTitlethe first linewas cut\r\n\r\nNext\r\n");
    }
    // The source is never changed by its conversion.
    EXPECT_EQ(Read(Path("paper.txt")), text);
  }
}

TEST_F(Form1Test, EachClickKeepsTheBoxStateForTheNextRun) {
  // The three clicks leave the box checked, and the value kept after each click follows it: true,
  // false, true.
  form.Load();
  toolkit.ClickCheck1(form);
  EXPECT_EQ(toolkit.kept, true);
  toolkit.ClickCheck1(form);
  EXPECT_EQ(toolkit.kept, false);
  toolkit.ClickCheck1(form);
  toolkit.dialogAnswers = {Write("paper.txt", "A\r\nb")};
  form.Command1Click();
  form.Command2Click();
  EXPECT_EQ(toolkit.events.back(), "end 0");

  FakeToolkit next;  // the program started again by the same user
  // A fresh toolkit holding only the kept value stands for the next run; Load must check the box
  // from it.
  next.kept = toolkit.kept;
  Form1 again(next);
  again.Load();
  EXPECT_TRUE(next.check1);
  EXPECT_TRUE(again.ConversionOptions().paragraphs);
}

TEST_F(Form1Test, ChoiceThatCannotBeKeptStillConverts) {
  // RememberRestoreParagraphs now throws on every click, so Check1Click must catch the exception
  // itself.
  toolkit.keepingFails = true;
  form.Load();
  toolkit.ClickCheck1(form);  // nothing escapes to the toolkit's event loop
  EXPECT_TRUE(toolkit.events.empty());
  toolkit.dialogAnswers = {Write("paper.txt", "A\r\nb")};
  form.Command1Click();
  form.Command2Click();
  EXPECT_THAT(toolkit.events,
              ElementsAre("message: " + parafold::DisplayPath(Path("paper_lines_removed.txt")) +
                              " was successfully saved after removing all the extra new lines.",
                          "end 0"));
  EXPECT_EQ(Read(Path("paper_lines_removed.txt")),
            Read(Converted(Write("same.txt", "A\r\nb"), form.ConversionOptions())));
  // "\r\nAb\r\n" is what the unchecked rule gives, so a different result shows the click took
  // effect even though it could not be kept.
  EXPECT_NE(Read(Path("paper_lines_removed.txt")), "\r\nAb\r\n");
  // The throw came before `kept` was set, so nothing was kept.
  EXPECT_FALSE(toolkit.kept.has_value());
}

class WindowCommandLineTest : public test::TempDirTest {};

TEST_F(WindowCommandLineTest, TakesAtMostOneFileMadeAbsoluteAgainstTheStartFolder) {
  using Action = WindowCommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<fs::path> file;  // relative to the temporary folder, where the program starts
    std::string error;
  };
  // "--" ends the options, so "-x.txt" is a file; "-" is a file; an empty argument gives no file;
  // --help and --version win over everything else, even two files or an unknown option.
  const std::vector<Case> cases = {
      {{}, Action::kShowWindow, std::nullopt, ""},
      {{"paper.txt"}, Action::kShowWindow, "paper.txt", ""},
      {{"sub/../my paper.txt"}, Action::kShowWindow, "sub/../my paper.txt", ""},
      {{"--", "-x.txt"}, Action::kShowWindow, "-x.txt", ""},
      {{"-"}, Action::kShowWindow, "-", ""},
      {{"論文.txt"}, Action::kShowWindow, fs::path(u8"論文.txt"), ""},
      {{""}, Action::kShowWindow, std::nullopt, ""},
      {{"a.txt", "b.txt"},
       Action::kUsageError,
       std::nullopt,
       "only one FILE can be opened at a time"},
      {{"--bogus"}, Action::kUsageError, std::nullopt, "unrecognized option '--bogus'"},
      {{"a.txt", "-x"}, Action::kUsageError, std::nullopt, "unrecognized option '-x'"},
      {{"a.txt", "--help"}, Action::kShowHelp, std::nullopt, ""},
      {{"--version", "a.txt", "b.txt"}, Action::kShowVersion, std::nullopt, ""},
  };
  const fs::path before = fs::current_path();
  // Relative arguments are made absolute against the current folder, here the temporary one.
  fs::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const WindowCommandLine parsed = ParseWindowCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.error, c.error);
    if (c.file) {
      ASSERT_TRUE(parsed.file.has_value());
      EXPECT_TRUE(parsed.file->is_absolute());
      // Windows also resolves ".." here; POSIX leaves it to the system, which may follow a link.
      EXPECT_EQ(parsed.file->lexically_normal(), (fs::current_path() / *c.file).lexically_normal());
    } else {
      EXPECT_FALSE(parsed.file.has_value());
    }
  }
  // The start folder is restored only after the loop; a failed ASSERT returns before this line.
  fs::current_path(before);
}

TEST(WindowCommandLineTexts, HelpAndUsageInTheGnuForm) {
  EXPECT_THAT(WindowHelpText("parafold"),
              ::testing::StartsWith("Usage: parafold [OPTION]... [FILE]\n"));
  EXPECT_THAT(WindowVersionText("parafold"), ::testing::StartsWith("parafold (Parafold) "));
  // The usage error is the program name with the message, the usage line, then a hint to --help,
  // each ending in a newline.
  EXPECT_EQ(WindowUsageErrorText("Parafold.exe", "only one FILE can be opened at a time"),
            "Parafold.exe: only one FILE can be opened at a time\n"
            "Usage: Parafold.exe [OPTION]... [FILE]\n"
            "Try 'Parafold.exe --help' for more information.\n");
}

TEST(Form1Layout, TwipsGiveTheTablesPixelsAt96Dpi) {
  // 662 by 118 matches the fixed size the Qt window test expects for the window.
  EXPECT_EQ(ToPixels(kForm1Client, 96).width, 662);
  EXPECT_EQ(ToPixels(kForm1Client, 96).height, 118);
  const Rect text1 = ToPixels(kText1Rect, 96), browse = ToPixels(kCommand1Rect, 96),
             remove = ToPixels(kCommand2Rect, 96);
  EXPECT_THAT((std::vector{text1.left, text1.top, text1.width, text1.height}),
              ElementsAre(8, 8, 569, 49));
  EXPECT_THAT((std::vector{browse.left, browse.top, browse.width, browse.height}),
              ElementsAre(592, 24, 57, 17));
  EXPECT_THAT((std::vector{remove.left, remove.top, remove.width, remove.height}),
              ElementsAre(424, 80, 145, 25));
  // "Restore paragraphs" lies in the free space left of Remove, below Text1, on Remove's row.
  const Rect check1 = ToPixels(kCheck1Rect, 96);
  EXPECT_EQ(check1.left, text1.left);
  EXPECT_GE(check1.top, text1.top + text1.height + 8);
  EXPECT_EQ(check1.top, remove.top);
  EXPECT_EQ(check1.height, remove.height);
  // Its right edge plus an 8-pixel gap must stay at or left of Remove's left edge, 424.
  EXPECT_LE(check1.left + check1.width + 8, remove.left);
  // Doubling the dpi doubles the width, 662 to 1324.
  EXPECT_EQ(ToPixels(kForm1Client, 192).width, 1324);  // scales evenly
}

}  // namespace
}  // namespace parafold::ui
