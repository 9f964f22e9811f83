#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/progress.h"
#include "platform/unique_fd.h"

namespace quire {

// The CRC-16 that LHarc archives keep of each member's data: polynomial 0xA001 (reflected),
// starting from crc, 0 for the first bytes.
std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc = 0);

// How an extraction from an archive ended.
enum class ExtractStatus {
    kExtracted,
    kNoSuchMember,  // no regular file of that name in the archive
    kDamaged,       // not an archive, truncated, a failed check, or a method not known
    kFileExists,    // the name is taken in the directory extracted into
    kSystemError,   // the file could not be made or written; error says why
    kTooLarge,      // the member declares more than kMaxIssueBytes
    kNoSpace,       // the member declares more than the directory has free
    kStopped,       // the one watching the extraction stopped it
};

struct Extraction {
    ExtractStatus status = ExtractStatus::kNoSuchMember;
    int error = 0;  // errno, for kSystemError
    UniqueFd file;  // the extracted file, open for reading and writing, when kExtracted
    std::uint64_t size = 0;  // the member's declared size, once its header was found
    std::uint64_t free = 0;  // the directory's free bytes, for kNoSpace
};

// Extracts one member of the LHarc archive at archive_path: the first regular file whose name
// (the last component of its stored path) equals member_name, letters compared without regard
// to case. Its data is written to a new file called member_name in the directory dir_fd, made
// with CreateExtracted so that it counts as extracted from the moment it exists, and checked
// against the length and CRC-16 the member's header gives. Directories, links and devices in
// the archive are never made, and names are never taken as patterns. A member that declares
// more than kMaxIssueBytes, or more than the directory has free, is refused before anything
// is made, and no more than the declared size is ever written: data that runs longer is
// damage. progress, when given, is told the bytes written of the declared size as they go,
// and can stop the extraction (kStopped). Whatever fails, no file is left behind.
Extraction ExtractMember(const std::string& archive_path, std::string_view member_name,
                         int dir_fd, JobProgress* progress = nullptr);

}  // namespace quire
