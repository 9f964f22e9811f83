/*
 * Builds catalogues of newsletter issues and checks what gets listed, in which order and with
 * which details. The first tests pass hand-made entries straight to the ordering, merging and
 * reporting functions. The later ones share a fixture that writes files and archives into a
 * temporary folder, walks it from inside and compares the resulting entries with the expected
 * ones. Places are relative to that folder, so code that opens an entry again must first change
 * into it. The indexing tests also attach a progress callback, a cache and a hook, to see what
 * survives a stop and what is read on the next run.
 */
#include "library/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "library/library_fixtures.h"
#include "support/archive_writer.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::InDirectory;
using testing::SmallIssue;
using testing::ArchiveFormat;
using testing::TempDir;
using testing::WriteArchive;

// Makes an entry by hand for the merge tests. The bytes are written as length, then hash, so {10,
// 7} means ten bytes with hash 7. Leaving them out gives a default identity.
CatalogueEntry Entry(std::optional<int> volume, std::optional<int> number,
                     std::optional<IssueDate> date, std::string where, IssueBytes bytes = {},
                     bool member = false) {
    CatalogueEntry e;
    e.volume = volume;
    // A number without a volume is dropped, so a test entry has a volume whenever it has a number.
    e.number = volume ? number : std::nullopt;
    e.date = date;
    e.where = std::move(where);
    e.bytes = bytes;
    if (member) {
        // Index 0 is a real member index. Setting it is what makes the entry count as a piece of
        // an archive rather than a plain file, which decides who wins in the merge.
        e.member = 0;
    }
    return e;
}

// Keeps the order of the entries, so one comparison of the result checks both which entries are
// there and how they are sorted.
std::vector<std::string> Wheres(const std::vector<CatalogueEntry>& entries) {
    std::vector<std::string> wheres;
    for (const CatalogueEntry& e : entries) {
        wheres.push_back(e.where);
    }
    return wheres;
}

// Volumes compare as numbers, so 2 and 9 come before 12. Within 12-27 the dated entries come
// first, and a.nws precedes x.nws because their dates are equal and the place decides. The undated
// z.nws follows them. Among entries without a volume the date does not count: the undated
// a/unknown.txt stands before the dated b/unknown.txt.
TEST(OrderAndMerge, VolumeNumberDateWhereWithUnknownsLast) {
    const IssueDate d1{1995, 7, 3};
    const IssueDate d2{1995, 7, 10};
    // Each entry has its own length and hash. With equal ones the merge would drop entries and the
    // test would no longer be about order alone.
    std::vector<CatalogueEntry> entries = {
        Entry(std::nullopt, std::nullopt, d1, "b/unknown.txt", {1, 1}),
        Entry(12, 27, std::nullopt, "z.nws", {2, 2}),
        Entry(12, 27, d2, "y.nws", {3, 3}),
        Entry(12, 27, d1, "x.nws", {4, 4}),
        Entry(12, 27, d1, "a.nws", {5, 5}),
        Entry(9, 30, d2, "old.nws", {6, 6}),
        Entry(12, 3, d1, "early.nws", {7, 7}),
        Entry(std::nullopt, std::nullopt, std::nullopt, "a/unknown.txt", {8, 8}),
        Entry(2, 1, std::nullopt, "tiny.nws", {9, 9}),
    };
    OrderAndMerge(entries);
    EXPECT_EQ(Wheres(entries),
              (std::vector<std::string>{"tiny.nws", "old.nws", "early.nws", "a.nws", "x.nws",
                                        "y.nws", "z.nws", "a/unknown.txt", "b/unknown.txt"}));
}

// Two entries are copies when both length and hash agree. One of them stays: a plain file if there
// is one, otherwise the one whose place sorts first.
TEST(OrderAndMerge, SameBytesListedOnceThePlainFileElseTheFirstByWhere) {
    // In the first case a.zip sorts before z/, so choosing by place alone would keep the wrong
    // entry. In the last case the hash is 0, which marks bytes not read yet. Both entries stay
    // although their identities are equal, since nothing is known of their contents.
    const struct {
        const char* what;
        std::vector<CatalogueEntry> entries;
        std::vector<std::string> kept;
    } cases[] = {
        {"a plain file beats a member that sorts before it",
         {Entry(12, 27, std::nullopt, "a.zip:FIDO1227.NWS", {10, 7}, true),
          Entry(12, 27, std::nullopt, "z/FIDO1227.NWS", {10, 7})},
         {"z/FIDO1227.NWS"}},
        {"of two members, the first by where",
         {Entry(12, 27, std::nullopt, "b.zip:X.NWS", {10, 7}, true),
          Entry(12, 27, std::nullopt, "a.lzh:X.NWS", {10, 7}, true)},
         {"a.lzh:X.NWS"}},
        {"of two plain files, the first by where",
         {Entry(12, 27, std::nullopt, "copy/FIDO1227.NWS", {10, 7}),
          Entry(12, 27, std::nullopt, "FIDO1227.NWS", {10, 7})},
         {"FIDO1227.NWS"}},
        {"same length, other bytes: both",
         {Entry(12, 27, std::nullopt, "a.nws", {10, 7}),
          Entry(12, 27, std::nullopt, "b.nws", {10, 8})},
         {"a.nws", "b.nws"}},
        {"same hash, other length: both",
         {Entry(12, 27, std::nullopt, "a.nws", {10, 7}),
          Entry(12, 27, std::nullopt, "b.nws", {11, 7})},
         {"a.nws", "b.nws"}},
        {"entries not read yet are never copies",
         {Entry(12, 27, std::nullopt, "a.nws", {10, 0}),
          Entry(12, 27, std::nullopt, "b.nws", {10, 0})},
         {"a.nws", "b.nws"}},
    };
    for (const auto& c : cases) {
        // OrderAndMerge sorts and erases in place, and the case table is const, so it works on a
        // copy.
        std::vector<CatalogueEntry> entries = c.entries;
        OrderAndMerge(entries);
        EXPECT_EQ(Wheres(entries), c.kept) << c.what;
    }
}

// The four counts are damaged files, files of an unsupported method, skipped names and unreadable
// folders. The first two are added up for the leading number: 2 damaged and 1 unsupported give 3
// files. Each noun follows its own count, as in 1 name but 2 names. The line starts with a blank
// and is empty when there is nothing to tell, so it can be appended to other text as it is.
TEST(LeftOut, OneLineWithTheZeroPartsOmitted) {
    const struct {
        LeftOut left_out;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{2, 1, 0, 0}, " 3 files left out: 2 damaged, 1 unsupported method"},
        {{1, 0, 0, 0}, " 1 file left out: 1 damaged"},
        {{0, 1, 0, 0}, " 1 file left out: 1 unsupported method"},
        {{0, 0, 2, 0}, " 2 names skipped"},
        {{0, 0, 1, 1}, " 1 name skipped, 1 folder unreadable"},
        {{1, 0, 0, 3}, " 1 file left out: 1 damaged, 3 folders unreadable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left_out.Line(), c.line);
    }
}

// Files a and c differ in the case of their last letter alone. File d is the first 300000 bytes of
// e, so the hashes differ just because the final byte of a large file is taken in too.
TEST(IdentifyBytes, LengthAndHashOfTheBytesWhatever) {
    TempDir dir;
    const std::string a = dir.Write("a", "the same bytes");
    const std::string b = dir.Write("b", "the same bytes");
    const std::string c = dir.Write("c", "the same byteS");
    const std::string big(300000, 'x');
    const std::string d = dir.Write("d", big);
    const std::string e = dir.Write("e", big + "y");
    // Opens the file afresh for each call, so reading starts at the first byte. The descriptor is
    // closed on return, which is fine because the identity is returned as a value.
    auto id = [](const std::string& path) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY));
        return IdentifyBytes(fd.get());
    };
    EXPECT_EQ(id(a), id(b));
    EXPECT_NE(id(a)->hash, id(c)->hash);
    EXPECT_EQ(id(a)->length, 14u);
    EXPECT_NE(id(d)->hash, id(e)->hash);
    EXPECT_EQ(id(e)->length, 300001u);
}

// A library folder on disk; the catalogue is built from inside it, as the program does.
class CatalogueOfFolder : public ::testing::Test {
  protected:
    // Creates the parent folders first, so a test can name a nested place directly. Writing to the
    // same place again replaces the contents, which the test of changed files relies on.
    void Write(const std::string& where, const std::string& bytes) {
        const std::filesystem::path path = dir_.path() / where;
        std::filesystem::create_directories(path.parent_path());
        testing::WriteFile(path, bytes);
    }
    // Walking "." from inside the folder gives places such as "1995/FIDO1227.NWS", without the
    // temporary path. The guard has to cover BuildCatalogue as well as the walk, because the files
    // are opened by those relative places.
    Catalogue Build(const CatalogueOptions& options = {}) {
        InDirectory in(dir_.path());
        return BuildCatalogue(WalkDirectory("."), options);
    }
    // The pointer leads into the catalogue's own vector, so the catalogue must be kept in a
    // variable for as long as the entry is used. It is null when no entry has that place, and
    // callers assert on it before reading fields.
    const CatalogueEntry* Find(const Catalogue& c, const std::string& where) {
        for (const CatalogueEntry& e : c.entries) {
            if (e.where == where) {
                return &e;
            }
        }
        return nullptr;
    }

    TempDir dir_;
};

// A file needs a candidate name and also an issue number, taken from its masthead or from its
// name. README has a masthead but no candidate name; notes.txt has the name but no number from
// either source.
TEST_F(CatalogueOfFolder, WhatCountsAsAnIssue) {
    Write("1995/FIDO1227.NWS", SmallIssue("Vol.12  No.27    (03-Jul-1995)", {"A", "B"}));
    Write("1995/notes.txt", "Just some notes.\r\n");                       // no masthead
    Write("1995/nameless.TXT", SmallIssue("Volume 12, Number 28 10 Jul 1995", {"A"}));
    Write("old/fido610.nws", "no masthead at all\r\n");                      // the name is enough
    Write("old/README", SmallIssue("Volume 1, Number 1  1 Dec 84", {"A"}));  // no candidate name
    Write("late.nws", std::string(61, '\n') + "Volume 1, Number 2  8 Dec 84\n");
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries),
              (std::vector<std::string>{"old/fido610.nws", "1995/FIDO1227.NWS",
                                        "1995/nameless.TXT"}));
    const CatalogueEntry* e = Find(c, "1995/FIDO1227.NWS");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->volume, 12);
    EXPECT_EQ(e->number, 27);
    EXPECT_EQ(e->date, (IssueDate{1995, 7, 3}));
    EXPECT_EQ(e->articles, 2);
    EXPECT_EQ(e->hidden, 0);
    const CatalogueEntry* old = Find(c, "old/fido610.nws");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->volume, 6);
    EXPECT_EQ(old->number, 10);
    // The name yields volume and number but no date, and the text has no masthead to supply one.
    EXPECT_EQ(old->date, std::nullopt);
    // Zero articles differs from an empty count: the file was read and has no article region. An
    // empty count means that it was not read.
    EXPECT_EQ(old->articles, 0);
    // Files that are simply not issues do not count as left out; that report is for things that
    // could not be read.
    EXPECT_FALSE(c.left_out.Any());
}

TEST_F(CatalogueOfFolder, TheMastheadBeatsTheNameAndErrorsStayAsPrinted) {
    // An issue that carries last year's date and another issue's number in its masthead.
    Write("FIDO1301.NWS", SmallIssue("Vol.13  No. 2    (01-Jan-1995)", {"A"}));
    // The name alone would give volume 13, number 1. The masthead's number 2 replaces it, and its
    // date is kept without being checked against the volume.
    const Catalogue c = Build();
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].volume, 13);
    EXPECT_EQ(c.entries[0].number, 2);
    EXPECT_EQ(c.entries[0].date, (IssueDate{1995, 1, 1}));
}

TEST_F(CatalogueOfFolder, CountsWhatTheFiltersHide) {
    Write("FIDO1227.NWS", SmallIssue("Volume 12, Number 27", {"Kept One", "Hidden One", "Two"},
                                     "words"));
    CatalogueOptions options;
    // One of the three authors is hidden, so the entry counts 2 articles and 1 hidden. The two
    // counts do not overlap; together they give the issue's full number of articles.
    options.filters.authors.push_back(NameNode{"Hidden One"});
    const Catalogue c = Build(options);
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].articles, 2);
    EXPECT_EQ(c.entries[0].hidden, 1);
}

TEST_F(CatalogueOfFolder, TheSameBytesTwiceAreListedOnce) {
    const std::string issue = SmallIssue("Volume 12, Number 27", {"A"});
    Write("b/FIDO1227.NWS", issue);
    Write("a/copy/FIDO1227.NWS", issue);
    const Catalogue c = Build();
    // Both are plain files, so the place decides: "a/copy/" sorts before "b/", whatever the order
    // in which they were written or how deep they lie.
    EXPECT_EQ(Wheres(c.entries), (std::vector<std::string>{"a/copy/FIDO1227.NWS"}));
}

// An entry holds the identity its file had when the catalogue was built. Opening compares the
// file's present state with it and reports a difference without refusing the file.
TEST_F(CatalogueOfFolder, OpenEntryGivesThePlainFile) {
    const std::string issue = SmallIssue("Volume 12, Number 27", {"A"});
    Write("FIDO1227.NWS", issue);
    const Catalogue c = Build();
    ASSERT_EQ(c.entries.size(), 1u);
    // The entry's place is relative to the library, and Build left the folder again when it
    // returned.
    InDirectory in(dir_.path());
    OpenedEntry opened = OpenEntry(c.entries[0]);
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(IdentifyBytes(opened.file.get()), c.entries[0].bytes);
    EXPECT_FALSE(opened.changed);
    // The catalogue is not rebuilt here, so the entry still describes the shorter file. Opening
    // gives the new contents and sets the changed flag.
    Write("FIDO1227.NWS", issue + "A line added while the library is open.\r\n");
    opened = OpenEntry(c.entries[0]);
    EXPECT_TRUE(opened.file);
    EXPECT_TRUE(opened.changed);
    std::filesystem::remove(dir_.path() / "FIDO1227.NWS");
    // A file that has gone is reported by the system's error number in the result, which lets a
    // caller tell it from a changed one.
    EXPECT_EQ(OpenEntry(c.entries[0]).error, ENOENT);
}

// After the stop the remaining candidates stay in the catalogue with what their names tell.
// FIDO0102.NWS still gets volume 1, number 2. The name other.txt tells nothing, so that entry has
// no volume and sorts last.
TEST_F(CatalogueOfFolder, StoppedIndexingListsTheRestByName) {
    Write("FIDO0101.NWS", SmallIssue("Volume 1, Number 1  1 Dec 84", {"A"}));
    Write("FIDO0102.NWS", SmallIssue("Volume 1, Number 2  8 Dec 84", {"A"}));
    Write("other.txt", SmallIssue("Volume 1, Number 3  15 Dec 84", {"A"}));
    std::vector<IndexProgress> seen;
    CatalogueOptions options;
    // The callback runs after an issue is done, and its return value says whether to go on.
    // Returning false at once therefore leaves exactly one issue read.
    options.progress = [&](const IndexProgress& p) {
        seen.push_back(p);
        return false;  // stop after the first
    };
    const Catalogue c = Build(options);
    EXPECT_TRUE(c.stopped);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].issues_done, 1u);
    // The total counts the candidates by name, so other.txt is included before anyone knows
    // whether it holds an issue.
    EXPECT_EQ(seen[0].issues_total, 3u);
    EXPECT_GT(seen[0].bytes_done, 0u);
    EXPECT_LT(seen[0].bytes_done, seen[0].bytes_total);
    ASSERT_EQ(c.entries.size(), 3u);
    EXPECT_EQ(c.entries[0].where, "FIDO0101.NWS");
    EXPECT_EQ(c.entries[0].articles, 1);
    EXPECT_EQ(c.entries[1].where, "FIDO0102.NWS");
    EXPECT_EQ(c.entries[1].number, 2);  // from the name
    // An empty count tells a reader of the catalogue that the issue was not read, unlike 0, which
    // would claim it has no articles.
    EXPECT_EQ(c.entries[1].articles, std::nullopt);
    EXPECT_EQ(c.entries[2].where, "other.txt");
    // Its masthead says volume 1, but the stop came before it was read.
    EXPECT_EQ(c.entries[2].volume, std::nullopt);
}

// A member's place is the archive's place, a colon and the member's name. Members sort by their
// own volume and number, so the two issues of 1999.zip come last although that archive's name
// sorts first.
TEST_F(CatalogueOfFolder, ArchivesPerIssuePerYearAndLzhAreReadInPlace) {
    const std::string i1613 = SmallIssue("Volume 16, Number 13  29 Mar 1999", {"A", "B", "C"});
    const std::string i1614 = SmallIssue("Volume 16, Number 14  5 Apr 1999", {"A"});
    Write("1999.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                   {{"FIDO1613.TXT", i1613}, {"FIDO1614.TXT", i1614},
                                    {"readme.doc", "not an issue"}}));
    // Without a masthead the numbers have to come from the member's name: 14 and 23.
    Write("FIDO1423.ZIP", WriteArchive(ArchiveFormat::kZipDeflate,
                                       {{"FIDO1423.NWS", SmallIssue("", {"A"})}}));
    Write("QUIRE1227.LZH",
          testing::LzhArchive({{.name = "FIDO1227.NWS",
                                .data = SmallIssue("Vol.12  No.27 (03-Jul-1995)", {"A", "B"}),
                                .level = 1}}));
    // The folder inside the member's name is ignored when the numbers are read from it. Three
    // digits split as one for the volume and two for the number, so 101 is volume 1, number 1.
    Write("old.tar.gz", WriteArchive(ArchiveFormat::kTarGzip,
                                     {{"v1/fido101.nws", SmallIssue("", {"An Author"})}}));
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries),
              (std::vector<std::string>{"old.tar.gz:v1/fido101.nws", "QUIRE1227.LZH:FIDO1227.NWS",
                                        "FIDO1423.ZIP:FIDO1423.NWS", "1999.zip:FIDO1613.TXT",
                                        "1999.zip:FIDO1614.TXT"}));
    const CatalogueEntry* e = Find(c, "1999.zip:FIDO1613.TXT");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->articles, 3);
    EXPECT_EQ(e->date, (IssueDate{1999, 3, 29}));
    EXPECT_FALSE(c.left_out.Any());
    // Opened again for the browser: the member's very bytes, from memory.
    InDirectory in(dir_.path());
    OpenedEntry opened = OpenEntry(*e);
    ASSERT_TRUE(opened.file);
    // Reading through /proc/self/fd opens the descriptor's file anew, from its first byte, and
    // leaves the position of the descriptor itself alone.
    EXPECT_EQ(testing::ReadFile("/proc/self/fd/" + std::to_string(opened.file.get())), i1613);
    EXPECT_EQ(IdentifyBytes(opened.file.get()), e->bytes);
    EXPECT_FALSE(opened.changed);
}

TEST_F(CatalogueOfFolder, APlainFileBeatsItsArchivedCopy) {
    const std::string issue = SmallIssue("Volume 12, Number 27", {"A"});
    Write("zz/FIDO1227.NWS", issue);
    // "FIDO1227.ZIP:" sorts before "zz/", so the plain file is kept for being plain and not for
    // its place.
    Write("FIDO1227.ZIP", WriteArchive(ArchiveFormat::kZipDeflate, {{"FIDO1227.NWS", issue}}));
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries), (std::vector<std::string>{"zz/FIDO1227.NWS"}));
}

TEST_F(CatalogueOfFolder, ArchivesInsideArchivesAreNotIssues) {
    const std::string inner = WriteArchive(ArchiveFormat::kZipDeflate,
                                           {{"FIDO0101.NWS", SmallIssue("", {"A"})}});
    // The same inner archive is stored under two names. As FIDO0101.ZIP it is no candidate. As
    // FIDO0102.NWS the name would be enough for an issue, yet its contents are an archive, so it
    // is not listed. Neither counts as left out.
    Write("outer.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                    {{"FIDO0101.ZIP", inner}, {"FIDO0102.NWS", inner}}));
    const Catalogue c = Build();
    EXPECT_TRUE(c.entries.empty());
    EXPECT_FALSE(c.left_out.Any());
}

TEST_F(CatalogueOfFolder, WhatCannotBeReadIsLeftOutAndCounted) {
    const std::string issue = SmallIssue("Volume 12, Number 27", {"A"}, std::string(400, 'w'));
    const std::string good = SmallIssue("Volume 12, Number 28", {"A"});
    // Stored members keep their bytes as they are, so the run of w's can be found in the archive
    // and altered there. Compressed data would not contain it.
    std::string bad_crc = WriteArchive(ArchiveFormat::kZipStored,
                                       {{"FIDO1227.NWS", issue}, {"FIDO1228.NWS", good}});
    // Changes one byte of the first member without changing any length. The checksum of that
    // member no longer matches, while the second member still reads and is listed.
    bad_crc[bad_crc.find("wwww") + 1] = 'X';
    Write("bad_crc.zip", bad_crc);
    const std::string zip = WriteArchive(ArchiveFormat::kZipDeflate, {{"FIDO1229.NWS", issue}});
    // A ZIP keeps its directory of members at the end, so half of the file has lost it.
    Write("truncated.zip", zip.substr(0, zip.size() / 2));
    // The archive itself can be read here, so its members are counted one by one and give 2
    // unsupported files.
    Write("old.lzh", testing::LzhArchive({{.name = "FIDO0101.NWS", .data = issue, .method = "-lh9-"},
                                          {.name = "FIDO0102.NWS", .data = issue, .method = "-lh9-"}}));
    // Starts with the signature of a ZIP member's header, so it passes for an archive until it is
    // read.
    Write("not_really.zip", "PK\x03\x04 and then nothing that reads");
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries), (std::vector<std::string>{"bad_crc.zip:FIDO1228.NWS"}));
    EXPECT_EQ(c.left_out.damaged, 3);  // one member, and two archives once each
    EXPECT_EQ(c.left_out.unsupported, 2);
    EXPECT_EQ(c.left_out.Line(), " 5 files left out: 3 damaged, 2 unsupported method");
}

TEST_F(CatalogueOfFolder, MemberNamesAreNamesNeverPaths) {
    const std::string issue = SmallIssue("Volume 1, Number 1", {"A"});
    // The extra blank gives the second member other bytes. With identical ones the two would be
    // merged into one entry.
    Write("odd.tar", WriteArchive(ArchiveFormat::kTar, {{"../../FIDO0101.NWS", issue},
                                                         {"a\nb\x1b[2J.nws", issue + " "}}));
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries), (std::vector<std::string>{"odd.tar:../../FIDO0101.NWS",
                                                           "odd.tar:a\nb\x1b[2J.nws"}));
    // This is where "../../" would lead from inside the library, had the name been used as a path.
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path().parent_path() / "FIDO0101.NWS"));
    // The archive is the one thing in the folder, which shows that reading the members left no
    // files beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// The classic ZIP end record counts members in 16 bits, up to 65535. The 100001 members here go
// beyond that, and the one issue comes after all the others.
TEST_F(CatalogueOfFolder, AnArchiveOfAHundredThousandMembers) {
    std::vector<testing::ArchiveFile> files;
    for (int i = 0; i < 100000; ++i) {
        files.push_back({"m" + std::to_string(i) + ".dat", "x"});
    }
    files.push_back({"FIDO0101.NWS", SmallIssue("Volume 1, Number 1", {"A"})});
    Write("many.zip", WriteArchive(ArchiveFormat::kZipStored, files));
    const Catalogue c = Build();
    EXPECT_EQ(Wheres(c.entries), (std::vector<std::string>{"many.zip:FIDO0101.NWS"}));
}

// Records what the indexing tells, and the identity of the bytes it hands over with each issue.
class RecordingHook : public IssueIndexHook {
  public:
    // One call of the hook, cut down to what the catalogue's entries can be compared with.
    struct Told {
        std::int64_t id = 0;
        std::size_t articles = 0;
        std::optional<IssueBytes> bytes;
    };
    // The identity is taken during the call, from the descriptor handed over, so nothing has to
    // stay open afterwards. A descriptor belonging to another issue would show up as a wrong
    // length or hash.
    void Indexed(std::int64_t issue_id, const std::vector<Section>&,
                 const std::vector<Article>& articles, int fd) override {
        told.push_back(Told{issue_id, articles.size(), IdentifyBytes(fd)});
    }
    void Forgotten(std::int64_t) override {}
    std::vector<Told> told;
};

// Files are read ahead of the writing, one larger than what may wait in memory among them:
// each issue is told with its own bytes and pieces, in the order stored, and a stop keeps
// what was written before it, whatever was read ahead.
TEST_F(CatalogueOfFolder, ReadingAheadKeepsEachIssueWithItsOwnBytesInOrder) {
    for (int i = 1; i <= 12; ++i) {
        // Gives 2, 3, 4, 1 authors in turn, so neighbouring issues differ in their number of
        // articles and a mix-up between them shows.
        std::vector<std::string> authors(static_cast<std::size_t>(i % 4 + 1), "An Author");
        Write("f/FIDO01" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".NWS",
              SmallIssue("Volume 1, Number " + std::to_string(i), authors));
    }
    std::string large = SmallIssue("Volume 2, Number 1", {"A", "B"});
    // Adds 17 MiB of text to the last article. The issue still has two articles, but it is now the
    // large file that the reading ahead must cope with.
    large += std::string(std::size_t{17} << 20, 'x') + "\r\n";
    Write("f/FIDO0201.NWS", large);
    Write("z/FIDO0202.ZIP", WriteArchive(ArchiveFormat::kZipDeflate,
                                         {{"FIDO0202.NWS", SmallIssue("", {"A", "B", "C"})},
                                          {"FIDO0203.NWS", SmallIssue("", {"A"})}}));
    // Compares what the hook was told with the catalogue of the same run. Ids must rise strictly,
    // which also rules out an issue being told twice.
    const auto check = [&](const Catalogue& c, const RecordingHook& hook) {
        for (std::size_t i = 1; i < hook.told.size(); ++i) {
            EXPECT_LT(hook.told[i - 1].id, hook.told[i].id);
        }
        std::size_t matched = 0;
        for (const RecordingHook::Told& told : hook.told) {
            for (const CatalogueEntry& e : c.entries) {
                if (e.id == told.id) {
                    ++matched;
                    EXPECT_EQ(told.bytes, e.bytes) << e.where;
                    // A failed assertion leaves just this lambda, so the test goes on after the
                    // call. It guards the dereference in the next check.
                    ASSERT_TRUE(e.articles) << e.where;
                    EXPECT_EQ(told.articles, static_cast<std::size_t>(*e.articles)) << e.where;
                }
            }
        }
        // An issue told without an entry in the catalogue would leave the count of matches short.
        EXPECT_EQ(matched, hook.told.size());
    };
    // The cache lies in a folder of its own, so walking the library does not meet the database.
    TempDir state;
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open((state.path() / "cache.db").string());
    ASSERT_NE(cache, nullptr);
    RecordingHook first;
    CatalogueOptions options;
    options.cache = cache.get();
    options.hook = &first;
    // Returns true for 1 to 4 issues done and false at the fifth, so exactly five are finished.
    options.progress = [](const IndexProgress& p) { return p.issues_done < 5; };
    const Catalogue stopped = Build(options);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.progress.issues_done, 5u);
    EXPECT_EQ(first.told.size(), 5u);
    check(stopped, first);

    RecordingHook second;
    options.hook = &second;
    // An empty callback means that nothing asks for a stop, so this run goes to the end with the
    // same cache.
    options.progress = nullptr;
    const Catalogue rest = Build(options);
    EXPECT_FALSE(rest.stopped);
    // Twelve small issues, the large one and two members of the ZIP make 15. Five of them come
    // from the cache, so the hook is told of the other 10.
    EXPECT_EQ(rest.entries.size(), 15u);
    EXPECT_EQ(second.told.size(), 10u);  // those not read before the stop, each once
    check(rest, second);
    const CatalogueEntry* e = Find(rest, "f/FIDO0201.NWS");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bytes.length, large.size());
}

// The real issues laid out as a collection keeps them: yearly folders, one ZIP, one LZH.
TEST_F(CatalogueOfFolder, TheRealIssuesAsALibrary) {
    const std::filesystem::path real = QUIRE_REAL_ISSUES;
    if (!std::filesystem::is_directory(real)) {
        GTEST_SKIP() << "no real issues at " << real;
    }
    // Returns the whole contents of a real issue, so it can be stored again under another name or
    // inside an archive.
    const auto issue = [&](const char* name) { return testing::ReadFile(real / name); };
    Write("1984/FIDO0101.NWS", issue("FIDO0101.NWS"));
    Write("1985/FIDO0220.NWS", issue("FIDO0220.NWS"));
    Write("1989/FIDO0610.NWS", issue("FIDO0610.NWS"));
    Write("1992/FIDO0928.NWS", issue("FIDO0928.NWS"));
    // A .TXT name gives no numbers, so 12-30 has to be read from the masthead. The same goes for
    // fido1542.txt below.
    Write("1995.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                   {{"FIDO1230.TXT", issue("FIDO1230.NWS")}}));
    Write("QUIRED03.LZH", testing::LzhArchive({{.name = "FIDO1303.NWS",
                                                .data = issue("FIDO1303.NWS"), .level = 1}}));
    Write("1998/fido1542.txt", issue("FIDO1542.NWS"));
    Write("2000/FIDO1739.NWS", issue("FIDO1739.NWS"));
    const Catalogue c = Build();
    // Listed in catalogue order, since the entries are compared index by index.
    const struct {
        int volume, number;
        IssueDate date;
        const char* where;
    } expected[] = {
        {1, 1, {1984, 12, 1}, "1984/FIDO0101.NWS"},
        {2, 20, {1985, 7, 1}, "1985/FIDO0220.NWS"},
        {6, 10, {1989, 3, 6}, "1989/FIDO0610.NWS"},
        {9, 28, {1992, 7, 13}, "1992/FIDO0928.NWS"},
        {12, 30, {1995, 7, 24}, "1995.zip:FIDO1230.TXT"},
        {13, 3, {1996, 1, 15}, "QUIRED03.LZH:FIDO1303.NWS"},
        {15, 42, {1998, 10, 19}, "1998/fido1542.txt"},
        {17, 39, {2000, 9, 24}, "2000/FIDO1739.NWS"},
    };
    // Must be fatal: the loop uses the same index for both lists and would otherwise read past the
    // end of the expected ones.
    ASSERT_EQ(c.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(c.entries[i].where, expected[i].where);
        EXPECT_EQ(c.entries[i].volume, expected[i].volume) << expected[i].where;
        EXPECT_EQ(c.entries[i].number, expected[i].number) << expected[i].where;
        EXPECT_EQ(c.entries[i].date, expected[i].date) << expected[i].where;
        EXPECT_TRUE(c.entries[i].articles.has_value()) << expected[i].where;
    }
}

}  // namespace
}  // namespace quire
