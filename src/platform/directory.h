#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quire {

// The names of the plain files of a directory (regular files, or links to one), in byte
// order; names that begin with "." are hidden and left out.
std::vector<std::string> ListPlainFiles(const std::string& directory = ".");

// Whether name matches a pattern of literal characters and '*' (any run of characters),
// letters compared without regard to case, as the DOS and OS/2 file systems match.
bool MatchesNoCase(std::string_view name, std::string_view pattern);

}  // namespace quire
