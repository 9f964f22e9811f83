/*
 * Gives fuzz targets a memory-backed input file, repeatable random numbers and a way to stop on a
 * broken check; failed system calls abort too.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quire::fuzz {

MemFile::MemFile() {
    fd_ = ::memfd_create("quire-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // The path resolves only in this process and only while fd_ stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

const std::string& MemFile::Write(const std::uint8_t* data, std::size_t size) {
    // Without this, a 4-byte input after a 10-byte one would keep 6 old bytes.
    if (::ftruncate(fd_, 0) != 0) {
        std::perror("ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        // A short write continues from done; zero counts as failure, or the loop could spin
        // forever.
        if (n <= 0) {
            std::perror("pwrite");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    return path_;
}

std::uint64_t Rng::Next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "\ninvariant broken at %s:%d: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quire::fuzz
