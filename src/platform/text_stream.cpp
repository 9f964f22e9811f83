#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quire {

namespace {
constexpr unsigned char kCtrlZ = 0x1A;

// Offset of the first newline, CR or Ctrl-Z among bytes[0, size), or size when there is none.
// One pass instead of a memchr for each of the three: a line is only some forty bytes, so the
// calls' set-up cost more than the scanning.
std::size_t FindLineByte(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, cr)),
                         _mm_cmpeq_epi8(v, ctrl_z));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    for (; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n' || c == '\r' || c == kCtrlZ) {
            return i;
        }
    }
    return size;
}
}  // namespace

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
    // A seek starts afresh: a read error or the end met before is forgotten.
    eof_ = false;
    error_ = false;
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
    buffer_start_ = offset;
    pos_ = len_ = 0;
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
        const std::size_t run = FindLineByte(start, avail);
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
        // a CR may begin a CR LF pair, a Ctrl-Z ends the input.
        const std::size_t run = FindLineByte(start, avail);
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
