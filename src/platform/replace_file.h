#pragma once

#include <string>
#include <string_view>

namespace quire {

// Reads the whole of the regular file path names (through symbolic links) into bytes.
// Returns 0, or the errno of what failed (EINVAL for a file of another kind).
int ReadWholeFile(const std::string& path, std::string& bytes);

// Makes bytes the content of the file path names: they are written to a new file in the same
// directory, which is then renamed over it, so that a reader meets the old content or the new
// one, never a part. Through a symbolic link, the file it points to is replaced and the link
// stays. The file keeps its mode (and its group where the user may give it); a file that did
// not exist is made with the usual mode for a new file. Returns 0, or the errno of what
// failed, and then the file is as it was.
int ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace quire
