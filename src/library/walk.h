#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// A file the walk found that may be an issue or an archive of issues.
struct FoundFile {
    // Its path as the library shows it and opens it: below the walked directory ('/' between
    // folders), or as it was named.
    std::string where;
    // Named on the command line: an issue whatever its name or masthead, unless its first
    // bytes are an archive's.
    bool named = false;
    // What tells an unchanged file from a changed one.
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    ino_t inode = 0;
    dev_t device = 0;
};

struct WalkResult {
    std::vector<FoundFile> files;  // in the order found: folder by folder, names in byte order
    int folders_unreadable = 0;
    int names_skipped = 0;  // names given that are neither a regular file nor a folder
};

// Whether a file of this name is opened by the walk: *.NWS and *.TXT in any letter case, and
// the names archives are kept under (*.ZIP, *.LZH, *.LHA, *.7Z, *.TAR, *.TGZ, *.TAR.GZ,
// *.TBZ, *.TBZ2, *.TAR.BZ2, *.TXZ, *.TAR.XZ). What an archive is, its first bytes decide.
bool IsCandidateName(std::string_view name);

// Whether a member of this name may be an issue: *.NWS or *.TXT in any letter case.
bool IsIssueName(std::string_view name);

// Walks dir and every folder below it. Symbolic links to folders are never followed (so no
// loop); links to regular files are taken as the files. A folder that cannot be read is
// skipped and counted. Only names IsCandidateName takes are looked at beyond their name.
WalkResult WalkDirectory(const std::string& dir);

// The files of the names given on a command line: each regular file named (through links),
// each folder walked as WalkDirectory walks it, with where below it prefixed by the name as
// given; every other name (missing, a device, a pipe) skipped and counted.
WalkResult WalkNames(const std::vector<std::string>& names);

}  // namespace quire
