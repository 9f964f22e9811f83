#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/line_length.h"
#include "platform/file_id.h"

namespace quire {

// A read-only file read the way DOS and OS/2 text streams read it: CR LF arrives as one
// newline, a lone CR stays a character, and a Ctrl-Z byte ends the input. Positions are raw
// byte offsets in the file, so a position taken before a read can be sought to and the same
// line read again.
class TextStream {
  public:
    // Bytes asked of each read. Where the bytes lie in the buffer is never seen from outside:
    // positions are file offsets and every size gives the same lines. A large read keeps the
    // system calls off the cost of reading a whole newsletter.
    static constexpr std::size_t kDefaultBufferSize = std::size_t{128} << 10;
    // The longest line ReadLineView hands over without copying: one newsletter read.
    static constexpr std::size_t kWindow = kLineChars;
    // The byte that ends the input.
    static constexpr unsigned char kCtrlZ = 0x1A;

    TextStream() = default;
    ~TextStream();
    TextStream(TextStream&& other) noexcept;
    TextStream& operator=(TextStream&& other) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Opens a readable regular file; anything else (a directory, a device, a missing or
    // unreadable file) leaves the stream closed and returns false.
    bool Open(const std::string& path, std::size_t buffer_size = kDefaultBufferSize);
    // The same for a file already open for reading, read from its start; the stream owns the
    // descriptor from now on (it is closed at once when refused).
    bool Open(UniqueFd file, std::size_t buffer_size = kDefaultBufferSize);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Which file is open; none when the stream is closed.
    std::optional<FileId> Identity() const { return IdentityOf(fd_); }
    // The open file's size now, in bytes; 0 when closed.
    std::int64_t SizeNow() const;
    // Whether the open file is the user's own (see IsUsersOwn); false when closed.
    bool IsUsersOwn() const;

    // As fgets: reads up to size - 1 characters, stopping after a newline, and terminates
    // them with a NUL. Returns null, leaving buf untouched, when nothing could be read.
    char* ReadLine(char* buf, int size);
    // What ReadLine(buf, size) would store, up to its first NUL and without the newline that
    // ends it, given as *data and *length. A line that lies whole in the buffer and holds no
    // NUL is not copied: *data then points into the stream's buffer and stays valid until the
    // next read, seek or close. Any other line is read into buf exactly as ReadLine reads it.
    // False where ReadLine would return null; the stream is then left as ReadLine leaves it.
    bool ReadLineView(char* buf, int size, const char** data, std::size_t* length) {
        // Inline, as the index and the viewer read every line of a newsletter this way and
        // most lines lie whole in the buffer, ending in LF or CR LF.
        if (buf != nullptr && size > 1 && static_cast<std::size_t>(size) - 1 <= kWindow &&
            !at_ctrl_z_ && pos_ < len_) {
            const unsigned char* start = buffer_.data() + pos_;
            const std::size_t rest = len_ - pos_;
            const std::size_t avail = std::min(rest, static_cast<std::size_t>(size) - 1);
            const std::size_t run = FindLineEndInWindow(start, avail);
            // run == avail: no line end within the line's room or the buffer's bytes.
            if (run < avail && start[run] == '\n') {
                *data = reinterpret_cast<const char*>(start);
                *length = run;
                pos_ += run + 1;
                return true;
            }
            if (run < avail && start[run] == '\r' && run + 1 < rest && start[run + 1] == '\n') {
                *data = reinterpret_cast<const char*>(start);
                *length = run;
                pos_ += run + 2;
                return true;
            }
        }
        return ReadLineViewSlow(buf, size, data, length);
    }

    // Raw byte offset of the next byte to be delivered.
    std::int64_t Tell() const { return buffer_start_ + static_cast<std::int64_t>(pos_); }
    // Moves to a raw byte offset from the start of the file and clears the end-of-file
    // indicator. Returns false for a negative offset or a closed stream.
    bool Seek(std::int64_t offset);

    bool Eof() const { return eof_; }
    bool Error() const { return error_; }

  private:
    // Offset of the first newline, CR, Ctrl-Z or NUL among bytes[0, size), or size when there
    // is none: the bytes at which a read has to decide something. kWindow bytes past
    // bytes + size must be readable (the buffer's tail pad sees to that).
    static std::size_t FindLineEnd(const unsigned char* bytes, std::size_t size);
    // The same within one window: size must not exceed kWindow.
    static std::size_t FindLineEndInWindow(const unsigned char* bytes, std::size_t size);
    // ReadLineView's way for every line the inline part does not take.
    bool ReadLineViewSlow(char* buf, int size, const char** data, std::size_t* length);
    // Makes at least one byte available at pos_; false at the end of the file or on error.
    bool Fill();
    // Reads the next buffer_size bytes of the file into the chunk area; false at the end of
    // the file or on error.
    bool ReadChunk();
    // With at most kWindow bytes unread, moves them to just before the chunk area and reads
    // the next chunk, the read Fill would make once they were used up, so that a line across
    // the two lies whole in the buffer.
    bool FillKeepingTail();

    // buffer_ holds kWindow bytes for a kept line start, then the chunk of each read (its
    // buffer_size bytes), then kWindow bytes that let a line's scan look past the chunk's end.
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;            // next byte in buffer_
    std::size_t len_ = 0;            // end of the valid bytes in buffer_
    std::int64_t buffer_start_ = 0;  // file offset of buffer_[0] (the chunk is at kWindow)
    std::size_t chunk_size_ = 0;     // bytes asked of each read
    bool eof_ = false;
    bool error_ = false;
    bool at_ctrl_z_ = false;  // a Ctrl-Z has been met at Tell(): nothing more is delivered
    bool end_pending_ = false;  // FillKeepingTail met the end; Fill reports it without a read
};

inline std::size_t TextStream::FindLineEnd(const unsigned char* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kWindow) {
        const std::size_t n = std::min(size - at, kWindow);
        const std::size_t run = FindLineEndInWindow(bytes + at, n);
        if (run < n) {
            return at + run;
        }
    }
    return size;
}

inline std::size_t TextStream::FindLineEndInWindow(const unsigned char* bytes, std::size_t size) {
#if defined(__SSE2__)
    static_assert(kWindow == 80);
    // All kWindow bytes are looked at at once: where in them a line ends differs from line to
    // line, and a loop's guess at which sixteen it is goes wrong too often. Every byte looked
    // for is below 0x1B, so one comparison finds the candidates; a tab or a form feed among
    // them leaves the rest to the exact scan below.
    const __m128i top = _mm_set1_epi8(static_cast<char>(kCtrlZ));
    auto candidates = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i found = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)));
    };
    const std::uint64_t low =
        candidates(0) | candidates(16) << 16 | candidates(32) << 32 | candidates(48) << 48;
    const std::uint64_t high = candidates(64) | std::uint64_t{1} << 16;  // bit 16: none of 80
    const std::uint64_t past_low = std::uint64_t{0} - static_cast<std::uint64_t>(low == 0);
    const std::size_t first =
        static_cast<std::size_t>(static_cast<std::uint64_t>(std::countr_zero(low)) +
                                 (static_cast<std::uint64_t>(std::countr_zero(high)) & past_low));
    if (first >= size) {
        return size;
    }
    constexpr std::uint32_t kLooked = 1u << '\n' | 1u << '\r' | 1u << kCtrlZ | 1u;
    if ((kLooked >> bytes[first]) & 1u) {
        return first;
    }
    std::size_t i = first + 1;
#else
    std::size_t i = 0;
#endif
    for (; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\n' || c == '\r' || c == kCtrlZ || c == '\0') {
            return i;
        }
    }
    return size;
}

}  // namespace quire
