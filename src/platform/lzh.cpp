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

// ---- The archive as liblhasa reads it ------------------------------------------------------

// The archive's bytes through a buffer of their own: liblhasa's decoders ask for one byte at
// a time.
class ArchiveBytes {
  public:
    ArchiveBytes(UniqueFd fd, off_t size) : fd_(std::move(fd)), size_(size) {}

    // Whether the archive ended inside something that was still to be read: a header, or
    // the data of a member passed over.
    bool Truncated() const { return truncated_; }

    int Read(unsigned char* out, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            if (pos_ == len_ && !Refill()) {
                break;
            }
            const std::size_t n = std::min(size - done, len_ - pos_);
            std::memcpy(out + done, buffer_.data() + pos_, n);
            pos_ += n;
            done += n;
        }
        // A read cut short is the end of the archive only where it met the end byte (0).
        truncated_ = truncated_ || (done > 0 && done < size && out[0] != 0);
        return done > 0 || !failed_ ? static_cast<int>(done) : -1;
    }

    bool Skip(std::size_t size) {
        const std::size_t buffered = len_ - pos_;
        if (size <= buffered) {
            pos_ += size;
            return true;
        }
        pos_ = len_ = 0;
        const off_t at = ::lseek(fd_.get(), static_cast<off_t>(size - buffered), SEEK_CUR);
        truncated_ = truncated_ || at > size_;
        return at >= 0;
    }

  private:
    bool Refill() {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
            if (n > 0) {
                pos_ = 0;
                len_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            failed_ = n < 0;
            return false;
        }
    }

    UniqueFd fd_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(1 << 16);
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool failed_ = false;
    off_t size_;
    bool truncated_ = false;
};

int ReadArchive(void* handle, void* buf, size_t buf_len) {
    return static_cast<ArchiveBytes*>(handle)->Read(static_cast<unsigned char*>(buf), buf_len);
}

int SkipArchive(void* handle, size_t bytes) {
    return static_cast<ArchiveBytes*>(handle)->Skip(bytes) ? 1 : 0;
}

void CloseArchive(void*) {}  // the bytes belong to ArchiveReader

LHAInputStreamType kArchiveType = {ReadArchive, SkipArchive, CloseArchive};

// An open archive and liblhasa's reader of it.
class ArchiveReader {
  public:
    explicit ArchiveReader(const std::string& path) {
        // O_NONBLOCK: a FIFO put in the archive's place must not hold the program.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return;
        }
        bytes_ = std::make_unique<ArchiveBytes>(std::move(fd), st.st_size);
        stream_ = lha_input_stream_new(&kArchiveType, bytes_.get());
        if (stream_ != nullptr) {
            reader_ = lha_reader_new(stream_);
        }
    }
    ~ArchiveReader() {
        if (reader_ != nullptr) {
            lha_reader_free(reader_);
        }
        if (stream_ != nullptr) {
            lha_input_stream_free(stream_);
        }
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool IsOpen() const { return reader_ != nullptr; }
    LHAFileHeader* Next() { return lha_reader_next_file(reader_); }
    std::size_t Read(void* buf, std::size_t size) { return lha_reader_read(reader_, buf, size); }
    bool CurrentIsFake() { return lha_reader_current_is_fake(reader_) != 0; }
    bool Truncated() const { return bytes_->Truncated(); }

  private:
    std::unique_ptr<ArchiveBytes> bytes_;
    LHAInputStream* stream_ = nullptr;
    LHAReader* reader_ = nullptr;
};

// The last component of a stored name; DOS archives separate with '\'.
std::string_view LastComponent(std::string_view name) {
    const std::string_view::size_type cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A member that holds a plain file's data: not a directory or a link (both stored with the
// directory method), nor, where Unix permissions are given, any other kind of file.
bool IsRegularFile(const LHAFileHeader& header) {
    if (header.filename == nullptr || header.symlink_target != nullptr ||
        std::strcmp(header.compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
        return false;
    }
    const unsigned type = header.unix_perms & S_IFMT;
    return !LHA_FILE_HAVE_EXTRA(&header, LHA_FILE_UNIX_PERMS) || type == 0 || type == S_IFREG;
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
        if (archive.CurrentIsFake() || !IsRegularFile(*header) ||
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
