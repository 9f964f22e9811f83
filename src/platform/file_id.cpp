/*
 * Answers identity and ownership questions from stat results; both lookups fill a struct stat and
 * hand it to the first overload.
 */
#include "platform/file_id.h"

#include <unistd.h>

namespace quire {

FileId IdentityOf(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> IdentityOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

std::optional<FileId> IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

bool IsUsersOwn(const struct stat& st) {
    const bool owner_ok = st.st_uid == ::geteuid() || st.st_uid == 0;
    // Mode 0644 passes; 0664 fails on its group write bit, even when root owns the file.
    return owner_ok && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace quire
