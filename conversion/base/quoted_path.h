#pragma once

#include <filesystem>
#include <string>

namespace parafold {

// A path as text: UTF-8 on Windows, the file system's own bytes elsewhere. Messages quote it
// with QuotedPath.
std::string DisplayPath(const std::filesystem::path& path);

// A path for a message, quoted as GNU tools quote file names: in single quotes (in double quotes
// where the name holds a ' and nothing else special), a ' written as '\'', and each control
// character, DEL, C1 control or byte that is not UTF-8 written outside the quotes as $'\n' or
// $'\033'. A name can then neither break a line nor send a terminal escape, and pasted into a shell
// it names the same file.
//   paper.txt -> 'paper.txt'      a<newline>b -> 'a'$'\n''b'      it's -> "it's"
std::string QuotedPath(const std::filesystem::path& path);

// The name as it is, unless it holds a byte that QuotedPath writes out ($'\n', $'\033'...):
// then QuotedPath. For a list of names, one to a line, that no name can break or turn into a
// terminal escape.
std::string QuotedPathIfNeeded(const std::filesystem::path& path);

}  // namespace parafold
