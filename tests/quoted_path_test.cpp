/*
 * Runs every row of a table of file names through QuotedPath and QuotedPathIfNeeded and checks
 * each against its expected shell-quoted form, naming the row on failure. The rows whose names are
 * not valid UTF-8 are built only where paths are not _WIN32 ones.
 */
#include "conversion/base/quoted_path.h"

#include <gtest/gtest.h>

namespace parafold {
namespace {

namespace fs = std::filesystem;

// Going through std::u8string makes the path read the bytes as UTF-8 on every platform, not in the
// narrow locale's encoding.
fs::path Utf8Path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

TEST(QuotedPath, QuotesAsGnuToolsDo) {
  struct Row {
    std::string_view name;
    std::string_view always;
    // Where this equals the name itself, QuotedPathIfNeeded is expected to leave the name bare.
    std::string_view ifNeeded;
  } rows[] = {
      {"paper.txt", "'paper.txt'", "paper.txt"},
      {"two words.txt", "'two words.txt'", "two words.txt"},
      {"", "''", ""},
      {"it's", "\"it's\"", "it's"},
      {"it's $HOME", "'it'\\''s $HOME'", "it's $HOME"},
      {"it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"\nb", "''$'\\n''b'", "''$'\\n''b'"},
      {"a\r\n", "'a'$'\\r\\n'", "'a'$'\\r\\n'"},
      {"\x1b[31mred", "''$'\\033''[31mred'", "''$'\\033''[31mred'"},
      {"del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
      {"\t\a\b\v\f", "''$'\\t\\a\\b\\v\\f'", "''$'\\t\\a\\b\\v\\f'"},
      {"論文.txt", "'論文.txt'", "論文.txt"},
      {"\xc2\x9b"
       "1m",
       "''$'\\302\\233''1m'", "''$'\\302\\233''1m'"},  // C1 control CSI
      {"\xc2\xa0", "'\xc2\xa0'", "\xc2\xa0"},          // no-break space
#ifndef _WIN32
      // Bytes that are not UTF-8 only exist in POSIX names.
      {"bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
      {"\xe8\xab", "''$'\\350\\253'", "''$'\\350\\253'"},                // cut short
      {"\xed\xa0\x80", "''$'\\355\\240\\200'", "''$'\\355\\240\\200'"},  // a surrogate
      {"\xc0\xaf", "''$'\\300\\257'", "''$'\\300\\257'"},                // overlong '/'
#endif
  };
  for (const Row& row : rows) {
    const fs::path path = Utf8Path(row.name);
    EXPECT_EQ(QuotedPath(path), row.always) << row.name;
    EXPECT_EQ(QuotedPathIfNeeded(path), row.ifNeeded) << row.name;
  }
}

}  // namespace
}  // namespace parafold
