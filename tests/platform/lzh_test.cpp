/*
 * Checks Crc16 and ExtractMember, which copies one named issue out of an LZH archive into a
 * directory given by descriptor. The archives are mostly built by LzhArchive, and Extracting runs
 * one extraction in a fresh directory. What was extracted is remembered outside the result:
 * HasExtracted and RemoveExtracted take no argument, so each case has to clean up before the next.
 * Besides the status, the tests list the directory, to show that a success leaves exactly the
 * issue there and a refusal leaves nothing new.
 */
#include "platform/lzh.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ends.h"
#include "platform/limits.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::LzhArchive;
using testing::LzhMember;
using testing::TempDir;

const fs::path kFixtures = QUIRE_TEST_FIXTURES;
const std::string kIssue = "FIDO1227.NWS";
// Begins with ten bytes before the row of '=', which the damaged-byte case below counts on.
const std::string kText = "Masthead\r\n" + std::string(72, '=') + "\r\nNotes\r\n";

// Names the entries without following links, so a dangling link is listed too.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Extracts kIssue from the archive bytes into a fresh directory "out" of dir.
struct Extracting {
    // Has to stay the first member, since out is initialised from it.
    TempDir dir;
    fs::path out = dir.path() / "out";
    Extraction result;

    explicit Extracting(const std::string& archive, JobProgress* progress = nullptr) {
        dir.Write("QUIREC27.LZH", archive);
        fs::create_directory(out);
        // Closed when the constructor ends, while the extracted file is still there.
        // RemoveExtracted must therefore work later without the caller's descriptor.
        const UniqueFd out_fd(::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        result = ExtractMember((dir.path() / "QUIREC27.LZH").string(), kIssue, out_fd.get(),
                               progress);
    }
    // Runs before result and dir are destroyed, and keeps the file of one case from being seen by
    // HasExtracted in the next. Some tests have already called RemoveExtracted by then, so a call
    // with nothing left to remove has to be allowed.
    ~Extracting() { RemoveExtracted(); }
};

TEST(Crc16, KnownValues) {
    EXPECT_EQ(Crc16(""), 0x0000);
    EXPECT_EQ(Crc16("123456789"), 0xBB3D);  // the check value of this CRC
    EXPECT_EQ(Crc16("56789", Crc16("1234")), 0xBB3D) << "continued over pieces";
    EXPECT_EQ(Crc16(kText), testing::LzhCrc(kText));
    // Every length around the eight bytes taken at a time, from every start.
    std::string bytes;
    // 37 is odd, so the 40 values differ in their low eight bits and a byte that is skipped or
    // swapped changes the sum.
    for (int i = 0; i < 40; ++i) {
        bytes += static_cast<char>(i * 37 + 11);
    }
    // Starts 0 to 8 cover each offset within eight bytes, and the lengths run from zero to all
    // that is left, so leftovers of 0 to 7 bytes occur at each start. LzhCrc gives the value to
    // compare with.
    for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
            const std::string piece = bytes.substr(start, length);
            EXPECT_EQ(Crc16(piece), testing::LzhCrc(piece)) << start << "+" << length;
        }
    }
}

TEST(ExtractMember, TakesTheFirstRegularFileOfTheIssueName) {
    const LzhMember issue{.name = kIssue, .data = kText};
    // The name matches in any case and without its stored directory, but only a regular file
    // counts. A link or directory of that name is passed over, whether its method says so or, for
    // a member with data, only its permissions (0120777 is a symbolic link). Where two files
    // match, the first one wins; the second holds other text, so a wrong choice would show.
    struct {
        const char* name;
        std::vector<LzhMember> members;
    } cases[] = {
        {"level_0", {issue}},
        {"level_1", {{.name = kIssue, .data = kText, .level = 1}}},
        {"level_2", {{.name = kIssue, .data = kText, .level = 2, .unix_mode = 0100644}}},
        {"name_in_any_case", {{.name = "fido1227.nws", .data = kText, .level = 2}}},
        {"after_other_members", {{.name = "README.TXT", .data = "read me"}, issue}},
        {"stored_directory_ignored", {{.name = kIssue, .data = kText, .level = 1, .directory = "a/b"}}},
        {"parent_directory_ignored", {{.name = kIssue, .data = kText, .level = 2, .directory = ".."}}},
        {"dos_parent_path_ignored", {{.name = "..\\" + kIssue, .data = kText}}},
        {"first_of_two_differing_in_case",
         {issue, {.name = "fido1227.nws", .data = "the second", .level = 2}}},
        {"link_of_the_name_passed_over",
         {{.name = kIssue, .level = 2, .method = "-lhd-", .unix_mode = 0120777,
           .link_target = "secret.txt"},
          issue}},
        {"directory_of_the_name_passed_over",
         {{.name = "", .level = 2, .directory = kIssue, .method = "-lhd-", .unix_mode = 040755},
          issue}},
        {"link_by_its_permissions_passed_over",
         {{.name = kIssue, .data = "secret.txt", .level = 2, .unix_mode = 0120777}, issue}},
        {"empty_issue", {{.name = kIssue, .data = ""}}},
        {"after_a_member_at_each_level",
         {{.name = "A.TXT", .data = "a", .level = 0}, {.name = "B.TXT", .data = "b", .level = 1},
          {.name = "C.TXT", .data = "c", .level = 2}, issue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Extracting run(LzhArchive(c.members));
        ASSERT_EQ(run.result.status, ExtractStatus::kExtracted);
        EXPECT_TRUE(HasExtracted());
        // The file is named as it was asked for, not as it was stored: the member fido1227.nws
        // also becomes FIDO1227.NWS.
        EXPECT_EQ(Listing(run.out), std::set<std::string>{kIssue});
        // Found by the name of the case, so renaming that case means changing this line too.
        const bool empty = std::string(c.name) == "empty_issue";
        EXPECT_EQ(testing::ReadFile(run.out / kIssue), empty ? "" : kText);
        // A stored ".." would lead from out to this directory.
        EXPECT_FALSE(fs::exists(run.dir.path() / kIssue)) << "never beside the directory";
        EXPECT_FALSE(fs::is_symlink(run.out / kIssue));
        RemoveExtracted();
        EXPECT_TRUE(Listing(run.out).empty());
    }
}

TEST(ExtractMember, PackedFixtures) {
    for (const char* fixture : {"QUIREC27.LZH", "QUIREC52.LZH", "quirec30.lzh"}) {
        SCOPED_TRACE(fixture);
        Extracting run(testing::ReadFile(kFixtures / fixture));
        // Each fixture holds its own issue; asked for FIDO1227.NWS only the first has it.
        if (std::string(fixture) == "QUIREC27.LZH") {
            ASSERT_EQ(run.result.status, ExtractStatus::kExtracted);
            EXPECT_NE(testing::ReadFile(run.out / kIssue).find("Archived Notes"), std::string::npos);
        } else {
            // kNoSuchMember and not kDamaged: the search went through the whole archive and found
            // it sound but without the issue.
            EXPECT_EQ(run.result.status, ExtractStatus::kNoSuchMember);
        }
    }
}

TEST(ExtractMember, RefusesAndLeavesNothing) {
    const std::string whole = LzhArchive({{.name = kIssue, .data = kText}});
    const std::string two =
        LzhArchive({{.name = "README.TXT", .data = "read me", .level = 2}, {.name = kIssue, .data = kText}});
    // In a level 0 header the name starts at byte 22: size and checksum (2), method (5), two sizes
    // (8), time (4), attribute, level and name length (3).
    const std::size_t second_at = two.find(kIssue) - 22;  // the level 0 header's start
    const std::size_t data_at = whole.find(kText);
    std::string damaged = whole;
    // Turns the first '=' (0x3D) into 0x1D. The length stays the same, so only the checksum can
    // tell.
    damaged[data_at + 10] ^= 0x20;
    std::string longer_than_said = whole;
    longer_than_said.insert(data_at + kText.size(), "more");
    // An archive that breaks off inside a header or inside data is damaged, even if the break
    // comes before the issue is reached. One that ends cleanly after a member is only missing the
    // issue, with or without the end byte. An unknown method counts as kDamaged here, where
    // MemberReader reports kUnsupported. The stored name with ? and * would match the issue if it
    // were taken as a pattern, and mode 020666 is a character device.
    struct {
        const char* name;
        std::string archive;
        ExtractStatus status;
    } cases[] = {
        {"truncated_in_the_data", whole.substr(0, data_at + kText.size() / 2),
         ExtractStatus::kDamaged},
        {"truncated_in_the_header", whole.substr(0, 12), ExtractStatus::kDamaged},
        {"truncated_in_a_later_header", two.substr(0, second_at + 10), ExtractStatus::kDamaged},
        {"truncated_in_the_data_before", two.substr(0, two.find("read me") + 3),
         ExtractStatus::kDamaged},
        {"a_damaged_byte", damaged, ExtractStatus::kDamaged},
        {"unknown_method", LzhArchive({{.name = kIssue, .data = kText, .method = "-lh9-"}}),
         ExtractStatus::kDamaged},
        {"not_an_archive", "this is no archive at all", ExtractStatus::kDamaged},
        {"empty_file", "", ExtractStatus::kDamaged},
        {"no_member_of_the_name", LzhArchive({{.name = "FIDO1228.NWS", .data = kText}}),
         ExtractStatus::kNoSuchMember},
        {"no_member_and_no_end_byte",
         [] {
             std::string a = LzhArchive({{.name = "FIDO1228.NWS", .data = kText, .level = 2}});
             a.pop_back();
             return a;
         }(),
         ExtractStatus::kNoSuchMember},
        {"name_is_no_pattern", LzhArchive({{.name = "FIDO12?*.NWS", .data = kText}}),
         ExtractStatus::kNoSuchMember},
        {"only_a_link_of_the_name",
         LzhArchive({{.name = kIssue, .level = 2, .method = "-lhd-", .unix_mode = 0120777,
                      .link_target = "secret.txt"}}),
         ExtractStatus::kNoSuchMember},
        {"only_a_device_of_the_name",
         LzhArchive({{.name = kIssue, .data = "", .level = 2, .unix_mode = 020666}}),
         ExtractStatus::kNoSuchMember},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Extracting run(c.archive);
        EXPECT_EQ(run.result.status, c.status);
        EXPECT_FALSE(run.result.file);
        EXPECT_FALSE(HasExtracted());
        // Holds for the damaged byte as well, which the checksum shows only when the data has been
        // read to its end: whatever was written by then has to be gone.
        EXPECT_TRUE(Listing(run.out).empty());
    }
}

// A member that declares more than an issue can be is refused from its header alone, before
// anything is made: these archives hold no data at all.
TEST(ExtractMember, RefusesWhatDeclaresTooMuch) {
    // 4200000000 fits in the 32-bit size field but would be negative as a signed 32-bit number.
    // The other value is the smallest one over the limit.
    for (const std::uint64_t declared : {std::uint64_t{4200000000}, kMaxIssueBytes + 1}) {
        SCOPED_TRACE(declared);
        Extracting run(LzhArchive({{.name = kIssue, .declared_size = declared}}));
        EXPECT_EQ(run.result.status, ExtractStatus::kTooLarge);
        // The declared size is handed back with the refusal, so a caller can name it.
        EXPECT_EQ(run.result.size, declared);
        EXPECT_FALSE(HasExtracted());
        EXPECT_TRUE(Listing(run.out).empty());
    }
}

// What watches an extraction hears of it as the data is written, and can stop it: the file
// is then gone.
TEST(ExtractMember, TellsItsProgressAndStopsWhenTold) {
    struct Watch : JobProgress {
        // The largest value there is, so by default Advance returns true for each size reported
        // here and the extraction runs to its end.
        std::uint64_t stop_after = ~std::uint64_t{0};
        std::vector<std::uint64_t> done;
        std::uint64_t total = 0;
        bool Advance(std::uint64_t d, std::uint64_t t) override {
            done.push_back(d);
            total = t;
            return d < stop_after;
        }
    };
    const std::string data(300000, 'x');
    const std::string archive = LzhArchive({{.name = kIssue, .data = data}});
    {
        // The block ends before the second extraction, so this run's file is removed by then and
        // HasExtracted below speaks only of the stopped one.
        Watch all;
        Extracting run(archive, &all);
        EXPECT_EQ(run.result.status, ExtractStatus::kExtracted);
        EXPECT_EQ(all.total, data.size());
        ASSERT_GE(all.done.size(), 2u);
        // The first report comes before any data and the last one at the full size. Reports
        // between them may repeat a value but not go back.
        EXPECT_EQ(all.done.front(), 0u);
        EXPECT_TRUE(std::is_sorted(all.done.begin(), all.done.end()));
        EXPECT_EQ(all.done.back(), data.size());
    }
    Watch stopping;
    // The report of 0 is still below 1 and lets the work go on; the next one with data returns
    // false and stops it.
    stopping.stop_after = 1;
    Extracting run(archive, &stopping);
    EXPECT_EQ(run.result.status, ExtractStatus::kStopped);
    EXPECT_FALSE(run.result.file);
    EXPECT_FALSE(HasExtracted());
    EXPECT_TRUE(Listing(run.out).empty());
}

TEST(ExtractMember, NeverOverAnExistingFile) {
    const std::string archive = LzhArchive({{.name = kIssue, .data = kText}});
    // The name is taken in each case, also by the dangling link, although fs::exists would follow
    // that link and say no. The entry itself has to be refused, as opening through the link would
    // create target.
    struct {
        const char* name;
        std::function<void(const fs::path& out)> prepare;
        ExtractStatus status;
    } cases[] = {
        {"file", [](const fs::path& out) { testing::WriteFile(out / kIssue, "mine"); },
         ExtractStatus::kFileExists},
        {"link_to_a_file",
         [](const fs::path& out) {
             testing::WriteFile(out / "target", "mine");
             fs::create_symlink(out / "target", out / kIssue);
         },
         ExtractStatus::kFileExists},
        {"dangling_link",
         [](const fs::path& out) { fs::create_symlink(out / "target", out / kIssue); },
         ExtractStatus::kFileExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Extracting is not used here, because prepare has to run between making the directory and
        // extracting into it.
        TempDir dir;
        dir.Write("QUIREC27.LZH", archive);
        const fs::path out = dir.path() / "out";
        fs::create_directory(out);
        c.prepare(out);
        const std::set<std::string> before = Listing(out);
        const UniqueFd out_fd(::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Extraction result =
            ExtractMember((dir.path() / "QUIREC27.LZH").string(), kIssue, out_fd.get());
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(HasExtracted());
        EXPECT_EQ(Listing(out), before);
        // The listing compares names only. This adds that a target, where there is one, still
        // holds its old text and was not written through the link.
        EXPECT_FALSE(fs::exists(out / "target") && testing::ReadFile(out / "target") != "mine");
    }
}

}  // namespace
}  // namespace quire
