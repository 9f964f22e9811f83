#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quire {

namespace {
constexpr unsigned char kCtrlZ = 0x1A;
}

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
        pos_ = std::exchange(other.pos_, 0);
        len_ = std::exchange(other.len_, 0);
        buffer_start_ = std::exchange(other.buffer_start_, 0);
        eof_ = std::exchange(other.eof_, false);
        error_ = std::exchange(other.error_, false);
        at_ctrl_z_ = std::exchange(other.at_ctrl_z_, false);
    }
    return *this;
}

bool TextStream::Open(const std::string& path, std::size_t buffer_size) {
    Close();
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // O_NONBLOCK only kept a FIFO from blocking the open; regular files ignore it, but clear
    // it all the same so reads behave plainly.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    buffer_.assign(buffer_size < 2 ? 2 : buffer_size, 0);
    pos_ = len_ = 0;
    buffer_start_ = 0;
    eof_ = error_ = at_ctrl_z_ = false;
    return true;
}

void TextStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    pos_ = len_ = 0;
}

bool TextStream::Fill() {
    if (pos_ < len_) {
        return true;
    }
    if (fd_ < 0 || error_) {
        return false;
    }
    buffer_start_ += static_cast<std::int64_t>(len_);
    pos_ = len_ = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            len_ = static_cast<std::size_t>(n);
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

bool TextStream::Seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) {
        return false;
    }
    eof_ = false;
    at_ctrl_z_ = false;
    // A position inside the current buffer needs no system call; the viewer seeks before
    // every line it shows.
    if (offset >= buffer_start_ && offset <= buffer_start_ + static_cast<std::int64_t>(len_)) {
        pos_ = static_cast<std::size_t>(offset - buffer_start_);
        return true;
    }
    if (::lseek(fd_, offset, SEEK_SET) < 0) {
        error_ = true;
        return false;
    }
    error_ = false;
    buffer_start_ = offset;
    pos_ = len_ = 0;
    return true;
}

char* TextStream::ReadLine(char* buf, int size) {
    if (buf == nullptr || size <= 0 || fd_ < 0) {
        return nullptr;
    }
    const std::size_t limit = static_cast<std::size_t>(size) - 1;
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
        // a CR may begin a CR LF pair, a Ctrl-Z ends the input.
        std::size_t run = avail;
        if (const void* p = std::memchr(start, '\n', run)) {
            run = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - start);
        }
        if (const void* p = std::memchr(start, '\r', run)) {
            run = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - start);
        }
        if (const void* p = std::memchr(start, kCtrlZ, run)) {
            run = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - start);
        }
        std::memcpy(buf + n, start, run);
        n += run;
        pos_ += run;
        if (run == avail) {
            continue;
        }
        const unsigned char c = start[run];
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

}  // namespace quire
