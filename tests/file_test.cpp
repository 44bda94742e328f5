#include "conversion/files/file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace parafold {
namespace {

namespace fs = std::filesystem;

class FileTest : public test::TempDirTest {};

// Identity tells files apart, and sees one file under each of its names.
TEST_F(FileTest, IdentityIsTheFileNotTheName) {
  const fs::path a = Write("a.txt", "same text");
  const fs::path b = Write("b.txt", "same text");
  fs::create_hard_link(a, Path("hard.txt"));
  const FileIdentity identity = File::OpenForReading(a).Identity();
  EXPECT_EQ(File::OpenForReading(a).Identity(), identity);
  EXPECT_EQ(File::OpenForReading(Path("hard.txt")).Identity(), identity);
  EXPECT_NE(File::OpenForReading(b).Identity(), identity);
  fs::remove(b);  // a new file may take the freed number, never an open file's
  EXPECT_NE(File::OpenForReading(Write("c.txt", "")).Identity(), identity);
}

}  // namespace
}  // namespace parafold
