/*
 * Opens an archive from a descriptor and hands out its regular files one at a time, each unpacked
 * whole into a memory file. MemberReader::Open picks the format from the first bytes and builds
 * one of two readers, over libarchive for ZIP, 7z and tar or over LzhArchiveReader for LZH. Next
 * moves to the following regular file and describes it; Read then gives the data of that same
 * member, so it has to come before another Next. A failed Read is told by the status of its
 * MemberData, while Damaged speaks for the archive as a whole.
 */
#include "platform/archive.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/lzh.h"
#include "platform/lzh_reader.h"
#include "platform/write_all.h"

namespace quire {

namespace {

// Both the block size libarchive reads the descriptor in and the size of the buffers members are
// copied through.
constexpr std::size_t kChunk = std::size_t{64} << 10;

bool IsLzhMethod(std::string_view method) {
    // "-lh5-", "-lzs-", "-pm2-": a dash, two letters of the family, one character, a dash.
    return method.size() == 5 && method[0] == '-' && method[4] == '-' &&
           (method.substr(1, 2) == "lh" || method.substr(1, 2) == "lz" ||
            method.substr(1, 2) == "pm");
}

// error is an errno for kSystemError and stays 0 for the other statuses.
MemberData Failed(MemberStatus status, int error = 0) {
    MemberData data;
    data.status = status;
    data.error = error;
    return data;
}

// Collects a member's data in a memory file, refusing it once it passes the limit.
class MemoryFileWriter {
  public:
    explicit MemoryFileWriter(std::uint64_t limit) : limit_(limit), file_(MakeMemoryFile()) {
        // A file that could not be made leaves its errno here, so Append refuses from the start
        // and Finish reports kSystemError.
        error_ = file_ ? 0 : errno;
    }

    bool Ok() const { return error_ == 0 && !too_large_; }
    bool Append(const char* data, std::size_t size) {
        if (!Ok()) {
            return false;
        }
        // size_ never passes limit_, so this subtraction cannot wrap, where size_ + size could.
        // With a limit of 100 and 60 stored, 40 more bytes fit, while 41 are refused and none of
        // them written.
        if (size > limit_ - size_) {
            too_large_ = true;
            return false;
        }
        if (const int error = WriteAll(file_.get(), std::string_view(data, size))) {
            error_ = error;
            return false;
        }
        size_ += size;
        return true;
    }
    // The data as a member's, or why there is none.
    MemberData Finish() {
        if (error_ != 0) {
            return Failed(MemberStatus::kSystemError, error_);
        }
        if (too_large_) {
            return Failed(MemberStatus::kTooLarge);
        }
        // The writes left the offset at the end; whoever reads the file next starts at its first
        // byte.
        if (::lseek(file_.get(), 0, SEEK_SET) != 0) {
            return Failed(MemberStatus::kSystemError, errno);
        }
        MemberData data;
        data.status = MemberStatus::kRead;
        // The file leaves the writer here, so Finish is for one call, after the last Append.
        data.file = std::move(file_);
        data.size = size_;
        return data;
    }

  private:
    std::uint64_t limit_;
    UniqueFd file_;
    std::uint64_t size_ = 0;
    int error_ = 0;
    bool too_large_ = false;
};

// ---- libarchive: ZIP, 7z, tar ----------------------------------------------------------------

class LibarchiveReader : public MemberReader {
  public:
    LibarchiveReader(UniqueFd fd, ArchiveKind kind, std::uint64_t limit)
        : fd_(std::move(fd)), limit_(limit), archive_(archive_read_new()) {
        // Marked damaged so that Next gives false without touching the null archive_.
        if (archive_ == nullptr) {
            damaged_ = true;
            return;
        }
        // Only the format already recognised is switched on, so libarchive does not try the
        // others.
        switch (kind) {
            case ArchiveKind::kZip:
                archive_read_support_format_zip(archive_);
                break;
            case ArchiveKind::kSevenZip:
                archive_read_support_format_7zip(archive_);
                break;
            default:
                // kTar also stands for the gzip, bzip2 and xz marks, so all three filters are
                // enabled and libarchive finds which of them applies, if any.
                archive_read_support_format_tar(archive_);
                archive_read_support_filter_gzip(archive_);
                archive_read_support_filter_bzip2(archive_);
                archive_read_support_filter_xz(archive_);
                break;
        }
        damaged_ = archive_read_open_fd(archive_, fd_.get(), kChunk) != ARCHIVE_OK;
    }
    // This body runs before the members are destroyed, so libarchive is finished with the
    // descriptor while fd_ still holds it open.
    ~LibarchiveReader() override {
        if (archive_ != nullptr) {
            archive_read_free(archive_);
        }
    }
    LibarchiveReader(const LibarchiveReader&) = delete;
    LibarchiveReader& operator=(const LibarchiveReader&) = delete;

    bool Next(ArchiveMember& member) override {
        while (!damaged_) {
            archive_entry* entry = nullptr;
            const int result = archive_read_next_header(archive_, &entry);
            if (result == ARCHIVE_EOF) {
                return false;
            }
            // The codes fall as they worsen: ARCHIVE_OK is 0, ARCHIVE_WARN -20, ARCHIVE_FAILED
            // -25, ARCHIVE_FATAL -30. A warning still gives a usable entry; anything lower ends
            // the archive.
            if (result < ARCHIVE_WARN) {
                damaged_ = true;
                return false;
            }
            if (archive_entry_filetype(entry) != AE_IFREG) {
                continue;
            }
            const char* name = archive_entry_pathname(entry);
            member.name = name != nullptr ? name : "";
            // Some archives do not state a size ahead of the data. It is then 0, which passes the
            // first test in Read and leaves the limit to MemoryFileWriter.
            member.size = archive_entry_size_is_set(entry) != 0
                              ? static_cast<std::uint64_t>(archive_entry_size(entry))
                              : 0;
            member.mtime = archive_entry_mtime_is_set(entry) != 0 ? archive_entry_mtime(entry) : 0;
            // Counts regular files only: for a folder followed by two files, the files get 0 and
            // 1.
            member.index = next_index_++;
            // Kept for Read, because the entry belongs to libarchive and is reused for the next
            // header.
            encrypted_ = archive_entry_is_encrypted(entry) != 0;
            declared_ = member.size;
            return true;
        }
        return false;
    }

    MemberData Read() override {
        if (encrypted_) {
            return Failed(MemberStatus::kUnsupported);
        }
        // Refuses by the stated size before anything is unpacked; the writer still counts the real
        // bytes, since the stated size may be absent or wrong.
        if (declared_ > limit_) {
            return Failed(MemberStatus::kTooLarge);
        }
        MemoryFileWriter out(limit_);
        std::vector<char> buffer(kChunk);
        for (;;) {
            const la_ssize_t n = archive_read_data(archive_, buffer.data(), buffer.size());
            if (n == 0) {
                break;
            }
            if (n < 0) {
                // Only a fatal error ends the archive. After a lesser one this member is lost, but
                // Next can still go on to those behind it.
                if (n == ARCHIVE_FATAL) {
                    damaged_ = true;
                }
                return Failed(IsUnsupported() ? MemberStatus::kUnsupported
                                              : MemberStatus::kDamaged);
            }
            // The writer remembers why it refused, and Finish turns that into the status.
            if (!out.Append(buffer.data(), static_cast<std::size_t>(n))) {
                break;
            }
        }
        return out.Finish();
    }

    bool Damaged() const override { return damaged_; }

  private:
    // libarchive tells a method it cannot decode only by its message ("Unsupported ZIP
    // compression method", "Unsupported compression", "... is unsupported").
    bool IsUnsupported() const {
        // The first letters are left out so that "Unsupported" and "unsupported", or "Encrypted"
        // and "encrypted", match alike.
        const char* message = archive_error_string(archive_);
        return message != nullptr &&
               (std::strstr(message, "nsupported") != nullptr ||
                std::strstr(message, "ncrypt") != nullptr);
    }

    UniqueFd fd_;
    std::uint64_t limit_;
    struct archive* archive_;
    bool damaged_ = false;
    bool encrypted_ = false;
    std::uint64_t declared_ = 0;
    std::size_t next_index_ = 0;
};

// ---- liblhasa: LZH ---------------------------------------------------------------------------

class LzhReader : public MemberReader {
  public:
    LzhReader(UniqueFd fd, std::uint64_t limit) : archive_(std::move(fd)), limit_(limit) {}

    bool Next(ArchiveMember& member) override {
        if (!archive_.IsOpen()) {
            return false;
        }
        while (LHAFileHeader* header = archive_.Next()) {
            if (archive_.CurrentIsFake() || !IsRegularLzhFile(*header)) {
                continue;
            }
            // Points at the member just described until Read uses it up or Next moves on.
            header_ = header;
            member.name.clear();
            // The folder comes apart from the file name and may lack its last slash: "news" and
            // "news/" both give "news/a.nws".
            if (header->path != nullptr) {
                member.name = header->path;
                if (!member.name.empty() && member.name.back() != '/') {
                    member.name += '/';
                }
            }
            member.name += header->filename;
            member.size = header->length;
            member.mtime = header->timestamp;
            member.index = next_index_++;
            return true;
        }
        header_ = nullptr;
        return false;
    }

    MemberData Read() override {
        if (header_ == nullptr) {
            return Failed(MemberStatus::kDamaged);
        }
        const LHAFileHeader& header = *header_;
        // Cleared because the data can be read once: a second Read before the next Next gives
        // kDamaged.
        header_ = nullptr;
        if (header.length > limit_) {
            return Failed(MemberStatus::kTooLarge);
        }
        // Asked before reading, so a method without a decoder is told apart from broken data.
        if (lha_decoder_for_name(const_cast<char*>(header.compress_method)) == nullptr) {
            return Failed(MemberStatus::kUnsupported);
        }
        MemoryFileWriter out(limit_);
        std::vector<char> buffer(kChunk);
        std::uint64_t total = 0;
        std::uint16_t crc = 0;
        for (;;) {
            const std::size_t n = archive_.Read(buffer.data(), buffer.size());
            if (n == 0) {
                break;
            }
            total += n;
            // The CRC so far goes back in as the start value, so the result covers the whole
            // member and not just its last chunk.
            crc = Crc16(std::string_view(buffer.data(), n), crc);
            if (!out.Append(buffer.data(), n)) {
                break;
            }
        }
        MemberData data = out.Finish();
        // Checked only after a full read, so kTooLarge and kSystemError keep their own status. The
        // length catches data that ends early, the CRC data that was altered.
        if (data.status == MemberStatus::kRead && (total != header.length || crc != header.crc)) {
            return Failed(MemberStatus::kDamaged);
        }
        return data;
    }

    bool Damaged() const override { return !archive_.IsOpen() || archive_.Truncated(); }

  private:
    LzhArchiveReader archive_;
    std::uint64_t limit_;
    LHAFileHeader* header_ = nullptr;
    std::size_t next_index_ = 0;
};

}  // namespace

// Judges by the outermost bytes alone: a gzip, bzip2 or xz file counts as kTar whatever it holds.
// A start too short for a mark simply does not match it.
ArchiveKind ArchiveKindOf(std::string_view b) {
    // The second mark is the end record, with which a ZIP without members begins.
    if (b.starts_with("PK\x03\x04") || b.starts_with("PK\x05\x06")) {
        return ArchiveKind::kZip;
    }
    if (b.starts_with(std::string_view("7z\xBC\xAF\x27\x1C", 6))) {
        return ArchiveKind::kSevenZip;
    }
    if (b.starts_with("\x1F\x8B") || b.starts_with("BZh") ||
        b.starts_with(std::string_view("\xFD" "7zXZ\0", 6))) {
        return ArchiveKind::kTar;
    }
    // The mark fills bytes 257 to 261, hence at least 262 bytes.
    if (b.size() >= 262 && b.substr(257, 5) == "ustar") {
        return ArchiveKind::kTar;
    }
    // Every LHarc header level has the method at offset 2 and the level at offset 20.
    if (b.size() >= 21 && IsLzhMethod(b.substr(2, 5)) && static_cast<unsigned char>(b[20]) <= 3) {
        return ArchiveKind::kLzh;
    }
    return ArchiveKind::kNone;
}

// Null when the file is empty, cannot be read or has no known mark. The descriptor is taken over
// in each case, also when null comes back.
std::unique_ptr<MemberReader> MemberReader::Open(UniqueFd archive, std::uint64_t limit) {
    char mark[kArchiveMarkBytes];
    const ssize_t n = ::pread(archive.get(), mark, sizeof mark, 0);
    if (n <= 0) {
        return nullptr;
    }
    const ArchiveKind kind = ArchiveKindOf(std::string_view(mark, static_cast<std::size_t>(n)));
    // pread leaves the offset where the caller had it, so it is set to the start before a reader
    // takes the descriptor.
    if (kind == ArchiveKind::kNone || ::lseek(archive.get(), 0, SEEK_SET) != 0) {
        return nullptr;
    }
    if (kind == ArchiveKind::kLzh) {
        return std::make_unique<LzhReader>(std::move(archive), limit);
    }
    return std::make_unique<LibarchiveReader>(std::move(archive), kind, limit);
}

// The file has no path and goes when its last descriptor closes. On failure the result is empty
// and errno is left set, which MemoryFileWriter reads at once.
UniqueFd MakeMemoryFile() {
    return UniqueFd(::memfd_create("quire-member", MFD_CLOEXEC));
}

}  // namespace quire
