#pragma once

#include <filesystem>
#include <string>

namespace parafold {

// A path for a message, quoted as GNU tools quote file names: in single quotes (in double quotes
// where the name holds a ' and nothing else special), a ' written as '\'', and each control
// character, DEL, C1 control or byte that is not UTF-8 written outside the quotes as $'\n' or
// $'\033'. A name can then neither break a line nor send a terminal escape, and pasted into a shell
// it names the same file.
//   paper.txt -> 'paper.txt'      a<newline>b -> 'a'$'\n''b'      it's -> "it's"
std::string QuotedPath(const std::filesystem::path& path);

// The same, but a name made only of letters, digits, non-ASCII text and "%+,-./:=@_" is left
// bare, as `ls` shows names.
std::string QuotedPathIfNeeded(const std::filesystem::path& path);

}  // namespace parafold
