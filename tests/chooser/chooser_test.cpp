/*
 * Drives the newsletter menu from outside: a case fills a temporary directory, queues key presses
 * on an in-memory screen, runs the menu with that directory as the current one, then checks the
 * returned choice, the drawn cells, the beeps and the files left behind. Keys are queued before
 * the menu starts, so where a menu appears its script has to end with a key that leaves it. A
 * plain issue comes back by name alone, while a chosen archive also yields an open descriptor of
 * the extracted issue. The extracted file is remembered outside the choice, in state that
 * HasExtracted and RemoveExtracted share, so a case that extracts has to remove the file before
 * the next one starts.
 */
#include "chooser/chooser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/ends.h"
#include "support/lzh_writer.h"
#include "support/memory_screen.h"
#include "support/recording_screen.h"
#include "support/stop_keys.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The build passes this directory in as a macro. Tests copy archives out of it and run on the
// copy, so the fixtures themselves stay unchanged.
const fs::path kFixtures = QUIRE_TEST_FIXTURES;

// Runs the chooser with dir as the current directory.
Choice ChooseIn(const TempDir& dir, MemoryScreen& screen, const ChooserStart& start = {}) {
    // The menu is given no directory and lists the current one, which belongs to the whole
    // process. The old one is therefore saved, and put back before the caller's TempDir goes away.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    Choice choice = ChooseNewsletter(screen, start);
    fs::current_path(old_cwd);
    // A key left over means the menu ended sooner than the script expected, which the checks on
    // the choice alone might not show.
    EXPECT_EQ(screen.pending_keys(), 0u);
    return choice;
}

// Gives the text of a list row without the frame or the padding. Columns 2 to 76 inclusive are the
// 75 cells a name can fill.
std::string Row(const MemoryScreen& screen, int r) {
    std::string text = screen.Text(r, 2, 76);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Finds the selected row by its colour and returns 0 when no row has it. It also checks that the
// highlight covers columns 2 to 76 without a gap and that no second row is highlighted.
int HighlightedRow(const MemoryScreen& screen) {
    int found = 0;
    // The last two rows are the bottom frame and the status line, so on 25 rows the list takes
    // rows 1 to 22.
    for (int r = 1; r <= screen.Rows() - 3; ++r) {
        if (screen.At(r, 2).attr == kHighlightAttr) {
            EXPECT_TRUE(screen.AllAttr(r, 2, 76, kHighlightAttr));
            EXPECT_EQ(found, 0);
            found = r;
        }
    }
    return found;
}

// The number is padded to two digits so that the names sort in number order: Issue(5) is
// FIDO1205.NWS and comes before Issue(12). This holds for 0 to 99, and the tests rely on it to use
// a number as a place in the list.
std::string Issue(int n) {
    return "FIDO12" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".NWS";
}

// Issues 0 to count - 1, each a file of its own in dir.
void WriteIssues(TempDir& dir, int count) {
    for (int i = 0; i < count; ++i) {
        dir.Write(Issue(i), "x");
    }
}

// A 25-row screen shows 22 entries, so with 30 issues the last page starts at 30 - 22 = 8. A page
// moves by 21 and half a page by 11. Ctrl+F twice goes to 21 and then stops at 29, and Ctrl+B goes
// back to 29 - 21 = 8. Page Down alone selects 21, and the view scrolls as far as it can, to 8.
TEST(ChooseNewsletter, MovingThroughTheMenu) {
    struct {
        const char* name;
        int count;
        std::vector<unsigned> keys;  // Enter is added
        int first_shown;
        int chosen;
    } cases[] = {
        {"first", 30, {}, 0, 0},
        {"down_past_the_last_row_scrolls", 30, std::vector<unsigned>(22, kKeyDown), 1, 22},
        {"end_shows_the_last_page", 30, {kKeyEnd}, 8, 29},
        {"down_on_the_last_wraps", 30, {kKeyEnd, kKeyDown}, 0, 0},
        {"up_on_the_first_acts_as_end", 30, {kKeyUp}, 8, 29},
        {"up_scrolls_back_by_one", 30, {kKeyEnd, kKeyHome, kKeyEnd, kKeyUp, kKeyUp}, 8, 27},
        {"home", 30, {kKeyEnd, kKeyHome}, 0, 0},
        {"short_list_end", 5, {kKeyEnd}, 0, 4},
        {"short_list_up_wraps", 5, {kKeyUp}, 0, 4},
        {"short_list_down_wraps", 5, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}, 0, 0},
        {"j_and_k_as_down_and_up", 30, {'J', 'j', 'J', 'K'}, 0, 2},
        {"page_down_a_page_less_one", 30, {kKeyPgDn}, 8, 21},
        {"page_down_stops_at_the_last", 30, {kKeyPgDn, kKeyPgDn}, 8, 29},
        {"page_up_stops_at_the_first", 30, {kKeyEnd, kKeyPgUp, kKeyPgUp}, 0, 0},
        {"help_returns_to_the_same_place", 30, {kKeyPgDn, kKeyF1, 'x', '?', kKeyEsc}, 8, 21},
        {"g_and_capital_g", 30, {'G', kKeyUp, 'g', 'G'}, 8, 29},
        {"g_goes_to_the_first", 30, {kKeyEnd, 'g'}, 0, 0},
        {"ctrl_f_and_ctrl_b", 30, {kKeyCtrlF, kKeyCtrlF, kKeyCtrlB}, 0, 8},
        {"ctrl_d_and_ctrl_u", 30, {kKeyCtrlD, kKeyCtrlD, kKeyCtrlU}, 0, 11},
        {"ctrl_l_moves_nothing", 30, {kKeyDown, kKeyCtrlL}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteIssues(dir, c.count);
        MemoryScreen screen(25);
        for (unsigned k : c.keys) {
            screen.PushKey(k);
        }
        // Enter both ends the menu and reports the selection, so the entry reached by the keys can
        // be read from the choice.
        screen.PushKey(kKeyEnter);
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, Outcome::kLeave);
        EXPECT_EQ(choice.name, Issue(c.chosen));
        // A descriptor comes only with an extracted issue; a plain file is reported by name.
        EXPECT_FALSE(choice.file);
        EXPECT_EQ(Row(screen, 1), Issue(c.first_shown));
        // Entry n stands on row n - first_shown + 1, so entry 21 with entry 8 at the top is on row
        // 14. The screen still holds the menu's last drawing after it has returned.
        EXPECT_EQ(HighlightedRow(screen), c.chosen - c.first_shown + 1);
        EXPECT_TRUE(screen.beeps().empty());
    }
}

TEST(ChooseNewsletter, HelpListsItsKeysWhole) {
    TempDir dir;
    dir.Write("A.NWS", "x");
    testing::RecordingScreen screen(25);
    screen.PushKey(kKeyF1);
    // The x closes the help and the q then leaves the menu.
    screen.PushKeys("xq");
    ChooseIn(dir, screen);
    // The recording keeps the screen as it stood when each byte was read. Bytes 0 and 1 are F1, so
    // index 2 is the help as it waited for the x.
    const MemoryScreen& help = screen.screen_at_key.at(2);  // F1 arrives as two bytes
    EXPECT_EQ(help.Text(0, 36, 41), " Keys ");
    EXPECT_EQ(Row(help, 1),
              "Enter          read the selected newsletter, taken from its archive first");
    EXPECT_EQ(Row(help, 16), "Ctrl+L         draw the screen again, when something wrote over it");
    EXPECT_EQ(RowsRunningToTheFrame(help), std::vector<int>{}) << "every description whole";
}

TEST(ChooseNewsletter, QCancels) {
    TempDir dir;
    dir.Write("A.NWS", "x");
    MemoryScreen screen(25);
    screen.PushKeys("q");
    const Choice choice = ChooseIn(dir, screen);
    // Cancelling and choosing share the outcome kLeave; the empty name is what tells a cancel.
    EXPECT_EQ(choice.outcome, Outcome::kLeave);
    EXPECT_EQ(choice.name, "");
    EXPECT_TRUE(screen.beeps().empty());
}

// The menu opens on the entry it was left on, found by its name, else at its place in the
// list; a choice tells both.
TEST(ChooseNewsletter, OpensWhereItWasLeft) {
    struct {
        const char* name;
        int count;
        ChooserStart start;
        int first_shown;
        int chosen;
    } cases[] = {
        {"listed_entry", 30, {Issue(5), 0}, 0, 5},
        {"entry_found_by_name_not_place", 30, {Issue(7), 12}, 0, 7},
        {"entry_past_the_first_page", 30, {Issue(29), 0}, 8, 29},
        {"entry_gone_keeps_its_place", 30, {"FIDO1299.NWS", 12}, 0, 12},
        {"place_past_the_end_is_the_last", 5, {"FIDO1299.NWS", 40}, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteIssues(dir, c.count);
        MemoryScreen screen(25);
        screen.PushKey(kKeyEnter);
        Choice choice = ChooseIn(dir, screen, c.start);
        EXPECT_EQ(choice.name, Issue(c.chosen));
        EXPECT_EQ(choice.entry, Issue(c.chosen));
        EXPECT_EQ(choice.position, c.chosen);
        EXPECT_EQ(Row(screen, 1), Issue(c.first_shown));
        EXPECT_EQ(HighlightedRow(screen), c.chosen - c.first_shown + 1);
    }
}

TEST(ChooseNewsletter, FrameStatusAndLongNames) {
    TempDir dir;
    const std::string long_name = std::string(90, 'n') + ".NWS";
    dir.Write(long_name, "x");
    dir.Write("A.NWS", "x");
    // Seven rows leave four for the list, so two entries also show how empty rows are drawn inside
    // the frame.
    MemoryScreen screen(7);
    // The x means nothing to the menu and gives the short beep checked below; Esc then leaves.
    screen.PushKeys("x\x1b");
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.outcome, Outcome::kLeave);
    EXPECT_EQ(choice.name, "");
    // Names are cut to 75 characters.
    EXPECT_EQ("\n" + screen.Picture(), R"(
┌──────────────────────── Select a newsletter to view ────────────────────────╖
│ A.NWS                                                                       ║
│ nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn ║
│                                                                             ║
│                                                                             ║
╘═══════════════════════════════════ *.NWS ═══════════════════════════════════╝
  [Enter] = select   [Esc] = cancel
)");
    EXPECT_EQ(HighlightedRow(screen), 1);
    // One beep of 50, 10 is the answer to a key that is not acted on. A refused extraction uses
    // 50, 100 instead.
    EXPECT_EQ(screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 10}}));
}

TEST(ChooseNewsletter, NothingToOffer) {
    TempDir dir;
    dir.Write("notes.txt", "x");
    // No key is queued, because the menu has to return by itself when the directory holds no
    // newsletter.
    MemoryScreen screen(25);
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.name, "");
    EXPECT_EQ(choice.outcome, Outcome::kLeave);
    EXPECT_EQ(screen.writes(), 0) << "nothing is drawn";
}

TEST(ChooseNewsletter, AltXAndF3EndTheProgram) {
    for (unsigned key : {kKeyAltX, kKeyF3}) {
        TempDir dir;
        dir.Write("A.NWS", "x");
        MemoryScreen screen(30);
        screen.PushKey(key);
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, Outcome::kEndProgram);
        // The cursor is left at the start of the last row, which is row 29 on a screen of 30.
        EXPECT_EQ(screen.cursor_row(), 29);
        EXPECT_EQ(screen.cursor_column(), 0);
    }
}

// The text from the first dot is .OLD.LZH, not .LZH, so the file is returned as it is. A real
// archive is copied in to show that the name decides, not the contents.
TEST(ChooseNewsletter, OnlyATextFromTheFirstDotOfLzhIsAnArchive) {
    TempDir dir;
    fs::copy_file(kFixtures / "QUIREC27.LZH", dir.path() / "QUIREC27.OLD.LZH");
    MemoryScreen screen(25);
    screen.PushKey(kKeyEnter);
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.name, "QUIREC27.OLD.LZH");
    EXPECT_FALSE(choice.file);
    EXPECT_EQ(screen.suspended(), 0) << "no archiver ran";
}

// Starts with one blank because TrimmedStatus reads from column 1, not from column 0.
const std::string kStatus = " [Enter] = select   [Esc] = cancel";

std::string TrimmedStatus(const MemoryScreen& screen) {
    std::string text = screen.Text(screen.Rows() - 1, 1, 79);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Collects the names in a set, so that two listings compare equal whatever order the directory
// gives them in.
std::set<std::string> Listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

using testing::WatchingScreen;

// The issue as the archive holds it, and the archive of it at each header level.
const std::string kIssueText = "Masthead\r\n" + std::string(72, '=') + "\r\nNotes\r\n";

std::string IssueArchive(int level) {
    return testing::LzhArchive({{.name = "FIDO1227.NWS", .data = kIssueText, .level = level}});
}

// Reads the whole file through the descriptor. Each pread starts at the number of bytes gathered
// so far, so the descriptor's own position neither matters nor moves. The loop ends at the end of
// the file or on an error, with what was read until then.
std::string Contents(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// The two characters after QUIREC name the issue of volume 12: QUIREC27.LZH and the longer name
// with blanks both give FIDO1227.NWS. The file on disk has the upper-case name even when the
// archive's name is in lower case. A symbolic link stored under the wanted name is passed over and
// the real member after it is taken.
TEST(ChooseNewsletter, ExtractsTheIssueItself) {
    struct {
        const char* name;
        std::string fixture;  // from the fixtures, or empty for bytes
        std::string bytes;
        std::string archive;  // the name it has in the directory
        std::string chosen;   // the issue file, named as the archive's name gives it
    } cases[] = {
        {"packed_upper_case_member", "QUIREC27.LZH", "", "QUIREC27.LZH", "FIDO1227.NWS"},
        {"packed_lower_case_member", "quirec30.lzh", "", "quirec30.lzh", "FIDO1230.NWS"},
        {"issue_52_opens", "QUIREC52.LZH", "", "QUIREC52.LZH", "FIDO1252.NWS"},
        {"stored_level_0", "", IssueArchive(0), "QUIREC27.LZH", "FIDO1227.NWS"},
        {"stored_level_1", "", IssueArchive(1), "QUIREC27.LZH", "FIDO1227.NWS"},
        {"stored_level_2", "", IssueArchive(2), "QUIREC27.LZH", "FIDO1227.NWS"},
        {"blanks_and_shell_characters", "QUIREC27.LZH", "", "QUIREC27 ; touch pwned $(x).LZH",
         "FIDO1227.NWS"},
        {"two_members_differing_in_case", "",
         testing::LzhArchive({{.name = "FIDO1227.NWS", .data = kIssueText},
                              {.name = "fido1227.nws", .data = kIssueText, .level = 2}}),
         "QUIREC27.LZH", "FIDO1227.NWS"},
        {"link_member_before_the_file", "",
         testing::LzhArchive({{.name = "FIDO1227.NWS", .level = 2, .method = "-lhd-",
                               .unix_mode = 0120777, .link_target = "QUIREC27.LZH"},
                              {.name = "FIDO1227.NWS", .data = kIssueText}}),
         "QUIREC27.LZH", "FIDO1227.NWS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.fixture.empty()) {
            dir.Write(c.archive, c.bytes);
        } else {
            fs::copy_file(kFixtures / c.fixture, dir.path() / c.archive);
        }
        MemoryScreen screen(25);
        screen.PushKey(kKeyEnter);
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, Outcome::kLeave);
        EXPECT_EQ(choice.name, c.chosen);
        // An assertion that stops the test, since the checks below read through this descriptor.
        ASSERT_TRUE(choice.file);
        EXPECT_TRUE(HasExtracted());
        const std::string on_disk = testing::ReadFile(dir.path() / c.chosen);
        EXPECT_FALSE(on_disk.empty());
        EXPECT_EQ(Contents(choice.file.get()), on_disk) << "the descriptor is the file";
        if (c.fixture.empty()) {
            EXPECT_EQ(on_disk, kIssueText);
        }
        // This file would appear if the archive's name were ever handed to a shell, which would
        // run the touch in it.
        EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
        EXPECT_EQ(screen.suspended(), 0) << "the screen stays the program's";
        EXPECT_TRUE(screen.beeps().empty());
        EXPECT_FALSE(fs::is_symlink(dir.path() / c.chosen));
        // The current directory has already been put back here, so the removal has to find the
        // file without relying on it. It also has to come before the TempDir and the next case.
        RemoveExtracted();
        EXPECT_EQ(Listing(dir), (std::set<std::string>{c.archive})) << "nothing else made";
    }
}

TEST(ChooseNewsletter, RefusedArchivesSayWhy) {
    using Prepare = std::function<void(const TempDir&)>;
    // For the cases where the archive itself is the reason and nothing has to be put in the way.
    const Prepare nothing = [](const TempDir&) {};
    struct {
        const char* name;
        std::string fixture;  // from the fixtures; else bytes, or junk when there are none
        std::string archive;
        Prepare prepare;
        std::string status;
        std::string bytes;
    } cases[] = {
        {"member_missing", "QUIREC27.LZH", "QUIREC31.LZH", nothing,
         "Cannot extract FIDO1231.NWS: no such member"},
        {"not_an_archive", "", "QUIREC31.LZH", nothing,
         "Cannot extract FIDO1231.NWS: archive damaged"},
        {"name_with_wildcards_is_no_pattern", "", "QUIREC??.LZH", nothing,
         "Cannot extract FIDO12??.NWS: no such member",
         testing::LzhArchive({{.name = "FIDO1299.NWS", .data = kIssueText}})},
        {"only_a_link_of_the_name", "", "QUIREC27.LZH", nothing,
         "Cannot extract FIDO1227.NWS: no such member",
         testing::LzhArchive({{.name = "FIDO1227.NWS", .level = 2, .method = "-lhd-",
                               .unix_mode = 0120777, .link_target = "QUIREC27.LZH"}})},
        // A header alone, which declares more than an issue can be: refused before a byte is
        // written, not found truncated after writing.
        {"declares_too_much", "", "QUIREC27.LZH", nothing,
         "Cannot extract FIDO1227.NWS: too large (4.2 GB)",
         testing::LzhArchive({{.name = "FIDO1227.NWS", .declared_size = 4200000000}})},
        {"truncated", "", "QUIREC27.LZH", nothing, "Cannot extract FIDO1227.NWS: archive damaged",
         IssueArchive(1).substr(0, IssueArchive(1).size() - 20)},
        {"issue_file_there", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { d.Write("FIDO1227.NWS", "mine"); },
         "Cannot extract FIDO1227.NWS: file exists"},
        {"issue_file_there_in_other_case", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { d.Write("Fido1227.Nws", "mine"); },
         "Cannot extract FIDO1227.NWS: file exists"},
        {"directory_of_the_issue_name", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { fs::create_directory(d.path() / "FIDO1227.NWS"); },
         "Cannot extract FIDO1227.NWS: file exists"},
        {"dangling_link_of_the_issue_name", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { fs::create_symlink(d.path() / "gone", d.path() / "FIDO1227.NWS"); },
         "Cannot extract FIDO1227.NWS: file exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.fixture.empty()) {
            dir.Write(c.archive, c.bytes.empty() ? "junk" : c.bytes);
        } else {
            fs::copy_file(kFixtures / c.fixture, dir.path() / c.archive);
        }
        std::set<std::string> before;
        WatchingScreen screen(25);
        screen.PushKey(kKeyEnter);
        std::string status_after_refusal;
        screen.PushKeys("x");  // a key not acted on: it clears the reason all the same
        std::string status_after_next_key;
        screen.PushKey(kKeyEsc);
        // What is in the way turns up after the menu was listed, as Enter is pressed.
        screen.on_key = [&, n = 0]() mutable {
            if (n == 0) {
                c.prepare(dir);
                // Taken after the obstacle is made, so that the obstacle counts as present before
                // and has to be there afterwards too.
                before = Listing(dir);
            } else if (n == 1) {
                status_after_refusal = TrimmedStatus(screen);
            } else if (n == 2) {
                status_after_next_key = TrimmedStatus(screen);
            }
            ++n;
        };
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.name, "");
        EXPECT_FALSE(choice.file);
        EXPECT_FALSE(HasExtracted());
        EXPECT_EQ(Listing(dir), before) << "nothing is left behind";
        // The first beep is the refusal, the second the x that is not acted on.
        EXPECT_EQ(screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 100}, {50, 10}}));
        EXPECT_EQ(status_after_refusal, " " + c.status);
        EXPECT_EQ(status_after_next_key, kStatus);
        EXPECT_EQ(screen.Text(0, 25, 53), " Select a newsletter to view ");
        EXPECT_EQ(HighlightedRow(screen), 1);
    }
}

// Esc during an extraction stops it with nothing left behind and the menu as it was; Alt+X
// and F3 stop it and end the program.
TEST(ChooseNewsletter, KeysStopAnExtraction) {
    // Long enough to be under way when the key is heard: zero bytes, whose CRC is that of
    // no data, after a header that declares them, and the end byte.
    constexpr std::size_t kSize = 50000000;
    const std::string archive =
        testing::LzhHeader({.name = "FIDO1227.NWS", .declared_size = kSize}) +
        std::string(kSize + 1, '\0');
    for (const testing::StopKey& c : testing::kStopKeys) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("QUIREC27.LZH", archive);
        const std::set<std::string> before = Listing(dir);
        testing::RecordingScreen screen(25);
        // Both keys are queued at once, so the stop key is already waiting when Enter starts the
        // extraction.
        screen.PushKey(kKeyEnter);
        screen.PushKey(c.key);
        // A stop that does not end the program returns to the menu, which then needs an Esc of its
        // own to leave.
        if (!c.ends_program) {
            screen.PushKey(kKeyEsc);
        }
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, c.ends_program ? Outcome::kEndProgram : Outcome::kLeave);
        EXPECT_EQ(choice.name, "");
        EXPECT_FALSE(choice.file);
        EXPECT_FALSE(HasExtracted());
        EXPECT_EQ(Listing(dir), before) << "nothing is left behind";
        EXPECT_TRUE(screen.beeps().empty()) << "a stop is no refusal";
        if (!c.ends_program) {
            // Three reads: Enter, the stop key and the last Esc. Index 2 is the status line as
            // that Esc was read. The size is asserted first because the index depends on it.
            ASSERT_EQ(screen.status_at_key.size(), 3u);
            EXPECT_EQ(screen.status_at_key[2], " Extraction cancelled");
            EXPECT_EQ(HighlightedRow(screen), 1);
        } else {
            EXPECT_EQ(screen.cursor_row(), 24);
        }
    }
}

}  // namespace
}  // namespace quire
