#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quire::testing {

// One member of an LHarc archive as the tests write it: stored as it is (method -lh0-), with
// the header of the given level (0, 1 or 2) laid out as the published LHA header description
// has it, header checksum and CRCs included.
struct LzhMember {
    std::string name;       // the file name; at level 0 it may carry a path ("..\\X.NWS")
    std::string data;
    int level = 0;
    std::string directory;  // levels 1 and 2: the stored directory, '/' between parts
    std::string method = "-lh0-";
    // Level 2: Unix permissions, with the file type bits (0 leaves them out), and for a
    // symbolic link its target, stored after the name as "name|target".
    unsigned unix_mode = 0;
    std::string link_target;
    // The size the header declares, when it is not data's: a header that promises more (or
    // less) than follows it. The CRC is still data's.
    std::optional<std::uint64_t> declared_size;
};

// The header of a member, followed directly by its data in an archive.
std::string LzhHeader(const LzhMember& member);

// An archive of the members, in order, ended by the end-of-archive byte.
std::string LzhArchive(const std::vector<LzhMember>& members);

// The same CRC-16 the archives keep, worked out here on its own: polynomial 0xA001
// (reflected), starting from 0.
std::uint16_t LzhCrc(const std::string& bytes);

}  // namespace quire::testing
