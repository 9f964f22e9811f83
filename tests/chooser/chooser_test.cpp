#include "chooser/chooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_screen.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kFixtures = QUIRE_TEST_FIXTURES;

// Runs the chooser with dir as the current directory.
Choice ChooseIn(const TempDir& dir, MemoryScreen& screen) {
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    Choice choice = ChooseNewsletter(screen);
    fs::current_path(old_cwd);
    EXPECT_EQ(screen.pending_keys(), 0u);
    return choice;
}

std::string Row(const MemoryScreen& screen, int r) {
    std::string text = screen.Text(r, 2, 76);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int HighlightedRow(const MemoryScreen& screen) {
    int found = 0;
    for (int r = 1; r <= screen.Rows() - 3; ++r) {
        if (screen.At(r, 2).attr == kHighlightAttr) {
            EXPECT_TRUE(screen.AllAttr(r, 2, 76, kHighlightAttr));
            EXPECT_EQ(found, 0);
            found = r;
        }
    }
    return found;
}

std::string Issue(int n) {
    return "FIDO12" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".NWS";
}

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (int i = 0; i < c.count; ++i) {
            dir.Write(Issue(i), "x");
        }
        MemoryScreen screen(25);
        for (unsigned k : c.keys) {
            screen.PushKey(k);
        }
        screen.PushKey(kKeyEnter);
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, Outcome::kLeave);
        EXPECT_EQ(choice.name, Issue(c.chosen));
        EXPECT_FALSE(choice.extracted);
        EXPECT_EQ(Row(screen, 1), Issue(c.first_shown));
        EXPECT_EQ(HighlightedRow(screen), c.chosen - c.first_shown + 1);
        EXPECT_TRUE(screen.beeps().empty());
    }
}

TEST(ChooseNewsletter, FrameStatusAndLongNames) {
    TempDir dir;
    const std::string long_name = std::string(90, 'n') + ".NWS";
    dir.Write(long_name, "x");
    dir.Write("A.NWS", "x");
    MemoryScreen screen(25);
    screen.PushKeys("q\x1b");
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.outcome, Outcome::kLeave);
    EXPECT_EQ(choice.name, "");
    EXPECT_EQ(screen.Text(0, 25, 53), " Select a newsletter to view ");
    EXPECT_EQ(screen.Text(23, 36, 42), " *.NWS ");
    EXPECT_EQ(screen.Text(24, 1, 34), " [Enter] = select   [Esc] = cancel");
    EXPECT_EQ(Row(screen, 1), "A.NWS");
    EXPECT_EQ(Row(screen, 2), std::string(75, 'n'));
    EXPECT_EQ(screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 10}}));
}

TEST(ChooseNewsletter, NothingToOffer) {
    TempDir dir;
    dir.Write("notes.txt", "x");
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
        EXPECT_EQ(screen.cursor_row(), 29);
        EXPECT_EQ(screen.cursor_column(), 0);
    }
}

TEST(ChooseNewsletter, OnlyATextFromTheFirstDotOfLzhIsAnArchive) {
    TempDir dir;
    fs::copy_file(kFixtures / "QUIREC27.LZH", dir.path() / "QUIREC27.OLD.LZH");
    MemoryScreen screen(25);
    screen.PushKey(kKeyEnter);
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.name, "QUIREC27.OLD.LZH");
    EXPECT_FALSE(choice.extracted);
    EXPECT_EQ(screen.suspended(), 0) << "no archiver ran";
}

// Archives are extracted by the real lha.
TEST(ChooseNewsletter, ExtractsWithLha) {
    struct {
        const char* name;
        std::string fixture;
        std::string archive;  // the name it has in the directory
        std::string chosen;   // the issue file as it is on disk
    } cases[] = {
        {"upper_case_member", "QUIREC27.LZH", "QUIREC27.LZH", "fido1227.nws"},
        {"lower_case_member", "quirec30.lzh", "quirec30.lzh", "fido1230.nws"},
        {"issue_52_opens", "QUIREC52.LZH", "QUIREC52.LZH", "fido1252.nws"},
        {"blanks_and_shell_characters", "QUIREC27.LZH", "QUIREC27 ; touch pwned $(x).LZH",
         "fido1227.nws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy_file(kFixtures / c.fixture, dir.path() / c.archive);
        MemoryScreen screen(25);
        screen.PushKey(kKeyEnter);
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.outcome, Outcome::kLeave);
        EXPECT_EQ(choice.name, c.chosen);
        EXPECT_TRUE(choice.extracted);
        EXPECT_TRUE(fs::is_regular_file(dir.path() / c.chosen));
        EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
        EXPECT_EQ(screen.suspended(), 1);
        EXPECT_EQ(screen.resumed(), 1);
        EXPECT_FALSE(screen.cursor_visible()) << "the screen is set up again afterwards";
        EXPECT_TRUE(screen.beeps().empty());
    }
}

TEST(ChooseNewsletter, RefusedArchives) {
    struct {
        const char* name;
        std::string fixture;
        std::string archive;
        std::function<void(const TempDir&)> prepare;
        bool archiver_runs;
    } cases[] = {
        {"member_missing", "QUIREC27.LZH", "QUIREC31.LZH", [](const TempDir&) {}, true},
        {"not_an_archive", "", "QUIREC31.LZH",
         [](const TempDir& d) { d.Write("QUIREC31.LZH", "junk"); }, true},
        {"directory_of_the_issue_name", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { fs::create_directory(d.path() / "fido1227.nws"); }, false},
        {"dangling_link_of_the_issue_name", "QUIREC27.LZH", "QUIREC27.LZH",
         [](const TempDir& d) { fs::create_symlink(d.path() / "gone", d.path() / "FIDO1227.NWS"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.fixture.empty()) {
            fs::copy_file(kFixtures / c.fixture, dir.path() / c.archive);
        }
        c.prepare(dir);
        MemoryScreen screen(25);
        screen.PushKeys("\r\x1b");
        Choice choice = ChooseIn(dir, screen);
        EXPECT_EQ(choice.name, "");
        EXPECT_FALSE(choice.extracted);
        EXPECT_EQ(screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 100}}));
        EXPECT_EQ(screen.suspended(), c.archiver_runs ? 1 : 0);
        // After the archiver had the screen, the menu is drawn again.
        EXPECT_EQ(screen.Text(0, 25, 53), " Select a newsletter to view ");
        EXPECT_EQ(screen.Text(24, 1, 34), " [Enter] = select   [Esc] = cancel");
        EXPECT_EQ(Row(screen, 1), c.archive);
        EXPECT_EQ(HighlightedRow(screen), 1);
    }
}

TEST(ChooseNewsletter, MissingArchiverRefuses) {
    TempDir dir;
    fs::copy_file(kFixtures / "QUIREC27.LZH", dir.path() / "QUIREC27.LZH");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    MemoryScreen screen(25);
    screen.PushKeys("\r\x1b");
    Choice choice = ChooseIn(dir, screen);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(choice.name, "");
    EXPECT_EQ(screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 100}}));
    EXPECT_EQ(Row(screen, 1), "QUIREC27.LZH");
}

// An issue file that turns up after the menu was listed is read as it is, never extracted
// over and never deleted.
class FileAppearsOnEnter : public MemoryScreen {
  public:
    using MemoryScreen::MemoryScreen;
    unsigned char ReadKeyByte() override {
        unsigned char c = MemoryScreen::ReadKeyByte();
        if (c == '\r') {
            testing::WriteFile("Fido1227.Nws", "mine");
        }
        return c;
    }
};

TEST(ChooseNewsletter, IssueFileAlreadyThereIsNotExtracted) {
    TempDir dir;
    fs::copy_file(kFixtures / "QUIREC27.LZH", dir.path() / "QUIREC27.LZH");
    FileAppearsOnEnter screen(25);
    screen.PushKey(kKeyEnter);
    Choice choice = ChooseIn(dir, screen);
    EXPECT_EQ(choice.name, "Fido1227.Nws");
    EXPECT_FALSE(choice.extracted);
    EXPECT_EQ(screen.suspended(), 0);
    EXPECT_EQ(testing::ReadFile(dir.path() / "Fido1227.Nws"), "mine");
}

}  // namespace
}  // namespace quire
