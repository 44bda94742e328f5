#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "conversion/join/document_words.h"
#include "conversion/join/paragraph_rule.h"

namespace parafold {
class DictionaryShelf;
}

namespace parafold::join {

// Judges a word split at a line-end hyphen, in this order: the document's own evidence (the word
// shown whole or shown hyphenated, and not both); then the spelling dictionary of the document's
// language, where one is installed: a joined word it knows is written whole; in English a hyphen
// between two words of four or more letters that it knows is kept ("data-driven", "state-owned").
// Otherwise the judge does not know, and the rule drops the hyphen, as most hyphens at a line end
// were put there by the typesetter. `language` is a tag such as "en" or "de_DE"; empty for none.
// The dictionary is taken from `shelf` where one is given (kept open across documents), else
// opened for this judge alone.
std::unique_ptr<SplitWordJudge> MakeSplitWordJudge(const DocumentWords& words,
                                                   const std::string& language,
                                                   DictionaryShelf* shelf = nullptr);

}  // namespace parafold::join
