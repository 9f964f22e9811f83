/*
 * Checks the two steps that make the menu's list: ArchiveIssueName, which works out an issue's
 * volume, number and file name from an archive's name, and ScanNewsletters, which lists the
 * current directory. The scan's results depend on the first step, since an archive is left out
 * when its issue is already there as a file or its number is out of range.
 */
#include "chooser/discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs a scan with dir as the current directory.
std::vector<std::string> ScanIn(const TempDir& dir) {
    // ScanNewsletters takes no directory, so the process is moved into dir for the call and back
    // before dir can be removed.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    std::vector<std::string> names = ScanNewsletters();
    fs::current_path(old_cwd);
    return names;
}

TEST(ArchiveIssueName, Names) {
    // The sixth character is the volume as a digit or letter, with A as 10: C is 12 and Z is 35.
    // The two characters after it go into the name as they stand, while the number is read from
    // its leading digits. So QUIREC7.LZH gives number 7 but the name FIDO127..NWS, from the
    // characters 7 and dot.
    struct {
        std::string archive;
        bool decodes;
        int volume;
        long issue;
        std::string name;
    } cases[] = {
        {"QUIREC27.LZH", true, 12, 27, "FIDO1227.NWS"},
        {"QUIREc27.LZH", true, 12, 27, "FIDO1227.NWS"},
        {"quirec27.lzh", true, 12, 27, "FIDO1227.NWS"},
        {"QUIRE927.LZH", true, 9, 27, "FIDO0927.NWS"},
        {"QUIREZ01.LZH", true, 35, 1, "FIDO3501.NWS"},
        {"QUIREC52.LZH", true, 12, 52, "FIDO1252.NWS"},
        {"QUIREC-1.LZH", true, 12, -1, "FIDO12-1.NWS"},
        {"QUIREC.LZH", true, 12, 0, "FIDO12.L.NWS"},
        {"QUIREC7.LZH", true, 12, 7, "FIDO127..NWS"},
        {"QUIREC 7x.LZH", true, 12, 7, "FIDO12 7.NWS"},
        {"QUIRE.LZH", false, 0, 0, ""},
        {"QUIRE_27.LZH", false, 0, 0, ""},
        {"QUIRE", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const auto issue = ArchiveIssueName(c.archive);
        // ASSERT, because the fields are read through the optional next.
        ASSERT_EQ(issue.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(issue->volume, c.volume);
            EXPECT_EQ(issue->issue, c.issue);
            EXPECT_EQ(issue->name, c.name);
        }
    }
}

TEST(ScanNewsletters, Directories) {
    // Numbers 0 to 52 are listed, so 53 and -1 drop out. The comparison that hides an archive
    // ignores case, and two archives of one issue do not hide each other.
    struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::vector<std::string> listed;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"plain_issue_hides_its_archive", {"FIDO1227.NWS", "QUIREC27.LZH"}, {}, {"FIDO1227.NWS"}},
        {"case_blind_duplicate", {"fido1227.nws", "quirec27.lzh"}, {}, {"fido1227.nws"}},
        {"other_case_duplicate", {"FIDO1227.NWS", "quireC27.lzh"}, {}, {"FIDO1227.NWS"}},
        {"issue_range",
         {"QUIREC52.LZH", "QUIREC53.LZH", "QUIREC-1.LZH", "QUIREC00.LZH"},
         {},
         {"QUIREC00.LZH", "QUIREC52.LZH"}},
        {"undecodable_and_odd_names",
         {"QUIRE.LZH", "QUIREC.LZH", "QUIREC7.LZH", "QUIREc27.LZH"},
         {},
         {"QUIREC.LZH", "QUIREC7.LZH", "QUIREc27.LZH"}},
        {"two_archives_of_one_issue",
         {"QUIREC27.LZH", "QUIREC27B.LZH"},
         {},
         {"QUIREC27.LZH", "QUIREC27B.LZH"}},
        {"newsletters_first_then_archives_each_in_byte_order",
         {"QUIREA01.LZH", "b.nws", "FIDO1230.NWS", "A.NWS", "notes.txt", "FIDO.NWS.BAK"},
         {},
         {"A.NWS", "FIDO1230.NWS", "b.nws", "QUIREA01.LZH"}},
        {"directories_and_hidden_files_are_left_out",
         {".FIDO1231.NWS", ".QUIREC31.LZH"},
         {"FIDO1227.NWS", "QUIREC28.LZH"},
         {}},
        {"directory_named_like_the_issue_does_not_hide_the_archive",
         {"QUIREC27.LZH"},
         {"FIDO1227.NWS"},
         {"QUIREC27.LZH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& f : c.files) {
            dir.Write(f, "x");
        }
        for (const std::string& d : c.directories) {
            fs::create_directory(dir.path() / d);
        }
        // Compares the order as well as the names; byte order puts b.nws after the names in
        // capitals.
        EXPECT_EQ(ScanIn(dir), c.listed);
    }
}

TEST(ScanNewsletters, LinksToPlainFilesCount) {
    TempDir dir;
    dir.Write("target", "x");
    fs::create_symlink(dir.path() / "target", dir.path() / "FIDO1227.NWS");
    // This link leads nowhere, so there is no plain file behind it and it must not be listed.
    fs::create_symlink(dir.path() / "missing", dir.path() / "FIDO1228.NWS");
    EXPECT_EQ(ScanIn(dir), std::vector<std::string>{"FIDO1227.NWS"});
}

}  // namespace
}  // namespace quire
