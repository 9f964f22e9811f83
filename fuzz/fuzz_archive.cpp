// Reads the input as an archive (ZIP, 7z, tar or LZH, told by its first bytes) and every member
// of it, with a small limit so that inputs that unpack far stay fast. Checks: members are
// numbered from 0 in order, data read is never more than the limit, every member read is in a
// memory file of exactly the size handed back and positioned at its start.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/archive.h"

namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quire::UniqueFd file = quire::MakeMemoryFile();
    QUIRE_CHECK(static_cast<bool>(file));
    QUIRE_CHECK(::write(file.get(), data, size) == static_cast<ssize_t>(size));
    std::unique_ptr<quire::MemberReader> reader =
        quire::MemberReader::Open(std::move(file), kLimit);
    if (reader == nullptr) {
        return 0;
    }
    quire::ArchiveMember member;
    std::size_t expected_index = 0;
    while (reader->Next(member)) {
        QUIRE_CHECK(member.index == expected_index);
        ++expected_index;
        quire::MemberData read = reader->Read();
        if (read.status != quire::MemberStatus::kRead) {
            QUIRE_CHECK(!read.file);
            continue;
        }
        QUIRE_CHECK(read.size <= kLimit);
        struct stat st {};
        QUIRE_CHECK(::fstat(read.file.get(), &st) == 0);
        QUIRE_CHECK(static_cast<std::uint64_t>(st.st_size) == read.size);
        QUIRE_CHECK(::lseek(read.file.get(), 0, SEEK_CUR) == 0);
    }
    return 0;
}
