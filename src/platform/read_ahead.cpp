#include "platform/read_ahead.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/line_marks.h"

namespace quire {

namespace {

// Bytes after the valid ones that stay zero: the marks' whole words, and the eight bytes a
// read's leading blanks are looked at by.
constexpr std::size_t kPad = 128;

// How often the reader looks for a block before it sleeps until the block is there: some
// tens of microseconds.
constexpr int kLooksBeforeSleep = 4000;

// How long a thread with no free slot waits before it looks again.
constexpr std::chrono::microseconds kLookAgain{50};

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

ReadAhead::ReadAhead(int fd, std::int64_t start, ReadVisitor& visitor, Options options)
    : fd_(fd),
      start_(start),
      block_size_(std::max<std::size_t>(1, options.block)),
      kernel_(ActiveMarkKernel()),
      visitor_(visitor) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > start) {
        size_ = st.st_size;
        const auto bytes = static_cast<std::size_t>(size_ - start);
        count_ = (bytes + block_size_ - 1) / block_size_;
    }
    unsigned threads = options.threads;
    if (threads == 0) {
        threads = std::min(options.most_threads, Processors() - 1);
    }
    threads = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count_));
    slots_.resize(2 * std::size_t{threads} + 2);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].slot = i;
        slots_[i].bytes.assign(block_size_ + kOverlap + kPad, 0);
        slots_[i].marks.assign(slots_[i].bytes.size() / 64 + 3, 0);
    }
    visitor_.Prepare(slots_.size(), block_size_);
    ready_ = std::make_unique<std::atomic<std::size_t>[]>(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        ready_[i].store(kNone, std::memory_order_relaxed);
    }
    threads_.reserve(threads);  // so that only starting a thread can fail below
    try {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (const std::system_error&) {
        // Fewer threads, or none: Next then reads each block itself.
    }
}

unsigned ReadAhead::Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    claimable_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

const ReadAhead::Block* ReadAhead::Next() {
    const std::size_t slots = slots_.size();
    if (handed_ != kNone && handed_ < count_) {
        ready_[handed_ % slots].store(kNone, std::memory_order_relaxed);
        // The threads waiting for a slot look again every little while: waking one would cost
        // the reader a system call a block. The blocks filled meanwhile keep it busy, and its
        // next block is always claimed.
        released_.store(handed_ + 1);
    }
    const std::size_t next = handed_ == kNone ? 0 : handed_ + 1;
    if (next >= count_) {
        handed_ = count_;  // past the last: nothing more, however often asked
        return nullptr;
    }
    handed_ = next;
    Block& slot = slots_[next % slots];
    if (threads_.empty()) {
        Fill(slot, next);
        return &slot;
    }
    std::atomic<std::size_t>& ready = ready_[next % slots];
    // The block is most often ready or nearly so: a sleep and a wake-up would cost more than
    // the wait.
    for (int look = 0; look < kLooksBeforeSleep; ++look) {
        if (ready.load(std::memory_order_acquire) == next) {
            return &slot;
        }
        Pause();
    }
    std::unique_lock lock(mutex_);
    reader_waiting_ = true;
    filled_.wait(lock, [&] { return ready.load(std::memory_order_acquire) == next; });
    reader_waiting_ = false;
    return &slot;
}

bool ReadAhead::Claimable(std::size_t claimed) const {
    return stopping_.load() || claimed >= count_ || claimed < released_.load() + slots_.size();
}

void ReadAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!Claimable(claimed_)) {
            while (!claimable_.wait_for(lock, kLookAgain, [&] { return Claimable(claimed_); })) {
            }
        }
        if (stopping_.load() || claimed_ >= count_) {
            return;
        }
        const std::size_t index = claimed_++;
        lock.unlock();
        Fill(slots_[index % slots_.size()], index);
        ready_[index % slots_.size()].store(index, std::memory_order_release);
        // Under the lock, which the reader holds while it decides to sleep: it either sees
        // the block, or sleeps before this looks and is woken.
        lock.lock();
        if (reader_waiting_) {
            filled_.notify_one();
        }
    }
}

void ReadAhead::Fill(Block& block, std::size_t index) const {
    block.start = start_ + static_cast<std::int64_t>(index * block_size_);
    const auto left = static_cast<std::size_t>(size_ - block.start);
    block.own = std::min(block_size_, left);
    const std::size_t want = std::min(block_size_ + kOverlap, left);
    std::size_t got = 0;
    bool failed = false;
    while (got < want) {
        const ssize_t n = ::pread(fd_, block.bytes.data() + got, want - got,
                                  block.start + static_cast<std::int64_t>(got));
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;  // the file is shorter now than it was
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    block.valid = got;
    std::memset(block.bytes.data() + got, 0, kPad);
    const std::size_t groups = (got + 63) / 64;
    MarkBlock(kernel_, block.bytes.data(), groups, block.marks.data());
    std::fill(block.marks.begin() + static_cast<std::ptrdiff_t>(groups), block.marks.end(), 0);
    block.unusual = failed || std::memchr(block.bytes.data(), '\0', got) != nullptr ||
                    std::memchr(block.bytes.data(), 0x1A, got) != nullptr;
    block.begin = kNone;
    block.end = 0;
    if (!block.unusual) {
        visitor_.Walk(block, block.start == start_);
    }
}

}  // namespace quire
