#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace quire {

// Which file an open descriptor or a name refers to, whatever the spelling of its path: two
// names of one file (a link, a relative and an absolute path) give the same identity.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

FileId IdentityOf(const struct stat& st);
// The identity of what fd has open; none when it cannot be looked at.
std::optional<FileId> IdentityOf(int fd);
// The identity of the file a path names (through symbolic links); none when there is none.
std::optional<FileId> IdentityOfPath(const std::string& path);

// Whether a file may decide what the user's programs run and write: owned by the user running
// the program, or by root, and writable by nobody else.
bool IsUsersOwn(const struct stat& st);

}  // namespace quire
