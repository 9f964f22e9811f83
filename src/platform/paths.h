#pragma once

#include <string>

namespace quire {

// The fully qualified form of a name, whether or not the file exists; the current directory
// with a final "/" for an empty name; the name unchanged when it cannot be qualified.
std::string QualifyPath(const std::string& name);

// The offset of the last '.' in the last component of path, or npos when it has none.
std::string::size_type ExtensionDot(const std::string& path);

}  // namespace quire
