#pragma once

#include <string>

namespace quire {

// The fully qualified form of a name, whether or not the file exists; the current directory
// with a final "/" for an empty name; the name unchanged when it cannot be qualified.
std::string QualifyPath(const std::string& name);

// A directory of the user's own, as the XDG base directories name them: variable when it is
// an absolute path, else below_home under home (absolute too); empty when neither is. A
// relative path is not taken: it would name another place in every directory.
std::string UserBaseDirectory(const std::string& variable, const std::string& home,
                              const std::string& below_home);

// The offset of the last '.' in the last component of path, or npos when it has none.
std::string::size_type ExtensionDot(const std::string& path);

}  // namespace quire
