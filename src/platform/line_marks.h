#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quire {

// The bytes of a text stream's block at which a read has to decide something: a line feed
// ends a line, a Ctrl-Z ends the input and a NUL ends what a view may hand over. One bit per
// byte, 64 bytes to a word, marked in one pass over the block as it is read, so that a line is
// found by looking at its bits rather than at its bytes. A CR matters only right before a line
// feed (a CR LF is one newline), and a read of a full room is told by its length, so neither
// needs a mark.
enum class MarkKernel {
    Sse2,  // every x86-64 processor has it
    Avx2,
};

// The kernels this processor can run, SSE2 first.
std::span<const MarkKernel> SupportedMarkKernels();
// What a kernel is called, for test names and reports.
const char* MarkKernelName(MarkKernel kernel);

// The kernel streams use: the widest this processor runs, chosen once, unless a test has
// chosen another for the time being.
MarkKernel ActiveMarkKernel();

// Lets a test run streams on one kernel whatever the processor would pick; the choice before
// comes back when it ends. The kernel must be supported.
class UseMarkKernel {
  public:
    explicit UseMarkKernel(MarkKernel kernel);
    ~UseMarkKernel();
    UseMarkKernel(const UseMarkKernel&) = delete;
    UseMarkKernel& operator=(const UseMarkKernel&) = delete;

  private:
    int before_;
};

// Sets marks[g] for g in [0, groups) so that bit i says whether bytes[64 * g + i] is a line
// feed, a Ctrl-Z or a NUL. groups * 64 bytes must be readable.
void MarkBlock(MarkKernel kernel, const unsigned char* bytes, std::size_t groups,
               std::uint64_t* marks);

// Writes where the marked bytes of marks[0, words) lie, in order, to places, and returns how
// many there are. Places past the count may be written up to four entries on.
std::size_t ListMarks(MarkKernel kernel, const std::uint64_t* marks, std::size_t words,
                      std::uint32_t* places);

// The read of at most limit characters (limit below 128) beginning at bytes[pos] of a marked
// block, when the bytes up to end settle it and it holds no Ctrl-Z or NUL: its length without
// its line end, and the bytes it takes. A CR counts as one character, but a CR LF as one
// newline. marks must be readable two words past the one of bytes[pos]. The 128 bits from pos
// are taken at once: whether a line ends in the word it begins in differs from line to line.
inline bool MarkedReadAt(const unsigned char* bytes, const std::uint64_t* marks, std::size_t pos,
                         std::size_t end, std::size_t limit, std::size_t* length,
                         std::size_t* used) {
    if (pos >= end) {
        return false;
    }
    const std::size_t rest = end - pos;
    // A CR LF just past the read's room still ends a read of a full room.
    const std::size_t reach = std::min(rest, limit + 1);
    const std::uint64_t* const words = marks + (pos >> 6);
    const unsigned bit = static_cast<unsigned>(pos & 63);
    // (w << 1) << (63 - bit): the next word's bits above the shifted ones, 0 when bit is 0.
    const std::uint64_t low = (words[0] >> bit) | ((words[1] << 1) << (63 - bit));
    const std::uint64_t high = (words[1] >> bit) | ((words[2] << 1) << (63 - bit));
    const std::size_t run = std::min(
        reach, low != 0 ? static_cast<std::size_t>(std::countr_zero(low))
                        : 64 + static_cast<std::size_t>(std::countr_zero(high)));
    const unsigned char* const start = bytes + pos;
    if (run == reach) {
        // No mark within the room and a byte after it: the read takes the room whole.
        *length = limit;
        *used = limit;
        return rest > limit;
    }
    if (start[run] != '\n') {
        return false;  // a Ctrl-Z or a NUL
    }
    const std::size_t crlf = static_cast<std::size_t>(run > 0 && start[run - 1] == '\r');
    if (run - crlf < limit) {
        *length = run - crlf;
        *used = run + 1;
    } else {
        *length = limit;  // the room is full before the line end
        *used = limit;
    }
    return true;
}

}  // namespace quire
