#pragma once

#include <array>
#include <string_view>

namespace parafold {

// The general category of a code point (the Unicode Character Database's field 2), from the
// database of one Unicode version, built into the program: every build classifies alike.
enum class GeneralCategory : unsigned char {
  kUnassigned,            // Cn, and every value above U+10FFFF
  kUppercaseLetter,       // Lu
  kLowercaseLetter,       // Ll
  kTitlecaseLetter,       // Lt
  kModifierLetter,        // Lm
  kOtherLetter,           // Lo
  kNonspacingMark,        // Mn
  kSpacingMark,           // Mc
  kEnclosingMark,         // Me
  kDecimalNumber,         // Nd
  kLetterNumber,          // Nl
  kOtherNumber,           // No
  kConnectorPunctuation,  // Pc
  kDashPunctuation,       // Pd
  kOpenPunctuation,       // Ps
  kClosePunctuation,      // Pe
  kInitialPunctuation,    // Pi
  kFinalPunctuation,      // Pf
  kOtherPunctuation,      // Po
  kMathSymbol,            // Sm
  kCurrencySymbol,        // Sc
  kModifierSymbol,        // Sk
  kOtherSymbol,           // So
  kSpaceSeparator,        // Zs
  kLineSeparator,         // Zl
  kParagraphSeparator,    // Zp
  kControl,               // Cc
  kFormat,                // Cf
  kSurrogate,             // Cs
  kPrivateUse,            // Co
};

// The Unicode version the table was made from, e.g. "15.0.0".
extern const std::string_view kUnicodeVersion;

// The categories of ASCII, most of most text, without the table's three lookups and a call.
inline constexpr std::array<GeneralCategory, 128> kAsciiCategories = [] {
  using enum GeneralCategory;
  std::array<GeneralCategory, 128> categories{};
  for (char32_t c = 0; c < 128; ++c) {
    GeneralCategory category = kOtherPunctuation;  // ! " # % & ' * , . / : ; ? @ backslash
    if (c < 0x20 || c == 0x7F) category = kControl;
    if (c == ' ') category = kSpaceSeparator;
    if (c >= '0' && c <= '9') category = kDecimalNumber;
    if (c >= 'A' && c <= 'Z') category = kUppercaseLetter;
    if (c >= 'a' && c <= 'z') category = kLowercaseLetter;
    if (c == '(' || c == '[' || c == '{') category = kOpenPunctuation;
    if (c == ')' || c == ']' || c == '}') category = kClosePunctuation;
    if (c == '+' || c == '<' || c == '=' || c == '>' || c == '|' || c == '~')
      category = kMathSymbol;
    if (c == '$') category = kCurrencySymbol;
    if (c == '^' || c == '`') category = kModifierSymbol;
    if (c == '-') category = kDashPunctuation;
    if (c == '_') category = kConnectorPunctuation;
    categories[c] = category;
  }
  return categories;
}();

GeneralCategory CategoryOfTable(char32_t codePoint) noexcept;

inline GeneralCategory CategoryOf(char32_t codePoint) noexcept {
  return codePoint < 0x80 ? kAsciiCategories[codePoint] : CategoryOfTable(codePoint);
}

// Ll.
inline bool IsLowercaseLetter(char32_t c) noexcept {
  return CategoryOf(c) == GeneralCategory::kLowercaseLetter;
}
// Lu or Lt (a titlecase letter such as U+01C5 'Dž' starts a capitalised word).
inline bool IsUppercaseLetter(char32_t c) noexcept {
  const GeneralCategory category = CategoryOf(c);
  return category == GeneralCategory::kUppercaseLetter ||
         category == GeneralCategory::kTitlecaseLetter;
}
// Lu, Ll, Lt, Lm or Lo.
inline bool IsLetter(char32_t c) noexcept {
  const GeneralCategory category = CategoryOf(c);
  return category >= GeneralCategory::kUppercaseLetter && category <= GeneralCategory::kOtherLetter;
}
// Nd: 0-9 and the decimal digits of other scripts.
inline bool IsDecimalDigit(char32_t c) noexcept {
  return CategoryOf(c) == GeneralCategory::kDecimalNumber;
}
// Ps or Pi; Pe or Pf. Pi and Pf name a quotation mark's shape, not its side: German closes
// with U+201C (Pi) and opens with U+201E (Ps), and Swedish uses U+201D (Pf) on both sides.
inline bool IsOpeningPunctuation(char32_t c) noexcept {
  const GeneralCategory category = CategoryOf(c);
  return category == GeneralCategory::kOpenPunctuation ||
         category == GeneralCategory::kInitialPunctuation;
}
inline bool IsClosingPunctuation(char32_t c) noexcept {
  const GeneralCategory category = CategoryOf(c);
  return category == GeneralCategory::kClosePunctuation ||
         category == GeneralCategory::kFinalPunctuation;
}

}  // namespace parafold
