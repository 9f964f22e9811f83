#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/line_length.h"
#include "platform/line_marks.h"

namespace quire {

class ReadVisitor;

// Reads a file ahead of its reader on threads of its own, in blocks, each marked and its reads
// classified where they were read, and hands the blocks over in file order. A block owns the
// reads that begin in it; its bytes run on past its end by kOverlap, so that each of them lies
// whole in it. Where a block's reads begin cannot be known before the one before it is read:
// they are walked from its first line start (after a line feed), which every way of reading
// agrees on, so only the reads up to it are left to the reader. It has cache lines of its own,
// apart from its reader's variables, which the reader writes at every read while the threads
// look at this.
class alignas(64) ReadAhead {
  public:
    static constexpr std::size_t kDefaultBlock = std::size_t{64} << 10;
    static constexpr std::size_t kOverlap = 128;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Options {
        std::size_t block = kDefaultBlock;
        unsigned threads = 0;  // 0: as many as the processor has to spare, up to most_threads
        unsigned most_threads = 6;
    };

    // A slot's own cache lines: the threads fill other slots while the reader reads this.
    struct alignas(64) Block {
        std::int64_t start = 0;  // file offset of bytes[0]
        std::size_t own = 0;     // the reads beginning at [0, own) are this block's
        std::size_t valid = 0;   // bytes read: own and up to kOverlap after it
        // A NUL or a Ctrl-Z among the valid bytes, or a read error: the reads are not walked.
        bool unusual = false;
        // The walked reads: from begin (kNone when none begins after a line feed in the block)
        // up to end, the offset after the last of them, which is at own or past it unless the
        // valid bytes did not settle a read.
        std::size_t begin = kNone;
        std::size_t end = 0;
        std::size_t slot = 0;  // whose notes the visitor keeps of it
        std::vector<unsigned char> bytes;  // valid bytes, then zeros
        std::vector<std::uint64_t> marks;  // a bit for each line feed, Ctrl-Z and NUL
    };

    // Reads the file open on fd from offset start to the size it has now; pread leaves the
    // descriptor's own position alone. visitor must outlive the reader.
    ReadAhead(int fd, std::int64_t start, ReadVisitor& visitor, Options options);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block in file order, waiting for it, or null after the last; the block handed
    // over before is given up.
    const Block* Next();

    // The processors this process may run on (its affinity, which a container or taskset
    // may narrow), at least 1.
    static unsigned Processors();

  private:
    void Work();
    // Whether a thread may claim block claimed (or stop).
    bool Claimable(std::size_t claimed) const;
    void Fill(Block& block, std::size_t index) const;

    int fd_;
    std::int64_t start_;
    std::size_t block_size_;
    std::size_t count_ = 0;  // blocks to the size the file had
    std::int64_t size_ = 0;
    MarkKernel kernel_;  // the reader's, whatever thread marks a block
    ReadVisitor& visitor_;
    std::vector<Block> slots_;  // block i in slot i % size
    std::mutex mutex_;
    std::condition_variable claimable_;
    std::condition_variable filled_;
    // Which block each slot holds filled, kNone for none: the reader looks for its next
    // block here first, and waits on filled_ only when it has looked for a while.
    std::unique_ptr<std::atomic<std::size_t>[]> ready_;
    std::size_t claimed_ = 0;                // blocks taken by a thread so far
    std::atomic<std::size_t> released_{0};   // blocks given up by the reader so far
    std::size_t handed_ = kNone;             // the block handed over last
    bool reader_waiting_ = false;  // the reader is asleep until its block is in (under mutex_)
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// What is noted of each block's reads, on the thread that read the block: a slot's blocks
// are walked one at a time, so each slot's notes are written by one thread, and read by the
// reader once the block is handed over.
class ReadVisitor {
  public:
    virtual ~ReadVisitor() = default;
    // Before any block is read: how many slots there are and the bytes a block owns at most.
    virtual void Prepare(std::size_t slots, std::size_t block_bytes) = 0;
    // Notes the reads of a block whose bytes hold no NUL and no Ctrl-Z, walking them with
    // WalkReads; first: the block begins where the reading began, which is a read's start.
    virtual void Walk(ReadAhead::Block& block, bool first) = 0;
};

// Walks the reads that begin in the block, from its first line start on (or from its first
// byte, if first), handing each to read(offset, data, length), and sets the block's begin and
// end.
template <class Read>
void WalkReads(ReadAhead::Block& block, bool first, Read&& read) {
    std::size_t pos = 0;
    block.begin = ReadAhead::kNone;
    block.end = 0;
    if (!first) {
        // The first line feed: every other marked byte makes a block unusual.
        std::size_t w = 0;
        while (w * 64 < block.own && block.marks[w] == 0) {
            ++w;
        }
        if (w * 64 >= block.own) {
            return;
        }
        pos = w * 64 + static_cast<std::size_t>(std::countr_zero(block.marks[w])) + 1;
        if (pos > block.own) {
            return;
        }
    }
    block.begin = pos;
    const unsigned char* const bytes = block.bytes.data();
    const std::uint64_t* const marks = block.marks.data();
    while (pos < block.own) {
        std::size_t length = 0;
        std::size_t used = 0;
        if (!MarkedReadAt(bytes, marks, pos, block.valid, kLineChars, &length, &used)) {
            break;
        }
        read(pos, reinterpret_cast<const char*>(bytes + pos), length);
        pos += used;
    }
    block.end = pos;
}

}  // namespace quire
