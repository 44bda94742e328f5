/*
 * Checks the category table against the Unicode database file whose path the build supplies.
 * ReadDatabase expands UnicodeData.txt into one category per code point, and CategoriesByName
 * turns its two-letter names into enumerators. Each table test reads the file afresh and compares
 * CategoryOf, or the predicates built on it, over the whole code space. The version test instead
 * reads ReadMe.txt from the database's folder.
 */
#include "conversion/text/unicode.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace parafold {
namespace {

// The database the table was made from; the build passes its path (as Wine sees it for the
// Windows build).
constexpr const char* kUnicodeData = PARAFOLD_UNICODE_DATA;

// Every category by its name in UnicodeData.txt.
const std::map<std::string, GeneralCategory>& CategoriesByName() {
  using enum GeneralCategory;
  // Built once on first use. ReadDatabase looks names up in it, and PredicatesMatchTheirCategories
  // inverts it to get back from a category to its name.
  static const std::map<std::string, GeneralCategory> names = {
      {"Lu", kUppercaseLetter},    {"Ll", kLowercaseLetter},  {"Lt", kTitlecaseLetter},
      {"Lm", kModifierLetter},     {"Lo", kOtherLetter},      {"Mn", kNonspacingMark},
      {"Mc", kSpacingMark},        {"Me", kEnclosingMark},    {"Nd", kDecimalNumber},
      {"Nl", kLetterNumber},       {"No", kOtherNumber},      {"Pc", kConnectorPunctuation},
      {"Pd", kDashPunctuation},    {"Ps", kOpenPunctuation},  {"Pe", kClosePunctuation},
      {"Pi", kInitialPunctuation}, {"Pf", kFinalPunctuation}, {"Po", kOtherPunctuation},
      {"Sm", kMathSymbol},         {"Sc", kCurrencySymbol},   {"Sk", kModifierSymbol},
      {"So", kOtherSymbol},        {"Zs", kSpaceSeparator},   {"Zl", kLineSeparator},
      {"Zp", kParagraphSeparator}, {"Cc", kControl},          {"Cf", kFormat},
      {"Cs", kSurrogate},          {"Co", kPrivateUse},       {"Cn", kUnassigned},
  };
  return names;
}

// The category of every code point as the database gives it: each line names one code point,
// or a pair of lines "<..., First>" and "<..., Last>" a range; the rest are unassigned.
std::vector<GeneralCategory> ReadDatabase() {
  std::ifstream in(kUnicodeData);
  EXPECT_TRUE(in) << "cannot read " << kUnicodeData;
  // One slot per code point from U+0000 to U+10FFFF. Code points the file never lists stay
  // unassigned.
  std::vector<GeneralCategory> table(0x110000, GeneralCategory::kUnassigned);
  std::string line;
  // -1 while no "<..., First>" line has been seen.
  long rangeStart = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    // Fields are split on ';'. For "0041;LATIN CAPITAL LETTER A;Lu;..." this gives fields[0]
    // "0041", fields[1] the name and fields[2] "Lu".
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    EXPECT_GE(fields.size(), 3u) << line;
    // A short line is reported above and skipped, so fields[2] is never read out of range.
    if (fields.size() < 3) continue;
    const long codePoint = std::stol(fields[0], nullptr, 16);
    const auto found = CategoriesByName().find(fields[2]);
    EXPECT_NE(found, CategoriesByName().end()) << line;
    if (found == CategoriesByName().end()) continue;
    // A range is stored as two lines. The First line only records where it starts, and the Last
    // line fills every code point from there through its own, both ends included.
    if (fields[1].ends_with(", First>")) {
      rangeStart = codePoint;
    } else if (fields[1].ends_with(", Last>")) {
      EXPECT_GE(rangeStart, 0) << line;
      for (long c = rangeStart; c <= codePoint; ++c) table[c] = found->second;
      rangeStart = -1;
    } else {
      table[codePoint] = found->second;
    }
  }
  return table;
}

TEST(UnicodeTest, EveryCodePointHasTheDatabasesCategory) {
  const std::vector<GeneralCategory> database = ReadDatabase();
  int wrong = 0;
  for (char32_t c = 0; c < database.size(); ++c) {
    // ++wrong runs only on a mismatch. All mismatches are counted, but only the first 10 are
    // printed, so a broken table yields a short report.
    if (CategoryOf(c) != database[c] && ++wrong <= 10) {
      ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c)
                    << ": table says " << static_cast<int>(CategoryOf(c)) << ", database "
                    << static_cast<int>(database[c]);
    }
  }
  EXPECT_EQ(wrong, 0);
  // The ranges themselves and their ends, and what lies beyond the code space.
  EXPECT_EQ(CategoryOf(0x4E00), GeneralCategory::kOtherLetter);
  EXPECT_EQ(CategoryOf(0xAC00), GeneralCategory::kOtherLetter);
  EXPECT_EQ(CategoryOf(0xD800), GeneralCategory::kSurrogate);
  EXPECT_EQ(CategoryOf(0xDFFF), GeneralCategory::kSurrogate);
  EXPECT_EQ(CategoryOf(0x10FFFD), GeneralCategory::kPrivateUse);
  EXPECT_EQ(CategoryOf(0x10FFFF), GeneralCategory::kUnassigned);
  for (char32_t beyond : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(CategoryOf(beyond), GeneralCategory::kUnassigned)
        << std::hex << static_cast<unsigned>(beyond);
  }
}

TEST(UnicodeTest, VersionIsTheOneTheDatabaseNames) {
  std::string folder = kUnicodeData;
  // Keeps everything up to and including the last '/'. With no '/', npos + 1 wraps to 0, so the
  // whole string is erased and ReadMe.txt is looked for relative to the working directory.
  folder.erase(folder.find_last_of('/') + 1);
  std::ifstream readMe(folder + "ReadMe.txt");
  ASSERT_TRUE(readMe) << "cannot read " << folder << "ReadMe.txt";
  const std::string text{std::istreambuf_iterator<char>(readMe), {}};
  ASSERT_FALSE(kUnicodeVersion.empty());
  EXPECT_NE(text.find("Version " + std::string(kUnicodeVersion) + " of the Unicode Standard"),
            std::string::npos)
      << kUnicodeVersion;
}

// Each predicate against the category names it stands for, over the whole code space.
TEST(UnicodeTest, PredicatesMatchTheirCategories) {
  std::map<GeneralCategory, std::string> names;
  // Each category maps back to its two-letter name.
  for (const auto& [name, category] : CategoriesByName()) names[category] = name;
  const std::vector<GeneralCategory> database = ReadDatabase();
  for (char32_t c = 0; c < database.size(); ++c) {
    const std::string& name = names[database[c]];
    // Order matches `actual` below. Titlecase counts as uppercase, any 'L' name is a letter, Pi
    // opens like Ps, and Pf closes like Pe.
    const bool expected[] = {
        name == "Ll", name == "Lu" || name == "Lt", name[0] == 'L',
        name == "Nd", name == "Ps" || name == "Pi", name == "Pe" || name == "Pf"};
    const bool actual[] = {IsLowercaseLetter(c), IsUppercaseLetter(c),    IsLetter(c),
                           IsDecimalDigit(c),    IsOpeningPunctuation(c), IsClosingPunctuation(c)};
    // ASSERT stops at the first mismatch, so a wrong predicate is reported once rather than for
    // every code point after it.
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(actual[i], expected[i])
          << "predicate " << i << " of U+" << std::hex << static_cast<unsigned>(c) << " " << name;
    }
  }
}

}  // namespace
}  // namespace parafold
