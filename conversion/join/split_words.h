#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "conversion/join/document_words.h"
#include "conversion/join/paragraph_rule.h"

namespace parafold {
class DictionaryShelf;
class LanguageGuesser;
}  // namespace parafold

namespace parafold::join {

// Judges a word split at a line-end hyphen, in this order: the document's own evidence (the word
// shown whole or shown hyphenated, and not both); then the spelling dictionary of the document's
// language, where one is installed and knows the document: a joined word it knows is written
// whole, one it does not keeps its hyphen ("data-driven", "state-owned"). Otherwise the judge
// does not know, and the rule drops the hyphen, as most hyphens at a line end were put there by
// the typesetter. Each different split word is judged once.
//
// The dictionary: that of `language` (a tag such as "en" or "de_DE") when one is given, else of
// the languages `sample` names, likeliest first. One is taken only when it knows most of the
// sample's frequent words; where the sample has too few to tell, the likeliest language's is
// taken as it is. Dictionaries come from `shelf`, or when it is null from one of the judge's own.
std::unique_ptr<SplitWordJudge> MakeSplitWordJudge(const DocumentWords& words,
                                                   const std::string& language,
                                                   const LanguageGuesser& sample,
                                                   DictionaryShelf* shelf);

}  // namespace parafold::join
