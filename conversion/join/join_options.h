#pragma once

// What a conversion is asked to do: the options every front end sets, and nothing else, so that
// a front end includes them without the passes.

#include <string>

namespace parafold {

// How lines are joined. By default nothing is put between joined lines, and every line written
// ends with CR LF.
struct JoinOptions {
  // Puts one space (U+0020 in the text's encoding) at each join, unless the output line so far
  // is empty or already ends with a space, a tab or a hyphen.
  bool spaceAtJoins = false;
  // Restores paragraphs as they were before the text was cut into lines (see paragraph_rule.h);
  // implies spaceAtJoins.
  bool paragraphs = false;
  // Every line written ends with LF instead of CR LF.
  bool lineFeeds = false;
  // With paragraphs: the language of the spelling dictionary that judges words split at a line
  // end ("en", "de_DE"...); empty to guess it from the text.
  std::string language{};
};

}  // namespace parafold
