#include "reader/browser.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "console/console.h"
#include "console/memory_screen.h"
#include "reader/viewer.h"
#include "support/recording_screen.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;

const char kPath[] = "/news/FIDO1227.NWS";

std::vector<Section> NumberedSections(int count) {
    std::vector<Section> sections;
    for (int i = 0; i < count; ++i) {
        sections.push_back(Section{"S" + std::to_string(i), 100L * i, i + 1});
    }
    return sections;
}

// What the list area shows: the highlighted row (0 when none) and the entry on each row.
struct ListView {
    int highlighted_row = 0;
    std::vector<std::string> rows;  // text of columns 2..76 of rows 1..rows-3, right-trimmed
};

ListView View(const MemoryScreen& screen) {
    ListView view;
    for (int r = 1; r <= screen.Rows() - 3; ++r) {
        std::string text = screen.Text(r, 2, 76);
        text.erase(text.find_last_not_of(' ') + 1);
        view.rows.push_back(text);
        if (screen.At(r, 2).attr == kHighlightAttr) {
            EXPECT_EQ(view.highlighted_row, 0) << "two highlighted rows";
            view.highlighted_row = r;
            EXPECT_TRUE(screen.AllAttr(r, 2, 76, kHighlightAttr)) << "bar from column 2 to 76";
        }
    }
    return view;
}

struct Browse {
    testing::RecordingScreen screen;
    TextStream file;
    Settings settings;
    Outcome outcome = Outcome::kLeave;

    explicit Browse(int rows) : screen(rows) {}

    void Run(const std::vector<Section>& sections, const std::vector<Article>& articles,
             const std::vector<unsigned>& keys) {
        for (unsigned k : keys) {
            screen.PushKey(k);
        }
        outcome = BrowseNewsletter(screen, kPath, file, sections, articles, settings);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
};

std::vector<unsigned> Times(unsigned key, int n) {
    return std::vector<unsigned>(n, key);
}

std::vector<unsigned> Then(std::vector<unsigned> a, const std::vector<unsigned>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Browser, MovingThroughTheList) {
    struct {
        const char* name;
        int count;
        int rows;
        std::vector<unsigned> keys;  // Esc is added
        int first_shown;             // entry on row 1
        int highlighted;             // entry highlighted
    } cases[] = {
        {"start", 30, 25, {}, 0, 0},
        {"end_shows_the_last_page", 30, 25, {kKeyEnd}, 8, 29},
        {"up_from_the_first_acts_as_end", 30, 25, {kKeyUp}, 8, 29},
        {"down_within_the_page", 30, 25, Times(kKeyDown, 21), 0, 21},
        {"down_past_the_last_row_scrolls_by_one", 30, 25, Times(kKeyDown, 22), 1, 22},
        {"down_on_the_last_wraps_to_the_top", 30, 25, {kKeyEnd, kKeyDown}, 0, 0},
        {"home", 30, 25, {kKeyEnd, kKeyHome}, 0, 0},
        {"up_above_the_first_row_scrolls_back_by_one", 30, 25, {kKeyEnd, kKeyUp, kKeyUp}, 8, 27},
        {"up_scrolls", 30, 25, Then({kKeyEnd}, Times(kKeyUp, 22)), 7, 7},
        {"short_list_down_wraps", 5, 25, Times(kKeyDown, 5), 0, 0},
        {"short_list_up_wraps_to_the_last", 5, 25, {kKeyUp}, 0, 4},
        {"short_list_end", 5, 25, {kKeyEnd}, 0, 4},
        {"fifty_rows_show_47", 60, 50, {kKeyEnd}, 13, 59},
        {"fifty_rows_scroll", 60, 50, Times(kKeyDown, 47), 1, 47},
        {"list_exactly_the_page", 22, 25, {kKeyEnd}, 0, 21},
        {"four_rows_show_one", 3, 4, {kKeyDown, kKeyDown}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Browse b(c.rows);
        b.Run(NumberedSections(c.count), {}, Then(c.keys, {kKeyEsc}));
        EXPECT_EQ(b.outcome, Outcome::kLeave);
        ListView view = View(b.screen);
        EXPECT_EQ(view.rows[0], "S" + std::to_string(c.first_shown) + " (" +
                                    std::to_string(c.first_shown + 1) + ")");
        EXPECT_EQ(view.highlighted_row, c.highlighted - c.first_shown + 1);
        // Every visible row holds the entries in order, and rows below the last are empty.
        for (std::size_t r = 0; r < view.rows.size(); ++r) {
            const int entry = c.first_shown + static_cast<int>(r);
            if (entry < c.count) {
                EXPECT_EQ(view.rows[r].substr(0, view.rows[r].find(' ')),
                          "S" + std::to_string(entry));
            } else {
                EXPECT_EQ(view.rows[r], "");
            }
        }
        EXPECT_TRUE(b.screen.beeps().empty());
    }
}

TEST(Browser, FrameStatusAndListLines) {
    std::vector<Section> sections = {{"Start", 0, 0}, {std::string(80, 'T'), 10, 12}};
    std::vector<Article> articles = {{"Title", "Ann Author, 1:2/3", 50, 7},
                                     {std::string(70, 'x'), std::string(40, 'y'), 90, 3}};
    // List lines are cut to 75 characters; (79 - 18) / 2 = 30 puts the caption at column 30.
    Browse b(7);
    b.Run(sections, articles, {kKeyEsc});
    EXPECT_EQ("\n" + b.screen.Picture(), R"(
┌───────────────────────────────── Sections ──────────────────────────────────╖
│ Start (0)                                                                   ║
│ TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ║
│                                                                             ║
│                                                                             ║
╘═════════════════════════════/news/FIDO1227.NWS══════════════════════════════╝
  [S] = Sections   [A] = Articles   [C] = Config   [P] = Print   [Esc] = Exit
)");
    EXPECT_EQ(b.screen.At(6, 0).attr, kFrameAttr);
    EXPECT_TRUE(b.screen.AllAttr(6, 1, 79, kHighlightAttr));
    EXPECT_EQ(View(b.screen).highlighted_row, 1);
    EXPECT_TRUE(b.screen.AllAttr(2, 2, 76, kFrameAttr));

    Browse a(7);
    a.Run(sections, articles, {'a', kKeyEsc});
    EXPECT_EQ("\n" + a.screen.Picture(), R"(
┌───────────────────────────────── Articles ──────────────────────────────────╖
│ "Title" by Ann Author, 1:2/3 (7)                                            ║
│ "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" by ║
│                                                                             ║
│                                                                             ║
╘═════════════════════════════/news/FIDO1227.NWS══════════════════════════════╝
  [S] = Sections   [A] = Articles   [C] = Config   [P] = Print   [Esc] = Exit
)");
    EXPECT_EQ(View(a.screen).highlighted_row, 1);
}

TEST(Browser, SwitchingListsResetsThePosition) {
    Browse b(25);
    std::vector<Article> articles = {{"A0", "x", 1, 1}, {"A1", "y", 2, 1}, {"A2", "z", 3, 1}};
    b.Run(NumberedSections(10), articles, {kKeyDown, kKeyDown, 'A', kKeyDown, 's', kKeyEsc});
    ListView view = View(b.screen);
    EXPECT_EQ(b.screen.Text(0, 34, 43), " Sections ");
    EXPECT_EQ(view.highlighted_row, 1);
    EXPECT_EQ(view.rows[0], "S0 (1)");
}

TEST(Browser, KeysThatDoNotActBeepAndRedrawNothing) {
    struct {
        const char* name;
        std::vector<unsigned> keys;
        std::vector<MemoryScreen::BeepRecord> beeps;
    } cases[] = {
        {"page_keys_and_letters",
         {kKeyPgUp, kKeyPgDn, 'x', 0x14B, 0x13B, 0x03},
         std::vector<MemoryScreen::BeepRecord>(6, {50, 10})},
        {"own_list_letters_are_silent", {'S', 's'}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Browse plain(25);
        plain.Run(NumberedSections(3), {}, {kKeyEsc});
        Browse b(25);
        b.Run(NumberedSections(3), {}, Then(c.keys, {kKeyEsc}));
        EXPECT_EQ(b.screen.beeps(), c.beeps);
        EXPECT_EQ(b.screen.writes(), plain.screen.writes());
    }
}

TEST(Browser, EmptyArticleListBeepsOnEnterAndRedrawsTheFrame) {
    Browse b(25);
    b.Run(NumberedSections(3), {},
          {'A', kKeyEnter, kKeyUp, kKeyEnter, kKeyEnd, kKeyLineFeed, kKeyDown, kKeyEnter, kKeyHome,
           kKeyEnter, kKeyEsc});
    EXPECT_EQ(b.screen.beeps(), std::vector<MemoryScreen::BeepRecord>(5, {250, 100}));
    ListView view = View(b.screen);
    EXPECT_EQ(view.highlighted_row, 0);
    for (const std::string& row : view.rows) {
        EXPECT_EQ(row, "");
    }
    EXPECT_EQ(b.screen.Text(0, 34, 43), " Articles ");
}

TEST(Browser, EnterKeepsTheSelection) {
    Browse b(25);
    // The viewer opens on the entry and Esc leaves it; the second Esc leaves the list.
    b.Run(NumberedSections(30), {}, Then(Times(kKeyDown, 25), {kKeyEnter, kKeyEsc, kKeyEsc}));
    ListView view = View(b.screen);
    EXPECT_EQ(view.rows[0], "S4 (5)");
    EXPECT_EQ(view.highlighted_row, 22);
    EXPECT_TRUE(b.screen.beeps().empty());
}

TEST(Browser, AltXAndF3EndTheProgram) {
    for (unsigned key : {kKeyAltX, kKeyF3}) {
        Browse b(30);
        b.Run(NumberedSections(3), {}, {kKeyDown, key});
        EXPECT_EQ(b.outcome, Outcome::kEndProgram);
        EXPECT_EQ(b.screen.cursor_row(), 29);
        EXPECT_EQ(b.screen.cursor_column(), 0);
    }
}

TEST(Browser, ConfigRunsTheEditorAndRedraws) {
    TempDir dir;
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Browse b(25);
    // The command line is "<editor> QUIRE.INI": record the argument the editor was given.
    b.settings.editor = "printf '%s' >edited";
    HideCursor(b.screen);
    b.Run(NumberedSections(30), {}, Then(Times(kKeyDown, 23), {'c', kKeyEsc}));
    std::filesystem::current_path(old_cwd);
    EXPECT_EQ(testing::ReadFile(dir.path() / "edited"), "QUIRE.INI");
    EXPECT_EQ(b.screen.suspended(), 1);
    EXPECT_EQ(b.screen.resumed(), 1);
    EXPECT_FALSE(b.screen.cursor_visible());
    EXPECT_EQ(b.screen.Text(0, 34, 43), " Sections ");
    ListView view = View(b.screen);
    EXPECT_EQ(view.rows[0], "S2 (3)");
    EXPECT_EQ(view.highlighted_row, 22);
}

// Notes the status line whenever a key is read, and makes the next allocation after an Enter
// fail: the one for the line index of the piece that Enter opens.
class NoMemoryOnEnter : public testing::RecordingScreen {
  public:
    unsigned char ReadKeyByte() override {
        const unsigned char key = RecordingScreen::ReadKeyByte();
        if (key == kKeyEnter) {
            fail_.emplace(0, 1);
        }
        return key;
    }

  private:
    std::optional<testing::FailAllocationsAfter> fail_;
};

TEST(Browser, PieceWithoutMemoryIsToldUntilTheNextKey) {
    TempDir dir;
    TextStream file;
    ASSERT_TRUE(file.Open(dir.Write("FIDO1227.NWS", "a\r\nb\r\n")));
    NoMemoryOnEnter screen;
    // S in the section list acts on nothing, and still ends the notice.
    for (unsigned key : {unsigned{kKeyEnter}, unsigned{'S'}, unsigned{kKeyEsc}}) {
        screen.PushKey(key);
    }
    const std::vector<Section> sections = {Section{"Start", 0, 2}};
    EXPECT_EQ(BrowseNewsletter(screen, kPath, file, sections, {}, Settings{}), Outcome::kLeave);
    ASSERT_EQ(screen.status_at_key.size(), 3u);
    const auto shows = [](const std::string& status, std::string_view text) {
        return status.find(text) != std::string::npos;
    };
    EXPECT_TRUE(shows(screen.status_at_key[0], kBrowserStatus)) << screen.status_at_key[0];
    EXPECT_TRUE(shows(screen.status_at_key[1], kNoMemoryStatus)) << screen.status_at_key[1];
    EXPECT_TRUE(shows(screen.status_at_key[2], kBrowserStatus)) << screen.status_at_key[2];
    EXPECT_NE(screen.Text(0).find(" Sections "), std::string::npos) << "no viewer was drawn";
    EXPECT_TRUE(screen.beeps().empty());
}

// A job that did not get done says why on the status line, and the words stay there until the
// next key, which acts as usual (here it beeps) and brings the key help back.
TEST(Browser, JobFailuresAreSaidUntilTheNextKey) {
    TempDir dir;
    const std::string not_runnable = dir.Write("not-runnable", "#!/bin/sh\n");
    struct {
        const char* name;
        unsigned key;
        std::string printer, editor;
        std::string said;
    } cases[] = {
        {"editor_not_found", 'C', "", "no-such-editor-here",
         " Editor failed: no-such-editor-here not found"},
        {"editor_cannot_be_run", 'C', "", not_runnable,
         " Editor failed: " + not_runnable + " cannot be run"},
        {"editor_fails", 'C', "", "sh -c 'exit 3'", " Editor failed: exit status 3"},
        {"editor_done", 'C', "", "true", kBrowserStatus},
        {"print_fails", 'P', "/dev/full", "", " Print failed: No space left on device"},
        {"print_done", 'P', "/dev/null", "", kBrowserStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Browse b(25);
        ASSERT_TRUE(b.file.Open(dir.Write("FIDO1227.NWS", "text\r\n")));
        b.settings.printer = c.printer;
        b.settings.editor = c.editor;
        // Keys typed during a job go to the job: these come once it is over.
        b.screen.PushKey(c.key);
        b.screen.PushPause();
        b.Run(NumberedSections(3), {}, {'x', kKeyEsc});
        ASSERT_EQ(b.screen.status_at_key.size(), 3u);
        EXPECT_EQ(b.screen.status_at_key[1], c.said);
        EXPECT_EQ(b.screen.status_at_key[2], kBrowserStatus);
        EXPECT_EQ(b.screen.beeps().size(), 1u) << "the next key acts as usual";
        EXPECT_EQ(View(b.screen).rows[0], "S0 (1)");
    }
}

}  // namespace
}  // namespace quire
