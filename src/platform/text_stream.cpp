#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quire {

TextStream::~TextStream() {
    Close();
}

TextStream::TextStream(TextStream&& other) noexcept {
    *this = std::move(other);
}

TextStream& TextStream::operator=(TextStream&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        marks_ = std::move(other.marks_);
        ends_ = std::move(other.ends_);
        ends_count_ = std::exchange(other.ends_count_, 0);
        ends_ready_ = std::exchange(other.ends_ready_, false);
        pos_ = std::exchange(other.pos_, 0);
        len_ = std::exchange(other.len_, 0);
        buffer_start_ = std::exchange(other.buffer_start_, 0);
        chunk_size_ = std::exchange(other.chunk_size_, 0);
        eof_ = std::exchange(other.eof_, false);
        error_ = std::exchange(other.error_, false);
        at_ctrl_z_ = std::exchange(other.at_ctrl_z_, false);
        end_pending_ = std::exchange(other.end_pending_, false);
    }
    return *this;
}

bool TextStream::Open(const std::string& path, std::size_t buffer_size) {
    Close();
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; Open refuses it below.
    return Open(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), buffer_size);
}

bool TextStream::Open(UniqueFd file, std::size_t buffer_size) {
    Close();
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::lseek(file.get(), 0, SEEK_SET) != 0) {
        return false;
    }
    // Regular files ignore O_NONBLOCK; it is cleared all the same so reads behave plainly.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = file.Release();
    // A chunk need not be larger than the file: a small one's buffer then costs no more than
    // the file, and every size gives the same reads, should the file grow.
    constexpr std::size_t kPage = 4096;
    const auto file_bytes = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    chunk_size_ = std::clamp(std::min(buffer_size, (file_bytes / kPage + 1) * kPage),
                             std::size_t{2}, std::max<std::size_t>(buffer_size, 2));
    buffer_.assign(kWindow + chunk_size_ + kWindow, 0);
    // Marks are looked at up to two words past the one of the last valid byte.
    marks_.assign(buffer_.size() / 64 + 3, 0);
    ends_.reset(new std::uint32_t[buffer_.size() + 8]);
    ends_ready_ = false;
    pos_ = len_ = kWindow;
    buffer_start_ = -static_cast<std::int64_t>(kWindow);
    eof_ = error_ = at_ctrl_z_ = end_pending_ = false;
    return true;
}

std::int64_t TextStream::SizeNow() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

bool TextStream::IsUsersOwn() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && quire::IsUsersOwn(st);
}

void TextStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!buffer_.empty()) {
        // Tell() keeps giving the offset of the last read's first byte, as it did.
        buffer_start_ += static_cast<std::int64_t>(kWindow);
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    marks_.clear();
    marks_.shrink_to_fit();
    ends_.reset();
    ends_ready_ = false;
    pos_ = len_ = 0;
    end_pending_ = false;
}

bool TextStream::Fill() {
    if (pos_ < len_) {
        return true;
    }
    if (fd_ < 0 || error_) {
        return false;
    }
    buffer_start_ += static_cast<std::int64_t>(len_) - static_cast<std::int64_t>(kWindow);
    pos_ = len_ = kWindow;
    if (end_pending_) {
        // FillKeepingTail met the end already; this is the read it stood for.
        end_pending_ = false;
        return false;
    }
    if (!ReadChunk()) {
        return false;
    }
    MarkBuffer();
    return true;
}

void TextStream::MarkBuffer() {
    // Whole words up to the last valid byte; the tail pad keeps the bytes past it readable.
    MarkBlock(ActiveMarkKernel(), buffer_.data(), (len_ + 63) / 64, marks_.data());
    ends_ready_ = false;
}

void TextStream::ListEnds() {
    const std::size_t words = (len_ + 63) / 64;
    std::size_t n = ListMarks(ActiveMarkKernel(), marks_.data(), words, ends_.get());
    // Nothing past the valid bytes: the last word may hold marks of bytes after them.
    while (n > 0 && ends_[n - 1] >= len_) {
        --n;
    }
    ends_count_ = n;
    ends_ready_ = true;
}

std::size_t TextStream::FindLineEnd(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n' || c == '\r' || c == kCtrlZ || c == '\0') {
            return i;
        }
    }
    return size;
}

bool TextStream::ReadChunk() {
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data() + kWindow, chunk_size_);
        if (n > 0) {
            len_ = kWindow + static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            error_ = true;
            return false;
        }
    }
}

bool TextStream::FillKeepingTail() {
    const std::size_t rest = len_ - pos_;
    buffer_start_ += static_cast<std::int64_t>(len_) - static_cast<std::int64_t>(kWindow);
    std::memmove(buffer_.data() + kWindow - rest, buffer_.data() + pos_, rest);
    pos_ = kWindow - rest;
    len_ = kWindow;
    const bool read = ReadChunk();
    MarkBuffer();  // the kept bytes moved, whether or not new ones came
    if (read) {
        return true;
    }
    // At the end of the file the unread bytes are still to be delivered; the read that
    // ReadLine's refill would make after them has been made.
    end_pending_ = !error_;
    return false;
}

bool TextStream::Seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) {
        return false;
    }
    // A seek starts afresh: a read error or the end met before is forgotten.
    eof_ = false;
    error_ = false;
    at_ctrl_z_ = false;
    end_pending_ = false;
    // A position inside the bytes of the last read needs no system call; the viewer seeks
    // before every line it shows.
    if (offset >= buffer_start_ + static_cast<std::int64_t>(kWindow) &&
        offset <= buffer_start_ + static_cast<std::int64_t>(len_)) {
        pos_ = static_cast<std::size_t>(offset - buffer_start_);
        return true;
    }
    if (::lseek(fd_, offset, SEEK_SET) < 0) {
        error_ = true;
        return false;
    }
    buffer_start_ = offset - static_cast<std::int64_t>(kWindow);
    pos_ = len_ = kWindow;
    return true;
}

char* TextStream::ReadLine(char* buf, int size) {
    if (buf == nullptr || size <= 0 || fd_ < 0) {
        return nullptr;
    }
    if (size == 1) {
        buf[0] = '\0';  // room for the terminator only, as fgets gives
        return buf;
    }
    const std::size_t limit = static_cast<std::size_t>(size) - 1;
    // Most lines lie whole in the buffer and end in LF or CR LF: take those in one step. Any
    // other case is left, with nothing changed, to the loop below.
    if (!at_ctrl_z_ && pos_ < len_ && limit > 0) {
        const unsigned char* start = buffer_.data() + pos_;
        const std::size_t avail = std::min(len_ - pos_, limit);
        const std::size_t run = FindLineEnd(start, avail);
        if (run < avail) {
            std::size_t used = 0;
            if (start[run] == '\n') {
                used = run + 1;
            } else if (start[run] == '\r' && run + 1 < len_ - pos_ && start[run + 1] == '\n') {
                used = run + 2;
            }
            if (used != 0) {
                std::memcpy(buf, start, run);
                buf[run] = '\n';
                buf[run + 1] = '\0';
                pos_ += used;
                return buf;
            }
        }
    }
    std::size_t n = 0;
    bool line_done = false;
    while (n < limit && !line_done) {
        if (at_ctrl_z_ || !Fill()) {
            eof_ = true;
            break;
        }
        const unsigned char* start = buffer_.data() + pos_;
        const std::size_t avail = std::min(len_ - pos_, limit - n);
        // Copy the run up to the first byte that needs a decision: a newline ends the line,
        // a CR may begin a CR LF pair, a Ctrl-Z ends the input, and a NUL is kept as any
        // other byte (only a view has to stop at one).
        const std::size_t run = FindLineEnd(start, avail);
        std::memcpy(buf + n, start, run);
        n += run;
        pos_ += run;
        if (run == avail) {
            continue;
        }
        const unsigned char c = start[run];
        if (c == '\0') {
            buf[n++] = '\0';
            ++pos_;
            continue;
        }
        if (c == kCtrlZ) {
            at_ctrl_z_ = true;
            eof_ = true;
            break;
        }
        ++pos_;
        if (c == '\n') {
            buf[n++] = '\n';
            line_done = true;
        } else if (Fill() && buffer_[pos_] == '\n') {
            // CR LF, possibly split across a refill, is one newline.
            ++pos_;
            buf[n++] = '\n';
            line_done = true;
        } else {
            buf[n++] = '\r';
        }
    }
    if (n == 0) {
        return nullptr;
    }
    buf[n] = '\0';
    return buf;
}

bool TextStream::ReadLineViewSlow(char* buf, int size, const char** data, std::size_t* length) {
    // The inline part took the lines that lie whole in the buffer; here the buffer may need a
    // refill first, or end inside the line. A NUL, a lone CR, a Ctrl-Z or a line longer than
    // size - 1 goes the copying way, which settles them.
    if (buf != nullptr && size > 1 && static_cast<std::size_t>(size) - 1 <= kWindow &&
        fd_ >= 0 && !at_ctrl_z_) {
        if (pos_ == len_ && !Fill()) {
            eof_ = true;  // as ReadLine, which would have made the same read first
            return false;
        }
        const std::size_t limit = static_cast<std::size_t>(size) - 1;
        for (bool refilled = false;; refilled = true) {
            const unsigned char* start = buffer_.data() + pos_;
            const std::size_t rest = len_ - pos_;
            const std::size_t avail = std::min(rest, limit);
            const std::size_t run = FindLineEnd(start, avail);
            bool cut_by_buffer = run == avail && rest < limit;
            if (run < avail) {
                if (start[run] == '\n') {
                    *data = reinterpret_cast<const char*>(start);
                    *length = run;
                    pos_ += run + 1;
                    return true;
                }
                if (start[run] == '\r' && run + 1 < rest && start[run + 1] == '\n') {
                    *data = reinterpret_cast<const char*>(start);
                    *length = run;
                    pos_ += run + 2;
                    return true;
                }
                cut_by_buffer = start[run] == '\r' && run + 1 == rest;
            }
            // The buffer ends inside the line (or between its CR and what follows): read on
            // as ReadLine would, but with the line's start kept in front of the new bytes.
            // They are at most limit <= kWindow bytes, so they fit there.
            if (!cut_by_buffer || refilled || error_ || !FillKeepingTail()) {
                break;
            }
        }
    }
    if (ReadLine(buf, size) == nullptr) {
        return false;
    }
    std::size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        --n;
    }
    *data = buf;
    *length = n;
    return true;
}

}  // namespace quire
