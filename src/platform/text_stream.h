#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

#include "platform/line_length.h"
#include "platform/file_id.h"
#include "platform/line_marks.h"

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
    // The open file's descriptor, for reading it by offset (pread) without moving the stream;
    // -1 when closed.
    int Descriptor() const { return fd_; }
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
        // Inline, as the viewer reads every line of a piece this way and most lines lie whole
        // in the buffer.
        const std::size_t limit = static_cast<std::size_t>(size) - 1;
        if (buf != nullptr && size > 1 && limit <= kWindow && !at_ctrl_z_) {
            std::size_t used = 0;
            if (FastRead(pos_, len_, limit, length, &used)) {
                *data = reinterpret_cast<const char*>(buffer_.data() + pos_);
                pos_ += used;
                return true;
            }
        }
        return ReadLineViewSlow(buf, size, data, length);
    }

    // One line as ReadLineView(buf, kLineBufferSize, ...) hands it over, and where it began.
    struct LineRead {
        std::int64_t at;  // Tell() before the read
        const char* data;
        std::size_t length;
    };
    // Reads lines on as ReadLineView with room for one newsletter read would, handing each to
    // take, until take returns false (true: the input may go on) or nothing more can be read
    // (false). take may use the stream only when it then returns false. The lines that lie
    // whole in the buffer are walked from the block's marks without leaving this loop, which
    // is what reading a whole newsletter costs.
    template <class Take>
    bool ReadLines(char (&buf)[kWindow + 1], Take&& take) {
        for (;;) {
            if (!at_ctrl_z_ && pos_ < len_) {
                if (!ends_ready_) {
                    ListEnds();
                }
                // Each read ends at the next marked byte or kWindow bytes on, whichever comes
                // first; the marks' places are listed, so the walk never waits on a search.
                const unsigned char* const base = buffer_.data();
                const std::uint32_t* next = std::lower_bound(ends_.get(), ends_.get() + ends_count_,
                                                             static_cast<std::uint32_t>(pos_));
                const std::uint32_t* const last = ends_.get() + ends_count_;
                const std::int64_t base_at = buffer_start_;
                std::size_t pos = pos_;
                for (;;) {
                    std::size_t length = kWindow;
                    std::size_t used = kWindow;
                    if (next != last && base[*next] == '\n') {
                        const std::size_t run = *next - pos;
                        const std::size_t crlf =
                            static_cast<std::size_t>(run > 0 && base[*next - 1] == '\r');
                        if (run - crlf < kWindow) {
                            length = run - crlf;
                            used = run + 1;
                            ++next;
                        }
                    } else if (next != last || len_ - pos <= kWindow) {
                        break;  // a Ctrl-Z or a NUL, or the buffer ends inside the read
                    }
                    pos_ = pos + used;
                    if (!take(LineRead{base_at + static_cast<std::int64_t>(pos),
                                       reinterpret_cast<const char*>(base + pos), length})) {
                        return true;
                    }
                    pos += used;
                    if (pos >= len_) {
                        break;
                    }
                }
            }
            // The buffer ends inside the line, or the line holds a byte that needs deciding.
            const std::int64_t at = Tell();
            const char* data = nullptr;
            std::size_t length = 0;
            if (!ReadLineViewSlow(buf, static_cast<int>(kWindow + 1), &data, &length)) {
                return false;
            }
            if (!take(LineRead{at, data, length})) {
                return true;
            }
        }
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
    // is none: the bytes at which a copying read has to decide something.
    static std::size_t FindLineEnd(const unsigned char* bytes, std::size_t size);
    // The read at buffer index pos of at most limit characters, when the bytes up to end tell
    // it without a refill and it holds no Ctrl-Z or NUL.
    bool FastRead(std::size_t pos, std::size_t end, std::size_t limit, std::size_t* length,
                  std::size_t* used) const {
        static_assert(kWindow + 1 <= 128);
        return MarkedReadAt(buffer_.data(), marks_.data(), pos, end, limit, length, used);
    }
    // Lists where the marked bytes of the buffer lie, for ReadLines.
    void ListEnds();
    // Marks the valid bytes of the buffer after they changed.
    void MarkBuffer();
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
    std::vector<std::uint64_t> marks_;  // bit i of word g: buffer_[64 g + i] is marked
    // Where the marked bytes lie, in order (+ slack): written before it is read, so left
    // unset, and no memory is touched for a part the file never fills.
    std::unique_ptr<std::uint32_t[]> ends_;
    std::size_t ends_count_ = 0;
    bool ends_ready_ = false;  // whether ends_ lists the marks of the buffer as it is
    std::size_t pos_ = 0;            // next byte in buffer_
    std::size_t len_ = 0;            // end of the valid bytes in buffer_
    std::int64_t buffer_start_ = 0;  // file offset of buffer_[0] (the chunk is at kWindow)
    std::size_t chunk_size_ = 0;     // bytes asked of each read
    bool eof_ = false;
    bool error_ = false;
    bool at_ctrl_z_ = false;  // a Ctrl-Z has been met at Tell(): nothing more is delivered
    bool end_pending_ = false;  // FillKeepingTail met the end; Fill reports it without a read
};

}  // namespace quire
