#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

// A read-only file read the way DOS and OS/2 text streams read it: CR LF arrives as one
// newline, a lone CR stays a character, and a Ctrl-Z byte ends the input. Positions are raw
// byte offsets in the file, so a position taken before a read can be sought to and the same
// line read again.
class TextStream {
  public:
    static constexpr std::size_t kDefaultBufferSize = 2048;

    TextStream() = default;
    ~TextStream();
    TextStream(TextStream&& other) noexcept;
    TextStream& operator=(TextStream&& other) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Opens a readable regular file; anything else (a directory, a device, a missing or
    // unreadable file) leaves the stream closed and returns false.
    bool Open(const std::string& path, std::size_t buffer_size = kDefaultBufferSize);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // As fgets: reads up to size - 1 characters, stopping after a newline, and terminates
    // them with a NUL. Returns null, leaving buf untouched, when nothing could be read.
    char* ReadLine(char* buf, int size);

    // Raw byte offset of the next byte to be delivered.
    std::int64_t Tell() const { return buffer_start_ + static_cast<std::int64_t>(pos_); }
    // Moves to a raw byte offset from the start of the file and clears the end-of-file
    // indicator. Returns false for a negative offset or a closed stream.
    bool Seek(std::int64_t offset);

    bool Eof() const { return eof_; }
    bool Error() const { return error_; }

  private:
    // Makes at least one byte available at pos_; false at the end of the file or on error.
    bool Fill();

    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;            // next byte in buffer_
    std::size_t len_ = 0;            // valid bytes in buffer_
    std::int64_t buffer_start_ = 0;  // file offset of buffer_[0]
    bool eof_ = false;
    bool error_ = false;
    bool at_ctrl_z_ = false;  // a Ctrl-Z has been met at Tell(): nothing more is delivered
};

}  // namespace quire
