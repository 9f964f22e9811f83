#pragma once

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

}  // namespace quire
