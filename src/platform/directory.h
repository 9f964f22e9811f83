#pragma once

#include <optional>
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

// The first name in byte order of the plain files of a directory that equals name with the
// case of the ASCII letters ignored, hidden names included; none when there is no such file.
std::optional<std::string> FindPlainFileNoCase(const std::string& directory,
                                               std::string_view name);

// Whether path names a directory (through symbolic links).
bool IsDirectory(const std::string& path);

// Makes path the current directory. Returns 0, or the errno of the failure.
int ChangeDirectory(const std::string& path);

// Makes the directory path and every missing directory above it, each for the user alone
// (mode 0700). Returns 0 when the directory is there afterwards, else the errno of what failed.
int MakePrivateDirectories(const std::string& path);

}  // namespace quire
