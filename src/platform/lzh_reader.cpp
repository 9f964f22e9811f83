/*
 * Feeds liblhasa an archive's bytes through callbacks that share one buffered source, and judges
 * which headers stand for plain files. The constructor builds source, stream and reader in that
 * order, each resting on the one before. Reads and skips also note in the source when the file ran
 * out too early, which the reader then reports.
 */
#include "platform/lzh_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quire {

class LzhArchiveReader::Bytes {
  public:
    Bytes(UniqueFd fd, off_t size) : fd_(std::move(fd)), size_(size) {}

    // Whether the archive ended inside something that was still to be read: a header, or
    // the data of a member passed over.
    bool Truncated() const { return truncated_; }

    // Refills as often as needed, so a short count means the file ended or a read failed. Bytes
    // already copied are handed over even after a failure; -1 is for a failure that left none.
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
        // The descriptor already stands past the buffered bytes, so only the rest is sought: with
        // 100 buffered, skipping 300 seeks 200 on.
        pos_ = len_ = 0;
        const off_t at = ::lseek(fd_.get(), static_cast<off_t>(size - buffered), SEEK_CUR);
        // Seeking past the end succeeds, so only the offset reached shows the loss; landing
        // exactly on size_ is no truncation.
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

namespace {

using Bytes = LzhArchiveReader::Bytes;

int ReadArchive(void* handle, void* buf, size_t buf_len) {
    return static_cast<Bytes*>(handle)->Read(static_cast<unsigned char*>(buf), buf_len);
}

int SkipArchive(void* handle, size_t bytes) {
    return static_cast<Bytes*>(handle)->Skip(bytes) ? 1 : 0;
}

void CloseArchive(void*) {}  // the bytes belong to the reader

LHAInputStreamType kArchiveType = {ReadArchive, SkipArchive, CloseArchive};

}  // namespace

LzhArchiveReader::LzhArchiveReader(UniqueFd fd) {
    struct stat st {};
    // Skip needs a descriptor that can seek and a size to compare with. Returning here leaves
    // reader_ null, so IsOpen is false.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    bytes_ = std::make_unique<Bytes>(std::move(fd), st.st_size);
    stream_ = lha_input_stream_new(&kArchiveType, bytes_.get());
    if (stream_ != nullptr) {
        reader_ = lha_reader_new(stream_);
    }
}

LzhArchiveReader::~LzhArchiveReader() {
    // The reader uses the stream, so it goes first; bytes_, the stream's handle, outlives both as
    // a member.
    if (reader_ != nullptr) {
        lha_reader_free(reader_);
    }
    if (stream_ != nullptr) {
        lha_input_stream_free(stream_);
    }
}

bool LzhArchiveReader::Truncated() const {
    return bytes_ != nullptr && bytes_->Truncated();
}

bool IsRegularLzhFile(const LHAFileHeader& header) {
    if (header.filename == nullptr || header.symlink_target != nullptr ||
        std::strcmp(header.compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
        return false;
    }
    const unsigned type = header.unix_perms & S_IFMT;
    // The type bits count only when the header carries permissions, and 0 there names no kind, so
    // it passes.
    return !LHA_FILE_HAVE_EXTRA(&header, LHA_FILE_UNIX_PERMS) || type == 0 || type == S_IFREG;
}

}  // namespace quire
