#include "platform/lzh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <lhasa.h>

#include "platform/ascii.h"
#include "platform/ends.h"
#include "platform/limits.h"
#include "platform/lzh_reader.h"
#include "platform/write_all.h"

namespace quire {

namespace {

// kCrcTables[0] gives the CRC of one byte; kCrcTables[k] the same byte followed by k zero
// bytes, so that eight bytes are taken in one step.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        tables[0][n] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned n = 0; n < 256; ++n) {
            const std::uint16_t previous = tables[k - 1][n];
            tables[k][n] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// An open archive and liblhasa's reader of it.
class ArchiveReader : public LzhArchiveReader {
  public:
    explicit ArchiveReader(const std::string& path) : LzhArchiveReader(OpenArchive(path)) {}

  private:
    // O_NONBLOCK: a FIFO put in the archive's place must not hold the program.
    static UniqueFd OpenArchive(const std::string& path) {
        return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    }
};

// The last component of a stored name; DOS archives separate with '\'.
std::string_view LastComponent(std::string_view name) {
    const std::string_view::size_type cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

Extraction Failed(ExtractStatus status, int error = 0) {
    Extraction result;
    result.status = status;
    result.error = error;
    return result;
}

// Refuses a member that cannot be taken out whole before anything is made: more than an issue
// can be, or more than the directory has room for.
std::optional<Extraction> RefuseSize(std::uint64_t size, int dir_fd) {
    Extraction refused = Failed(ExtractStatus::kTooLarge);
    refused.size = size;
    if (size > kMaxIssueBytes) {
        return refused;
    }
    struct statvfs fs {};
    if (::fstatvfs(dir_fd, &fs) == 0) {
        const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
        if (size > free) {
            refused.status = ExtractStatus::kNoSpace;
            refused.free = free;
            return refused;
        }
    }
    return std::nullopt;
}

// Copies the current member's data into file, no more than the header declares, and checks it
// against the header.
Extraction CopyMember(ArchiveReader& archive, const LHAFileHeader& header, UniqueFd file,
                      JobProgress* progress) {
    std::vector<unsigned char> buffer(1 << 16);
    std::uint16_t crc = 0;
    const std::uint64_t declared = header.length;
    std::uint64_t total = 0;
    for (;;) {
        if (progress != nullptr && !progress->Advance(total, declared)) {
            return Failed(ExtractStatus::kStopped);
        }
        const std::size_t n = archive.Read(buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n > declared - total) {
            return Failed(ExtractStatus::kDamaged);  // more data than the header declares
        }
        total += n;
        const std::string_view data(reinterpret_cast<const char*>(buffer.data()), n);
        crc = Crc16(data, crc);
        if (const int error = WriteAll(file.get(), data)) {
            return Failed(ExtractStatus::kSystemError, error);
        }
    }
    if (total != declared || crc != header.crc) {
        return Failed(ExtractStatus::kDamaged);
    }
    Extraction done = Failed(ExtractStatus::kExtracted);
    done.file = std::move(file);
    return done;
}

}  // namespace

std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    const auto& t = kCrcTables;
    for (; size >= 8; p += 8, size -= 8) {
        const unsigned x = crc ^ (p[0] | p[1] << 8);
        crc = static_cast<std::uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                         t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; size > 0; ++p, --size) {
        crc = static_cast<std::uint16_t>(t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

Extraction ExtractMember(const std::string& archive_path, std::string_view member_name,
                         int dir_fd, JobProgress* progress) {
    ArchiveReader archive(archive_path);
    if (!archive.IsOpen()) {
        return Failed(ExtractStatus::kDamaged);
    }
    bool any_member = false;
    while (LHAFileHeader* header = archive.Next()) {
        any_member = true;
        if (archive.CurrentIsFake() || !IsRegularLzhFile(*header) ||
            !EqualsNoCase(LastComponent(header->filename), member_name)) {
            continue;
        }
        if (std::optional<Extraction> refused = RefuseSize(header->length, dir_fd)) {
            return std::move(*refused);
        }
        UniqueFd file(CreateExtracted(dir_fd, std::string(member_name)));
        if (!file) {
            const int error = errno;
            return Failed(error == EEXIST ? ExtractStatus::kFileExists
                                          : ExtractStatus::kSystemError,
                          error);
        }
        Extraction result = CopyMember(archive, *header, std::move(file), progress);
        if (result.status != ExtractStatus::kExtracted) {
            RemoveExtracted();
        }
        result.size = header->length;
        return result;
    }
    // Not one header read, or the archive ended inside one: the member may have been lost.
    return Failed(any_member && !archive.Truncated() ? ExtractStatus::kNoSuchMember
                                                      : ExtractStatus::kDamaged);
}

}  // namespace quire
