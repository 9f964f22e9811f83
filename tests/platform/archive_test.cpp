/*
 * Builds archives in memory and checks what ArchiveKindOf and MemberReader make of them: the kind,
 * the names, sizes and data of the members, and the status of what cannot be read. Tests of the
 * reader mostly go through ReadAll: InFile puts the bytes in a file, Open takes that file, then
 * Next and Read take turns until Next returns false, and after that Damaged is asked. The outcome
 * is copied into a ReadArchive, so the checks run on plain values after the reader is gone. Bad
 * input comes from Patched, from ZipWithMethod, from cutting the bytes short, or from ZIPs of
 * zeros larger than the limit.
 */
#include "platform/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/archive_writer.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::ArchiveFile;
using testing::ArchiveFormat;
using testing::LzhMember;
using testing::TempDir;
using testing::WriteArchive;

// An archive's bytes in an anonymous file, as the reader takes them.
UniqueFd InFile(const std::string& bytes) {
    // The write leaves the file offset at the end, so MemberReader::Open is handed a file that is
    // not positioned at its start. A short write fails the check but the file is still returned,
    // as gtest's ASSERT macros work only in functions returning void.
    UniqueFd fd = MakeMemoryFile();
    EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}

// Reads from the current offset without rewinding, so a member's file has to arrive positioned at
// its first byte. A read error ends the loop just as the end of the file does and shows up as data
// that is too short.
std::string Contents(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// One step of the reader: what Next told about the member, and the status and data Read gave for
// it. data is empty both for an empty member and for one that came without a file, so status has
// to be looked at to tell them apart.
struct ReadMember {
    ArchiveMember member;
    MemberStatus status;
    std::string data;
};

// When Open returns null, opened and damaged are both false and members is empty. A test that
// checks only damaged would therefore take an archive that was never opened for a whole one, which
// is why opened is asserted first where it matters.
struct ReadArchive {
    bool opened = false;
    std::vector<ReadMember> members;
    bool damaged = false;
};

// Walks the whole archive and goes on after a member that failed, so a test can see whether the
// next one still reads. Damaged is asked after the last Next, because damage further on shows only
// once the reader has got there. limit is the largest member taken, in bytes.
ReadArchive ReadAll(const std::string& bytes, std::uint64_t limit = kMaxIssueBytes) {
    ReadArchive result;
    std::unique_ptr<MemberReader> reader = MemberReader::Open(InFile(bytes), limit);
    result.opened = reader != nullptr;
    // Next fills the same object each time round, so push_back has to store a copy of it.
    ArchiveMember member;
    while (reader != nullptr && reader->Next(member)) {
        MemberData data = reader->Read();
        result.members.push_back(
            {member, data.status, data.file ? Contents(data.file.get()) : std::string()});
    }
    result.damaged = reader != nullptr && reader->Damaged();
    return result;
}

std::string Lzh(const std::vector<LzhMember>& members) { return testing::LzhArchive(members); }

TEST(ArchiveKindOf, ToldByTheFirstBytes) {
    const std::string text = "Volume 1, Number 1\r\n";
    // The compressed tars must come out as kTar, so the kind has to be found beneath the gzip,
    // bzip2 or xz layer. "PK" is only half of the four-byte ZIP signature. The run of 30 dashes
    // has a dash wherever an LZH method such as "-lh5-" has one, but not the letters between them.
    const struct {
        std::string bytes;
        ArchiveKind kind;
    } cases[] = {
        {WriteArchive(ArchiveFormat::kZipDeflate, {{"A.NWS", text}}), ArchiveKind::kZip},
        {WriteArchive(ArchiveFormat::kSevenZip, {{"A.NWS", text}}), ArchiveKind::kSevenZip},
        {WriteArchive(ArchiveFormat::kTar, {{"A.NWS", text}}), ArchiveKind::kTar},
        {WriteArchive(ArchiveFormat::kTarGzip, {{"A.NWS", text}}), ArchiveKind::kTar},
        {WriteArchive(ArchiveFormat::kTarBzip2, {{"A.NWS", text}}), ArchiveKind::kTar},
        {WriteArchive(ArchiveFormat::kTarXz, {{"A.NWS", text}}), ArchiveKind::kTar},
        {Lzh({{.name = "A.NWS", .data = text, .level = 0}}), ArchiveKind::kLzh},
        {Lzh({{.name = "A.NWS", .data = text, .level = 1}}), ArchiveKind::kLzh},
        {Lzh({{.name = "A.NWS", .data = text, .level = 2}}), ArchiveKind::kLzh},
        {text, ArchiveKind::kNone},
        {"PK", ArchiveKind::kNone},
        {"", ArchiveKind::kNone},
        {std::string(30, '-'), ArchiveKind::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchiveKindOf(c.bytes), c.kind) << c.bytes.substr(0, 8);
    }
    // Bytes of no known kind give a null reader, not one without members.
    EXPECT_EQ(MemberReader::Open(InFile(text)), nullptr);
}

TEST(MemberReader, EveryKindGivesItsRegularFilesNamesSizesAndData) {
    const std::string a = "Volume 12, Number 27\r\nThe text.\r\n";
    const std::string b(70000, 'b');  // more than one read of every reader
    // Of these four entries only the two regular files may come back. index counts just those:
    // B.NWS is stored fourth but has index 1.
    const std::vector<ArchiveFile> files = {{"1999/FIDO1613.TXT", a},
                                            {"docs", "", true},
                                            {"link.nws", "", false, "1999/FIDO1613.TXT"},
                                            {"B.NWS", b}};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"zip deflate", WriteArchive(ArchiveFormat::kZipDeflate, files)},
        {"zip stored", WriteArchive(ArchiveFormat::kZipStored, files)},
        {"7z", WriteArchive(ArchiveFormat::kSevenZip, files)},
        {"tar", WriteArchive(ArchiveFormat::kTar, files)},
        {"tar gzip", WriteArchive(ArchiveFormat::kTarGzip, files)},
        {"tar bzip2", WriteArchive(ArchiveFormat::kTarBzip2, files)},
        {"tar xz", WriteArchive(ArchiveFormat::kTarXz, files)},
        {"lzh",
         Lzh({{.name = "FIDO1613.TXT", .data = a, .level = 1, .directory = "1999"},
              {.name = "", .level = 2, .directory = "docs", .method = "-lhd-", .unix_mode = 040755},
              {.name = "link.nws", .data = "", .level = 2, .unix_mode = 0120777,
               .link_target = "x"},
              {.name = "B.NWS", .data = b, .level = 1}})},
    };
    for (const auto& c : cases) {
        const ReadArchive r = ReadAll(c.bytes);
        ASSERT_TRUE(r.opened) << c.what;
        EXPECT_FALSE(r.damaged) << c.what;
        // Fatal on failure, since the checks below index both members.
        ASSERT_EQ(r.members.size(), 2u) << c.what;
        EXPECT_EQ(r.members[0].member.name, "1999/FIDO1613.TXT") << c.what;
        EXPECT_EQ(r.members[0].member.index, 0u) << c.what;
        EXPECT_EQ(r.members[0].status, MemberStatus::kRead) << c.what;
        EXPECT_EQ(r.members[0].data, a) << c.what;
        EXPECT_EQ(r.members[1].member.name, "B.NWS") << c.what;
        EXPECT_EQ(r.members[1].member.size, b.size()) << c.what;
        EXPECT_EQ(r.members[1].member.index, 1u) << c.what;
        EXPECT_EQ(r.members[1].data, b) << c.what;
    }
}

TEST(MemberReader, NamesAreKeptAsStoredAndNothingIsWritten) {
    TempDir dir;
    // A path climbing upwards, a terminal escape sequence, a line feed and an absolute path: the
    // reader passes them on unchanged, so whoever prints or opens a name has to deal with such
    // bytes.
    const std::string names[] = {"../../x.nws", "a\x1b]0;title\x07.nws", "two\nlines.nws",
                                 "/etc/abs.nws"};
    std::vector<ArchiveFile> files;
    for (const std::string& name : names) {
        files.push_back({name, "text"});
    }
    const ReadArchive r = ReadAll(WriteArchive(ArchiveFormat::kTar, files));
    ASSERT_EQ(r.members.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.members[i].member.name, names[i]);
        EXPECT_EQ(r.members[i].data, "text");
    }
    // liblhasa itself leaves the ".." of a stored path out.
    const ReadArchive l = ReadAll(Lzh({{.name = "..\\..\\X.NWS", .data = "text", .level = 0}}));
    // The backslashes count as separators, and this level 0 name comes back in lower case, whereas
    // the level 1 names in the test above keep their capitals.
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].member.name, "x.nws");
    EXPECT_EQ(l.members[0].data, "text");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path().parent_path() / "x.nws"));
}

// Replaces the first occurrence of what in bytes.
std::string Patched(std::string bytes, const std::string& what, const std::string& with) {
    // Overwrites as many bytes as with has, so the length and each offset stored in the archive
    // stay true. If what is not found, replace throws std::out_of_range, and the test cannot go on
    // with an unchanged archive.
    const std::size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos);
    bytes.replace(at, with.size(), with);
    return bytes;
}

// A ZIP whose only member claims another compression method: the two-byte method fields of
// its local and central headers rewritten.
std::string ZipWithMethod(std::uint16_t method) {
    std::string zip = WriteArchive(ArchiveFormat::kZipStored, {{"OLD.NWS", "old text here"}});
    // Low byte first, as ZIP stores its numbers: method 6 becomes the bytes 06 00.
    const char field[2] = {static_cast<char>(method & 0xFF), static_cast<char>(method >> 8)};
    const std::size_t local = zip.find("PK\x03\x04");
    const std::size_t central = zip.find("PK\x01\x02");
    EXPECT_NE(central, std::string::npos);
    // The method sits at byte 8 of a local header but at byte 10 of a central one, which has two
    // more bytes before it for the version that made the archive. Both are changed so that the two
    // headers agree whichever one the reader goes by.
    zip.replace(local + 8, 2, field, 2);
    zip.replace(central + 10, 2, field, 2);
    return zip;
}

TEST(MemberReader, DamagedAndUnsupportedAreToldApart) {
    const std::string text(5000, 'q');
    // Stored, not deflated: the run of q has to stand in the archive as it is for Patched to find
    // it.
    const std::string stored = WriteArchive(ArchiveFormat::kZipStored,
                                            {{"A.NWS", text}, {"B.NWS", "good"}});
    const std::string lzh = Lzh({{.name = "A.NWS", .data = text}, {.name = "B.NWS", .data = "good"}});
    // Damage to one member is kept apart from damage to the archive. With a failed checksum or an
    // unknown LZH method, the header still tells where the member ends, so the next one reads and
    // Damaged stays false. An LZH cut at 2000 bytes ends inside the 5000 bytes of its first
    // member, so both the member and the archive are damaged. second_read is false where no
    // readable member follows.
    const struct {
        const char* what;
        std::string bytes;
        MemberStatus first;
        bool second_read;  // the member after it still reads
        bool archive_damaged;
    } cases[] = {
        {"zip, a changed byte fails the check", Patched(stored, "qqqq", "qXqq"),
         MemberStatus::kDamaged, true, false},
        {"zip, shrunk", ZipWithMethod(1), MemberStatus::kUnsupported, false, false},
        {"zip, reduced", ZipWithMethod(2), MemberStatus::kUnsupported, false, false},
        {"zip, imploded", ZipWithMethod(6), MemberStatus::kUnsupported, false, false},
        {"lzh, a changed byte fails the check", Patched(lzh, "qqqq", "qXqq"),
         MemberStatus::kDamaged, true, false},
        {"lzh, a method not known",
         Lzh({{.name = "A.NWS", .data = text, .method = "-lh9-"}, {.name = "B.NWS", .data = "good"}}),
         MemberStatus::kUnsupported, true, false},
        {"lzh, cut short in the data", lzh.substr(0, 2000), MemberStatus::kDamaged, false, true},
    };
    for (const auto& c : cases) {
        const ReadArchive r = ReadAll(c.bytes);
        ASSERT_TRUE(r.opened) << c.what;
        ASSERT_GE(r.members.size(), 1u) << c.what;
        EXPECT_EQ(r.members[0].status, c.first) << c.what;
        if (c.second_read) {
            ASSERT_EQ(r.members.size(), 2u) << c.what;
            EXPECT_EQ(r.members[1].status, MemberStatus::kRead) << c.what;
            EXPECT_EQ(r.members[1].data, "good") << c.what;
        }
        EXPECT_EQ(r.damaged, c.archive_damaged) << c.what;
    }
}

TEST(MemberReader, ATruncatedArchiveIsDamaged) {
    const std::string zip = WriteArchive(ArchiveFormat::kZipDeflate, {{"A.NWS", std::string(9000, 'z')}});
    const std::string lzh = Lzh({{.name = "A.NWS", .data = "one"}, {.name = "B.NWS", .data = "two"}});
    const ReadArchive z = ReadAll(zip.substr(0, zip.size() / 2));
    // A ZIP keeps its central directory at the end, so half a file has lost it. Three outcomes are
    // accepted: the archive is not opened, it is reported damaged, or its single member is.
    EXPECT_TRUE(!z.opened || z.damaged || (z.members.size() == 1 &&
                                           z.members[0].status == MemberStatus::kDamaged));
    // Cut inside the second header: the first member reads, the archive is damaged.
    const ReadArchive l = ReadAll(lzh.substr(0, lzh.size() - 8));
    ASSERT_GE(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].data, "one");
    EXPECT_TRUE(l.damaged);
}

TEST(MemberReader, AMemberPastTheLimitIsRefused) {
    const std::string big(100000, 'b');
    // The member of 100000 bytes is over the limit of 65536, yet the small one behind it must
    // still read. The refused data therefore has to be passed over, even in the gzipped tar, where
    // it must be unpacked to reach the next header.
    for (const std::string& bytes :
         {WriteArchive(ArchiveFormat::kZipDeflate, {{"BIG.NWS", big}, {"S.NWS", "small"}}),
          WriteArchive(ArchiveFormat::kTarGzip, {{"BIG.NWS", big}, {"S.NWS", "small"}}),
          Lzh({{.name = "BIG.NWS", .data = big}, {.name = "S.NWS", .data = "small"}})}) {
        const ReadArchive r = ReadAll(bytes, 65536);
        ASSERT_EQ(r.members.size(), 2u);
        EXPECT_EQ(r.members[0].status, MemberStatus::kTooLarge);
        EXPECT_EQ(r.members[1].status, MemberStatus::kRead);
        EXPECT_EQ(r.members[1].data, "small");
    }
}

// A small ZIP that unpacks to just past the largest issue taken: refused with nothing kept.
TEST(MemberReader, AZipBombStopsAtTheLargestIssue) {
    // One byte over the default limit of ReadAll, the smallest size that has to be refused.
    const std::string bomb = testing::ZipOfZeros("BOMB.NWS", kMaxIssueBytes + 1);
    // Shows that the archive itself is under 1 MiB, so the refusal cannot come from the size of
    // the file read.
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    const ReadArchive r = ReadAll(bomb);
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_EQ(r.members[0].status, MemberStatus::kTooLarge);
    EXPECT_TRUE(r.members[0].data.empty());
}

// A ZIP bomb that lies about its size, declaring a few bytes in every header: reading stops
// once the data passes the limit, and nothing of it is kept.
TEST(MemberReader, AZipBombThatHidesItsSizeStopsAtTheLimit) {
    constexpr std::uint64_t kLimit = 1 << 20;
    constexpr unsigned long long kSize = 4000003;  // a value no other field or data holds
    std::string bomb = testing::ZipOfZeros("BOMB.NWS", kSize);
    // Returns how many places were changed. The search goes on behind each replacement, and from
    // and to have the same length in both calls, so no offset in the ZIP moves.
    const auto replace_all = [&](std::string_view from, std::string_view to) {
        int replaced = 0;
        for (std::size_t at = bomb.find(from); at != std::string::npos;
             at = bomb.find(from, at + to.size())) {
            bomb.replace(at, from.size(), to);
            ++replaced;
        }
        return replaced;
    };
    // The size as 64 and as 32 bits, little-endian, wherever a header holds it.
    const std::string size64("\x03\x09\x3D\0\0\0\0\0", 8);
    const std::string size32("\x03\x09\x3D\0", 4);
    // Declares 100 bytes (0x64) instead. C++ leaves open which call runs first, but the outcome is
    // the same: a 64-bit field changed through its low four bytes already has zeros above them,
    // and it is counted once either way.
    const int replaced = replace_all(size64, std::string("\x64\0\0\0\0\0\0\0", 8)) +
                         replace_all(size32, std::string("\x64\0\0\0", 4));
    // Without a changed header this would be an honest bomb, refused for its declared size, and
    // the test would prove nothing new.
    ASSERT_GT(replaced, 0);
    const ReadArchive r = ReadAll(bomb, kLimit);
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_LE(r.members[0].member.size, kLimit) << "the size declared passes the first check";
    // Any status but kRead will do, as the data is at odds with its header as well as too long.
    EXPECT_NE(r.members[0].status, MemberStatus::kRead);
    EXPECT_TRUE(r.members[0].data.empty());
}

}  // namespace
}  // namespace quire
