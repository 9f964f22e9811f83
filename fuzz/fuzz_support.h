#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::fuzz {

// One in-memory regular file, rewritten for every input and opened by its /proc path, so that
// TextStream reads it through the same open() and read() calls as a file on disk without
// touching the disk.
class MemFile {
  public:
    MemFile();
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the file's content and returns its path.
    const std::string& Write(const std::uint8_t* data, std::size_t size);
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Small deterministic generator, so that one input always replays the same operations.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // Uniform enough in [0, bound); bound must be positive.
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

  private:
    std::uint64_t state_;
};

// Reports a broken invariant and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* file, int line, const char* condition);

}  // namespace quire::fuzz

#define QUIRE_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::quire::fuzz::Fail(__FILE__, __LINE__, #condition))
