#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/limits.h"
#include "platform/unique_fd.h"

namespace quire {

// The archives the system reads members of, told by their first bytes.
enum class ArchiveKind {
    kNone,
    kZip,
    kSevenZip,
    kTar,         // plain, or compressed with gzip, bzip2 or xz
    kLzh,         // LHarc / LHA, any header level
};

// The bytes ArchiveKindOf needs to see at most (a tar's mark lies at 257).
inline constexpr std::size_t kArchiveMarkBytes = 512;

// The kind of archive a file is whose first bytes these are; kNone for anything else.
ArchiveKind ArchiveKindOf(std::string_view first_bytes);

// One regular file of an archive. The name is what the archive stores, '/' between its
// folders: a name to show (escaped), never a path to open.
struct ArchiveMember {
    std::string name;
    std::uint64_t size = 0;  // as the archive declares it
    std::int64_t mtime = 0;  // its modification time as stored, in seconds; 0 when none is
    std::size_t index = 0;   // its position among the archive's regular files, from 0
};

// How reading a member's data ended.
enum class MemberStatus {
    kRead,
    kDamaged,      // a failed check, truncated, or data that does not decode
    kUnsupported,  // compressed in a method that cannot be decoded, or encrypted
    kTooLarge,     // declared or found larger than the limit: nothing more is read
    kSystemError,  // no memory file could be made or written; error says why
};

struct MemberData {
    MemberStatus status = MemberStatus::kDamaged;
    int error = 0;  // errno, for kSystemError
    // For kRead: an anonymous memory file holding the data, open for reading at its start.
    UniqueFd file;
    std::uint64_t size = 0;
};

// Reads an archive's members one after another, whatever the kind: LZH through liblhasa,
// every other kind through libarchive. Only regular files are given: folders, links and
// devices never are.
class MemberReader {
  public:
    // The reader of the archive open on fd (read from its start); none when its first bytes
    // are no archive's. Members larger than limit are refused.
    static std::unique_ptr<MemberReader> Open(UniqueFd archive,
                                              std::uint64_t limit = kMaxIssueBytes);

    virtual ~MemberReader() = default;

    // Moves to the next regular file; false at the end, or when the archive cannot be read
    // further (Damaged() then says so).
    virtual bool Next(ArchiveMember& member) = 0;
    // The data of the member Next gave last; each member can be read once.
    virtual MemberData Read() = 0;
    // Whether the archive itself turned out damaged: truncated, or a header that does not
    // read. Members given before stay good.
    virtual bool Damaged() const = 0;
};

// A new anonymous memory file: no name anywhere in the file system, gone when closed.
UniqueFd MakeMemoryFile();

}  // namespace quire
