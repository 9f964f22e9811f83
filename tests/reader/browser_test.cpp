#include "reader/browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alloc_failure.h"
#include "console/console.h"
#include "reader/viewer.h"
#include "support/lines.h"
#include "support/memory_screen.h"
#include "support/posix.h"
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

// QUIRE.INI as C reads it again: from the current directory only, as no home is given.
const ConfigFile kConfigFile(PlatformMode::kProtectedMode, UserEnvironment{});

struct Browse {
    testing::RecordingScreen screen;
    Newsletter newsletter{kPath};
    Settings settings;
    Outcome outcome = Outcome::kLeave;

    explicit Browse(int rows) : screen(rows) {}

    void Run(std::vector<Section> sections, std::vector<Article> articles,
             const std::vector<unsigned>& keys) {
        for (unsigned k : keys) {
            screen.PushKey(k);
        }
        Config config{settings, {}};
        newsletter.sections = std::move(sections);
        newsletter.articles = std::move(articles);
        outcome = BrowseNewsletter(screen, newsletter, config, kConfigFile);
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
        {"j_and_k_as_down_and_up", 30, 25, {'J', 'J', 'j', 'K'}, 0, 2},
        {"k_from_the_first_acts_as_end", 30, 25, {'k'}, 8, 29},
        {"page_down_moves_a_page_less_one", 30, 25, {kKeyPgDn}, 8, 21},
        {"page_down_stops_at_the_last", 30, 25, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 8, 29},
        {"page_up_from_the_last", 30, 25, {kKeyEnd, kKeyPgUp}, 0, 8},
        {"page_up_stops_at_the_first", 30, 25, {kKeyDown, kKeyPgUp, kKeyPgUp}, 0, 0},
        {"page_down_in_a_short_list", 5, 25, {kKeyPgDn}, 0, 4},
        {"g_goes_to_the_first", 30, 25, {kKeyEnd, 'g'}, 0, 0},
        {"capital_g_goes_to_the_last", 30, 25, {'G'}, 8, 29},
        {"ctrl_f_as_page_down", 30, 25, {kKeyCtrlF}, 8, 21},
        {"ctrl_b_as_page_up", 30, 25, {kKeyEnd, kKeyCtrlB}, 0, 8},
        {"ctrl_d_half_a_page_down", 60, 25, {kKeyCtrlD}, 11, 11},
        {"ctrl_u_half_a_page_up", 60, 25, {kKeyEnd, kKeyCtrlU}, 27, 48},
        {"ctrl_l_moves_nothing", 30, 25, {kKeyDown, kKeyCtrlL}, 0, 1},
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
        {"other_letters_and_keys",
         {'x', 'Z', 0x14B, 0x13C, 0x03},
         std::vector<MemoryScreen::BeepRecord>(5, {50, 10})},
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
    // The first row says the list is empty, in the list's own attribute, after every key and
    // every frame drawn again; the rows below stay empty.
    const std::string said = " No articles in this newsletter";
    const auto& at = b.screen.screen_at_key;
    for (std::size_t k = 1; k < at.size(); ++k) {  // from the key after A on
        SCOPED_TRACE(k);
        EXPECT_EQ(at[k].Text(1, 1, 76), said + std::string(76 - said.size(), ' '));
        EXPECT_TRUE(at[k].AllAttr(1, 1, 76, kFrameAttr));
    }
    ListView view = View(b.screen);
    EXPECT_EQ(view.highlighted_row, 0);
    for (std::size_t r = 1; r < view.rows.size(); ++r) {
        EXPECT_EQ(view.rows[r], "");
    }
    EXPECT_EQ(b.screen.Text(0, 34, 43), " Articles ");
    // Every article hidden: the list is as empty, until H shows them.
    Browse hidden(25);
    hidden.Run(NumberedSections(3), {Article{"Two", "Ann", 300, 4, true}}, {'A', 'H', kKeyEsc});
    EXPECT_EQ(hidden.screen.screen_at_key[1].Text(1, 1, 31), said);
    EXPECT_EQ(View(hidden.screen).rows[0].substr(0, 14), "(hidden) \"Two\"");
    EXPECT_EQ(hidden.screen.Text(1, 1, 76).find("No articles"), std::string::npos);
    // The Sections list is never empty, and shows no such words.
    Browse sections(25);
    sections.Run(NumberedSections(1), {}, {kKeyEsc});
    EXPECT_EQ(View(sections.screen).rows[0], "S0 (1)");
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

TEST(Browser, WheelAndClicks) {
    struct Pointer {
        KeyCode event;
        int row;
        std::int64_t time_ms;
    };
    struct {
        const char* name;
        std::vector<Pointer> pointers;
        std::vector<unsigned> keys;  // the Esc that leaves the viewer when a piece was opened
        int first_shown;
        int highlighted;
    } cases[] = {
        {"wheel_down_three_entries", {{kKeyWheelDown, 1, 0}}, {}, 0, 3},
        {"wheel_scrolls_just_enough", std::vector<Pointer>(9, {kKeyWheelDown, 1, 0}), {}, 6, 27},
        {"wheel_up_stops_at_the_first", {{kKeyWheelDown, 1, 0}, {kKeyWheelUp, 1, 0},
                                         {kKeyWheelUp, 1, 0}}, {}, 0, 0},
        {"click_selects", {{kKeyClick, 5, 0}}, {}, 0, 4},
        {"second_click_opens", {{kKeyClick, 5, 0}, {kKeyClick, 5, 300}}, {kKeyEsc}, 0, 4},
        {"slow_second_click_only_selects", {{kKeyClick, 5, 0}, {kKeyClick, 5, 500}}, {}, 0, 4},
        {"second_click_on_another_entry_selects", {{kKeyClick, 5, 0}, {kKeyClick, 6, 100}},
         {}, 0, 5},
        {"click_below_the_entries_does_nothing", {{kKeyClick, 5, 0}, {kKeyClick, 23, 100}},
         {}, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Browse b(25);
        for (const Pointer& p : c.pointers) {
            b.screen.PushPointer(p.event, p.row, 10, p.time_ms);
        }
        // Run checks that every key was read: an Esc left over means no piece was opened.
        b.Run(NumberedSections(30), {}, Then(c.keys, {kKeyEsc}));
        ListView view = View(b.screen);
        EXPECT_EQ(view.rows[0], "S" + std::to_string(c.first_shown) + " (" +
                                    std::to_string(c.first_shown + 1) + ")");
        EXPECT_EQ(view.highlighted_row, c.highlighted - c.first_shown + 1);
        EXPECT_TRUE(b.screen.beeps().empty());
    }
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

// A newsletter of its start and the sections S1 to S(count - 1), each of one line of text.
std::string SectionsNewsletter(int count) {
    std::vector<std::string> lines = {"Masthead"};
    for (int i = 1; i < count; ++i) {
        lines.insert(lines.end(), {std::string(72, '='), "S" + std::to_string(i),
                                   std::string(72, '='), "text"});
    }
    return testing::CrLfLines(lines);
}

// Runs the browser in dir on the newsletter text, with the configuration dir's QUIRE.INI gives.
struct BrowseFile {
    testing::RecordingScreen screen{25};
    Outcome outcome = Outcome::kLeave;

    void Run(const TempDir& dir, const std::string& text, const std::vector<unsigned>& keys) {
        const auto old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        Newsletter newsletter{kPath};
        ASSERT_TRUE(newsletter.file.Open(dir.Write("FIDO1227.NWS", text)));
        Config config = kConfigFile.Read();
        ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles,
                        config.filters);
        for (unsigned k : keys) {
            screen.PushKey(k);
        }
        outcome = BrowseNewsletter(screen, newsletter, config, kConfigFile);
        std::filesystem::current_path(old_cwd);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
};

// Writes QUIRE.INI as the user's own file, so that its Editor= counts.
void WriteOwnIni(const TempDir& dir, const std::string& name, const std::string& text) {
    ASSERT_EQ(::chmod(dir.Write(name, text).c_str(), 0644), 0);
}

TEST(Browser, ConfigRunsTheEditorAndRedraws) {
    TempDir dir;
    // The command line is "<editor> QUIRE.INI": the editor records the argument it was given.
    WriteOwnIni(dir, "QUIRE.INI", "[OS/2]\r\nEditor=printf '%s' >edited\r\n");
    BrowseFile b;
    HideCursor(b.screen);
    b.Run(dir, SectionsNewsletter(30), Then(Times(kKeyDown, 23), {'c', kKeyEsc}));
    EXPECT_EQ(testing::ReadFile(dir.path() / "edited"), "QUIRE.INI");
    EXPECT_EQ(b.screen.suspended(), 1);
    EXPECT_EQ(b.screen.resumed(), 1);
    EXPECT_FALSE(b.screen.cursor_visible());
    EXPECT_EQ(b.screen.Text(0, 34, 43), " Sections ");
    // Indexed again, the list shows the same entries with the same one highlighted.
    ListView view = View(b.screen);
    EXPECT_EQ(view.rows[0].substr(0, 4), "S2 (");
    EXPECT_EQ(view.highlighted_row, 22);
    EXPECT_EQ(b.screen.status_at_key.back(), kBrowserStatus);
}

// After C the newsletter is indexed again with the filters of QUIRE.INI as the editor left it:
// the selection stays on the piece it was on, or, when that piece is now hidden, at the same
// place in the list, within its end.
TEST(Browser, ConfigIsReadAgainAndTheNewsletterIndexedAgain) {
    const std::string kRule70(70, '-');
    const std::string newsletter = testing::CrLfLines(
        {"Masthead", std::string(72, '='), "Articles", std::string(72, '='), "One", "By: Ann",
         "text", kRule70, "Two", "By: Bob", "buy now", kRule70, "Three", "By: Cy", "text",
         kRule70, "Four", "By: Dee", "text", std::string(72, '='), "Closing",
         std::string(72, '=')});
    const std::string kEditor = "[OS/2]\r\nEditor=cp edited.ini\r\n";
    struct {
        const char* name;
        std::string before, after;  // QUIRE.INI before C, and as the editor leaves it
        int downs;                  // in the article list, before C
        std::vector<std::string> titles;
        std::string highlighted;
    } cases[] = {
        {"same_piece_stays_selected", "", "[Exclude]\r\nbuy now\r\n", 2,
         {"One", "Three", "Four"}, "Three"},
        {"hidden_piece_leaves_its_place", "", "[Exclude]\r\nbuy now\r\n", 1,
         {"One", "Three", "Four"}, "Three"},
        {"place_kept_within_the_list", "", "[Assholes]\r\nDee\r\n", 3,
         {"One", "Two", "Three"}, "Three"},
        {"piece_shown_again_moves_the_place", "[Exclude]\r\nbuy now\r\n", "", 1,
         {"One", "Two", "Three", "Four"}, "Three"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteOwnIni(dir, "QUIRE.INI", kEditor + c.before);
        WriteOwnIni(dir, "edited.ini", kEditor + c.after);
        BrowseFile b;
        b.Run(dir, newsletter, Then(Then({'A'}, Times(kKeyDown, c.downs)), {'C', kKeyEsc}));
        ListView view = View(b.screen);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string title = i < c.titles.size() ? c.titles[i] : "";
            EXPECT_EQ(view.rows[i].substr(0, title.size() + 1),
                      title.empty() ? "" : "\"" + title) << "row " << i + 1;
        }
        ASSERT_GE(view.highlighted_row, 1);
        EXPECT_EQ(view.rows[static_cast<std::size_t>(view.highlighted_row - 1)].substr(
                      0, c.highlighted.size() + 1),
                  "\"" + c.highlighted);
    }
}

// A newsletter of five articles: Two holds a phrase to hide, Three has no byline, and Two and
// Four are by one author, in two letter cases.
std::string HidingNewsletter() {
    const std::string kRule70(70, '-');
    return testing::CrLfLines(
        {"Masthead", std::string(72, '='), "Articles", std::string(72, '='), "One",
         "By: Ann Author, 1:2/3", "text", kRule70, "Two", "By: Carl McCaskey (1:23/45)",
         "buy now", kRule70, "Three", "No byline", "text", kRule70, "Four", "By: carl mccaskey",
         "text", kRule70, "Five", "By: Dee", "text", std::string(72, '='), "Closing",
         std::string(72, '=')});
}
constexpr char kHidesTwo[] = "[OS/2]\r\n[Exclude]\r\nbuy now\r\n";

// The titles on the list's rows, with the mark of a hidden one, up to the first empty row.
std::vector<std::string> Titles(const ListView& view) {
    std::vector<std::string> titles;
    for (const std::string& row : view.rows) {
        if (row.empty()) {
            break;
        }
        const std::size_t open = row.find('"');
        titles.push_back(row.substr(0, open) + row.substr(open + 1, row.find('"', open + 1) - open - 1));
    }
    return titles;
}

std::string HighlightedTitle(const ListView& view) {
    if (view.highlighted_row < 1) {
        return "<none>";
    }
    return Titles(view).at(static_cast<std::size_t>(view.highlighted_row - 1));
}

// The top border's title, without the border around it.
std::string TopTitle(const MemoryScreen& screen) {
    std::string row = screen.Text(0, 1, 77);
    const std::size_t first = row.find(' ');
    return row.substr(first, row.rfind(' ') - first + 1);
}

// What the browser showed last: the Articles title, the titles listed, the one highlighted,
// and whether it beeped.
void ExpectArticles(const MemoryScreen& screen, const std::string& title,
                    const std::vector<std::string>& titles, const std::string& highlighted,
                    bool beeped) {
    EXPECT_EQ(TopTitle(screen), title);
    const ListView view = View(screen);
    EXPECT_EQ(Titles(view), titles);
    EXPECT_EQ(HighlightedTitle(view), highlighted);
    EXPECT_EQ(!screen.beeps().empty(), beeped);
}

// The Articles title counts the hidden articles; H lists them too, marked, until H again or
// the list is left, and the selection stays on its article where it can.
TEST(Browser, HiddenArticlesAreCountedAndShownByH) {
    const std::vector<std::string> kShown = {"One", "Three", "Four", "Five"};
    const std::vector<std::string> kAll = {"One", "(hidden) Two", "Three", "Four", "Five"};
    struct {
        const char* name;
        std::string ini;
        std::vector<unsigned> keys;  // after A; Esc is added
        std::string title;
        std::vector<std::string> titles;
        std::string highlighted;
        bool beeped;
    } cases[] = {
        {"count_in_the_title", kHidesTwo, {}, " Articles (1 hidden) ", kShown, "One", false},
        {"no_count_when_none_is_hidden", "", {}, " Articles ", {"One", "Two", "Three", "Four", "Five"},
         "One", false},
        {"h_lists_the_hidden_ones_marked", kHidesTwo, {'h'}, " Articles (1 hidden) ", kAll, "One",
         false},
        {"selection_stays_on_its_article", kHidesTwo, {kKeyDown, kKeyDown, 'H'},
         " Articles (1 hidden) ", kAll, "Four", false},
        {"h_again_hides_them", kHidesTwo, {'H', kKeyDown, kKeyDown, 'H'}, " Articles (1 hidden) ",
         kShown, "Three", false},
        {"hidden_one_selected_goes_to_the_next", kHidesTwo, {'H', kKeyDown, 'H'},
         " Articles (1 hidden) ", kShown, "Three", false},
        {"leaving_the_list_ends_it", kHidesTwo, {'H', 'S', 'A'}, " Articles (1 hidden) ", kShown,
         "One", false},
        {"nothing_to_show_beeps", "", {'H'}, " Articles ",
         {"One", "Two", "Three", "Four", "Five"}, "One", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.ini.empty()) {
            WriteOwnIni(dir, "QUIRE.INI", c.ini);
        }
        BrowseFile b;
        b.Run(dir, HidingNewsletter(), Then(Then({'A'}, c.keys), {kKeyEsc}));
        ExpectArticles(b.screen, c.title, c.titles, c.highlighted, c.beeped);
    }
}

TEST(Browser, HInTheSectionsListBeeps) {
    TempDir dir;
    WriteOwnIni(dir, "QUIRE.INI", kHidesTwo);
    BrowseFile b;
    b.Run(dir, HidingNewsletter(), {'H', 'X', kKeyEsc});
    EXPECT_EQ(TopTitle(b.screen), " Sections ");
    EXPECT_EQ(b.screen.beeps().size(), 2u);
    EXPECT_EQ(b.screen.status_at_key.back(), kBrowserStatus);
}

// X asks, and on y or Y adds the selected article's author, as the index compares it, to
// QUIRE.INI and indexes again; any other answer changes nothing, and an article without an
// author or already hidden is refused with a word why.
TEST(Browser, XHidesTheSelectedAuthor) {
    const std::string kAdded = std::string(kHidesTwo) + "[Authors]\r\nAnn Author\r\n";
    const std::string kAsk = " Hide every article by Ann Author? (y/n)";
    const std::vector<std::string> kShown = {"One", "Three", "Four", "Five"};
    struct {
        const char* name;
        std::vector<unsigned> keys;  // after A; Esc is added
        std::string ini_after;
        std::string asked;  // the question on the status line, if any
        std::string said;   // on the status line when Esc was read
        std::string title;
        std::vector<std::string> titles;
        std::string highlighted;
        bool beeped;
    } cases[] = {
        {"y_hides", {'x', 'y'}, kAdded, kAsk, kBrowserStatus, " Articles (2 hidden) ",
         {"Three", "Four", "Five"}, "Three", false},
        {"capital_y_hides", {'X', 'Y'}, kAdded, kAsk, kBrowserStatus, " Articles (2 hidden) ",
         {"Three", "Four", "Five"}, "Three", false},
        {"n_changes_nothing", {'X', 'n'}, kHidesTwo, kAsk, kBrowserStatus,
         " Articles (1 hidden) ", kShown, "One", false},
        {"esc_changes_nothing_and_stays", {'X', kKeyEsc}, kHidesTwo, kAsk, kBrowserStatus,
         " Articles (1 hidden) ", kShown, "One", false},
        {"other_author_case_blind_and_shown_by_h", {kKeyDown, kKeyDown, 'X', 'y', 'H'},
         std::string(kHidesTwo) + "[Authors]\r\ncarl mccaskey\r\n",
         " Hide every article by carl mccaskey? (y/n)", kBrowserStatus, " Articles (2 hidden) ",
         {"One", "(hidden) Two", "Three", "(hidden) Four", "Five"}, "Five", false},
        {"unknown_author", {kKeyDown, 'X'}, kHidesTwo, "", " No author to hide",
         " Articles (1 hidden) ", kShown, "Three", true},
        {"already_hidden", {'H', kKeyDown, 'X'}, kHidesTwo, "", " Already hidden",
         " Articles (1 hidden) ", {"One", "(hidden) Two", "Three", "Four", "Five"},
         "(hidden) Two", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteOwnIni(dir, "QUIRE.INI", kHidesTwo);
        BrowseFile b;
        b.Run(dir, HidingNewsletter(), Then(Then({'A'}, c.keys), {kKeyEsc}));
        EXPECT_EQ(testing::ReadFile(dir.path() / "QUIRE.INI"), c.ini_after);
        const std::vector<std::string>& said = b.screen.status_at_key;
        const auto asked = std::find_if(said.begin(), said.end(), [](const std::string& s) {
            return s.starts_with(" Hide every article by ");
        });
        EXPECT_EQ(asked == said.end() ? "" : *asked, c.asked);
        EXPECT_EQ(said.back(), c.said);
        ExpectArticles(b.screen, c.title, c.titles, c.highlighted, c.beeped);
    }
}

// A QUIRE.INI that is not the user's is left alone, and nothing is asked.
TEST(Browser, XLeavesAQuireIniNotTheUsers) {
    TempDir dir;
    WriteOwnIni(dir, "QUIRE.INI", kHidesTwo);
    ASSERT_EQ(testing::MakeGroupWritable((dir.path() / "QUIRE.INI").c_str()), 0);
    BrowseFile b;
    b.Run(dir, HidingNewsletter(), {'A', 'X', 'y', kKeyEsc});
    EXPECT_EQ(testing::ReadFile(dir.path() / "QUIRE.INI"), kHidesTwo);
    const std::vector<std::string>& said = b.screen.status_at_key;
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[said.size() - 2], " QUIRE.INI is not yours: nothing changed");
    EXPECT_EQ(TopTitle(b.screen), " Articles (1 hidden) ");
}

// With no QUIRE.INI at all, X makes one where C would edit it.
TEST(Browser, XWithoutQuireIniMakesOne) {
    TempDir dir;
    BrowseFile b;
    b.Run(dir, HidingNewsletter(), {'A', 'X', 'y', kKeyEsc});
    EXPECT_EQ(testing::ReadFile(dir.path() / "QUIRE.INI"), "[Authors]\r\nAnn Author\r\n");
    EXPECT_EQ(TopTitle(b.screen), " Articles (1 hidden) ");
    EXPECT_EQ(Titles(View(b.screen)),
              (std::vector<std::string>{"Two", "Three", "Four", "Five"}));
}

// An index that cannot be built again leaves the one there was, and says so.
TEST(Browser, IndexNotBuiltAgainIsSaid) {
    TempDir dir;
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Browse b(25);
    b.settings.editor = "true";
    // The stream was never opened, so the newsletter cannot be read again.
    b.Run(NumberedSections(30), {}, Then(Times(kKeyDown, 23), {'c', 'x', kKeyEsc}));
    std::filesystem::current_path(old_cwd);
    // Said as x is read, which beeps as usual and brings the key help back for Esc.
    const std::vector<std::string>& said = b.screen.status_at_key;
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2], " The newsletter could not be indexed again");
    EXPECT_EQ(said.back(), kBrowserStatus);
    ListView view = View(b.screen);
    EXPECT_EQ(view.rows[0], "S2 (3)");
    EXPECT_EQ(view.highlighted_row, 22);
}

// Notes the status line whenever a key is read, and makes the next allocation after an Enter
// fail: the one for the line index of the piece that Enter opens.
// The allocation after the key that opens a piece fails.
class NoMemoryOnKey : public testing::RecordingScreen {
  public:
    explicit NoMemoryOnKey(unsigned char opening_key) : opening_key_(opening_key) {}

    unsigned char ReadKeyByte() override {
        const unsigned char key = RecordingScreen::ReadKeyByte();
        if (key == opening_key_) {
            fail_.emplace(0, 1);
        }
        return key;
    }

  private:
    unsigned char opening_key_;
    std::optional<testing::FailAllocationsAfter> fail_;
};

TEST(Browser, PieceWithoutMemoryIsToldUntilTheNextKey) {
    TempDir dir;
    Newsletter newsletter{kPath};
    ASSERT_TRUE(newsletter.file.Open(dir.Write("FIDO1227.NWS", "a\r\nb\r\n")));
    NoMemoryOnKey screen(kKeyEnter);
    // S in the section list acts on nothing, and still ends the notice.
    for (unsigned key : {unsigned{kKeyEnter}, unsigned{'S'}, unsigned{kKeyEsc}}) {
        screen.PushKey(key);
    }
    newsletter.sections = {Section{"Start", 0, 2}};
    Config config;
    EXPECT_EQ(BrowseNewsletter(screen, newsletter, config, kConfigFile),
              Outcome::kLeave);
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

// ] opens the next piece from the viewer; when that one has no memory, the list comes back
// whole, under its own title, and not under the frame of the piece read before.
TEST(Browser, NextPieceWithoutMemoryBringsTheListBack) {
    TempDir dir;
    Newsletter newsletter{kPath};
    ASSERT_TRUE(
        newsletter.file.Open(dir.Write("FIDO1227.NWS", "a1\r\na2\r\na3 stale\r\nsecond\r\n")));
    NoMemoryOnKey screen(']');
    for (unsigned key : {unsigned{kKeyEnter}, unsigned{']'}, unsigned{kKeyEsc}}) {
        screen.PushKey(key);
    }
    newsletter.sections = {Section{"Start", 0, 3}, Section{"Second", 18, 1}};
    Config config;
    EXPECT_EQ(BrowseNewsletter(screen, newsletter, config, kConfigFile),
              Outcome::kLeave);
    ASSERT_EQ(screen.status_at_key.size(), 3u);
    EXPECT_NE(screen.status_at_key[2].find(kNoMemoryStatus), std::string::npos)
        << screen.status_at_key[2];
    EXPECT_NE(screen.Text(0).find(" Sections "), std::string::npos) << screen.Text(0);
    EXPECT_EQ(screen.Text(3).find("a3 stale"), std::string::npos) << screen.Text(3);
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
        {"print_done", 'P', "/dev/null", "", " Printed 1 line to /dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Browse b(25);
        ASSERT_TRUE(b.newsletter.file.Open(dir.Write("FIDO1227.NWS", "text\r\n")));
        b.settings.printer = c.printer;
        b.settings.editor = c.editor;
        // Keys typed during a job go to the job: these come once it is over.
        b.screen.PushKey(c.key);
        b.screen.PushPause();
        // The file's own index, as C indexes the newsletter again.
        b.Run({Section{"Start", 0, 1}}, {}, {'x', kKeyEsc});
        ASSERT_EQ(b.screen.status_at_key.size(), 3u);
        EXPECT_EQ(b.screen.status_at_key[1], c.said);
        EXPECT_EQ(b.screen.status_at_key[2], kBrowserStatus);
        EXPECT_EQ(b.screen.beeps().size(), 1u) << "the next key acts as usual";
        EXPECT_EQ(View(b.screen).rows[0], "Start (1)");
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

const std::string kRule(72, '=');
const std::string kDownKey = "\xE0\x50";

// A newsletter of four sections: Start, Alpha (62 lines, "marker" on lines 22 and 42, "hay" on
// line 8), Beta (7 lines) and Gamma (7 lines, "marker" on line 5).
struct SearchIssue {
    TempDir dir;
    Newsletter newsletter{kPath};
    testing::RecordingScreen screen;
    Outcome outcome = Outcome::kLeave;

    explicit SearchIssue(int rows = 25, int columns = 80) : screen(rows, columns) {
        std::vector<std::string> lines = {"masthead"};
        const auto section = [&](const std::string& title, int body,
                                 std::vector<std::pair<int, std::string>> special) {
            lines.insert(lines.end(), {kRule, title, kRule});
            for (int i = 1; i <= body; ++i) {
                std::string line = title + " " + std::to_string(i);
                for (const auto& [at, text] : special) {
                    if (at == i) {
                        line = text;
                    }
                }
                lines.push_back(line);
            }
        };
        section("Alpha", 60, {{6, "a needle in the hay"}, {20, "a Marker"}, {40, "marker two"}});
        section("Beta", 5, {});
        section("Gamma", 5, {{3, "gamma MARKER"}});
        EXPECT_TRUE(newsletter.file.Open(dir.Write("FIDO1227.NWS", testing::CrLfLines(lines))));
        ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles, {});
        EXPECT_EQ(newsletter.sections.size(), 4u);
    }

    void Run(const std::string& keys, const BrowseOptions& options = {}) {
        screen.PushKeys(keys);
        Config config;
        outcome = BrowseNewsletter(screen, newsletter, config, kConfigFile, options);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
};

std::string ViewerStatus(long n, long first, long last) {
    return " " + std::to_string(n) + " total lines   " + std::to_string(first) + "-" +
           std::to_string(last) + "   [P] = Print   [Esc] = return to menu.";
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(Browser, SearchOpensTheFirstPieceThatHoldsTheText) {
    struct {
        const char* name;
        std::string before;  // keys before the search
        std::string typed;
        std::string after;  // keys in the viewer before it is left
        std::string title;  // of the piece opened, or empty when none is
        std::string status;  // as the key after the search was read
        int marked_cells;    // in the viewer: six for each "marker" on its page
        int selected_row;    // in the list once the viewer is left
        int beeps;
    } cases[] = {
        {"from_the_first_entry", "", "/marker\r", "", " Alpha ", ViewerStatus(62, 22, 43), 12, 2,
         0},
        {"the_selected_entry_included", kDownKey, "/MARKER\r", "", " Alpha ",
         ViewerStatus(62, 22, 43), 12, 2, 0},
        {"a_later_piece", kDownKey + kDownKey, "/marker\r", "", " Gamma ", ViewerStatus(7, 1, 7),
         6, 4, 0},
        {"n_goes_on_in_that_piece", "", "/marker\r", "n", " Alpha ", ViewerStatus(62, 41, 62), 6,
         2, 0},
        {"round_to_the_first", kDownKey + kDownKey, "/hay\r", "", " Alpha ", " Search wrapped", 3,
         2, 0},
        {"nothing_anywhere", "", "/nowhere\r", "", "", " Not found", 0, 1, 1},
        {"ctrl_l_keeps_what_is_said", "", "/nowhere\r", "\x0c", "", " Not found", 0, 1, 1},
        {"cancelled", kDownKey, "/marker\x1b", "", "", kBrowserStatus, 0, 2, 0},
        {"an_empty_text_looks_again_and_a_cancelled_one_is_not_kept", "/marker\r\x1b",
         "/abc\x1b/\r", "", " Alpha ", ViewerStatus(62, 22, 43), 12, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchIssue issue;
        const std::string leave_viewer = c.title.empty() ? "" : "\x1b";
        issue.Run(c.before + c.typed + c.after + leave_viewer + "\x1b");
        EXPECT_EQ(issue.outcome, Outcome::kLeave);
        const MemoryScreen& shown =
            issue.screen.screen_at_key[c.before.size() + c.typed.size() + c.after.size()];
        EXPECT_EQ(Trimmed(shown.Text(24, 1, 79)), c.status);
        if (!c.title.empty()) {
            EXPECT_NE(shown.Text(0).find(c.title), std::string::npos) << shown.Text(0);
            int marked = 0;
            for (int r = 1; r <= 22; ++r) {
                for (int col = 2; col <= 76; ++col) {
                    marked += shown.At(r, col).attr == kHighlightAttr ? 1 : 0;
                }
            }
            EXPECT_EQ(marked, c.marked_cells);
        }
        EXPECT_EQ(View(issue.screen).highlighted_row, c.selected_row);
        EXPECT_NE(issue.screen.Text(0).find(" Sections "), std::string::npos);
        EXPECT_EQ(issue.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
    }
}

// A newsletter whose sections and articles both hold "zone": Start, News (zone), Closing
// (zone) in the Sections list; First, Second (zone), Third (zone) in the Articles list.
struct WholeIssue {
    TempDir dir;
    Newsletter newsletter{kPath};
    testing::RecordingScreen screen{25, 80};
    Outcome outcome = Outcome::kLeave;

    WholeIssue() {
        const std::string article_rule(70, '-');
        const std::vector<std::string> lines = {
            "masthead", kRule, "News", kRule, "news of the zone", "more news",
            kRule, "Articles", kRule,
            "First", "by Ann", "nothing here",
            article_rule, "Second", "by Bob", "the zone again",
            article_rule, "Third", "by Cy", "zone three",
            kRule, "Closing", kRule, "closing zone"};
        EXPECT_TRUE(newsletter.file.Open(dir.Write("FIDO1227.NWS", testing::CrLfLines(lines))));
        ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles, {});
        EXPECT_EQ(newsletter.sections.size(), 3u);
        EXPECT_EQ(newsletter.articles.size(), 3u);
    }

    void Run(const std::string& keys) {
        screen.PushKeys(keys);
        Config config;
        outcome = BrowseNewsletter(screen, newsletter, config, kConfigFile);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
};

TEST(Browser, SearchReadsTheWholeNewsletterAndNGoesOnThroughIt) {
    WholeIssue issue;
    // From the Sections list: its pieces, then the articles, and N through them all.
    const std::string keys = "/zone\rnnnnn";
    issue.Run(keys + "\x1b\x1b");
    struct {
        std::size_t key;     // the screen as this key was read
        const char* title;   // of the piece shown
        std::string status;  // its status line
        std::size_t beeps;   // so far
    } steps[] = {
        {6, " News ", ViewerStatus(4, 1, 4), 0},
        {7, " Closing ", ViewerStatus(3, 1, 3), 0},  // on in the list shown
        {8, " Second ", " Search wrapped", 0},       // past its end, into the articles
        {9, " Third ", ViewerStatus(3, 1, 3), 0},
        {10, " Third ", " Not found", 1},            // round to the first piece found
        {11, " Third ", " Not found", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        const MemoryScreen& shown = issue.screen.screen_at_key[step.key];
        EXPECT_NE(shown.Text(0).find(step.title), std::string::npos) << shown.Text(0);
        EXPECT_EQ(Trimmed(shown.Text(24, 1, 79)), step.status);
        EXPECT_EQ(shown.beeps().size(), step.beeps);
    }
    // Esc returns to the list of the piece shown last, with it selected.
    const MemoryScreen& list = issue.screen.screen_at_key[keys.size() + 1];
    EXPECT_NE(list.Text(0).find(" Articles "), std::string::npos) << list.Text(0);
    EXPECT_EQ(View(issue.screen).highlighted_row, 3);
}

TEST(Browser, APieceFoundInTheOtherListIsReadInThatList) {
    struct {
        const char* name;
        std::string keys;     // from the list, ending in the viewer
        const char* title;    // of the piece shown last
        std::string status;
        const char* list;     // the list Esc returns to
        int selected_row;
    } cases[] = {
        {"sections_from_the_articles", "A" + kDownKey + kDownKey + "/news\r", " News ",
         " Search wrapped", " Sections ", 2},
        {"brackets_walk_that_list", "/again\r[", " First ", ViewerStatus(3, 1, 3), " Articles ",
         1},
        {"brackets_walk_that_list_on", "/again\r]", " Third ", ViewerStatus(3, 1, 3),
         " Articles ", 3},
        {"the_selected_piece_first", "A" + kDownKey + kDownKey + "/zone\r", " Third ",
         ViewerStatus(3, 1, 3), " Articles ", 3},
        {"the_list_shown_before_the_selected_last", kDownKey + kDownKey + "/news\r", " News ",
         " Search wrapped", " Sections ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WholeIssue issue;
        issue.Run(c.keys + "\x1b\x1b");
        const MemoryScreen& shown = issue.screen.screen_at_key[c.keys.size()];
        EXPECT_NE(shown.Text(0).find(c.title), std::string::npos) << shown.Text(0);
        EXPECT_EQ(Trimmed(shown.Text(24, 1, 79)), c.status);
        const MemoryScreen& list = issue.screen.screen_at_key[c.keys.size() + 1];
        EXPECT_NE(list.Text(0).find(c.list), std::string::npos) << list.Text(0);
        EXPECT_EQ(View(issue.screen).highlighted_row, c.selected_row);
    }
}

TEST(Browser, BracketsInTheViewerOpenTheNeighbouringEntries) {
    struct {
        const char* name;
        std::string keys;  // from the list, ending in the viewer
        std::string title;  // shown by the viewer last
        int selected_row;
        int beeps;
    } cases[] = {
        {"next", kDownKey + "\r]", " Beta ", 3, 0},
        {"next_twice", kDownKey + "\r]]", " Gamma ", 4, 0},
        {"previous", kDownKey + kDownKey + "\r[", " Alpha ", 2, 0},
        {"next_then_previous", kDownKey + "\r][", " Alpha ", 2, 0},
        {"none_before_the_first", "\r[", " Start ", 1, 1},
        {"none_after_the_last", kDownKey + kDownKey + kDownKey + "\r]", " Gamma ", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchIssue issue;
        issue.Run(c.keys + "\x1b\x1b");
        const MemoryScreen& viewer = issue.screen.screen_at_key[c.keys.size()];
        EXPECT_NE(viewer.Text(0).find(c.title), std::string::npos) << viewer.Text(0);
        EXPECT_EQ(View(issue.screen).highlighted_row, c.selected_row);
        EXPECT_EQ(issue.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
    }
}

TEST(Browser, BracesLeaveForTheNeighbouringIssue) {
    struct {
        const char* name;
        std::string keys;
        bool has_previous;
        bool has_next;
        Outcome outcome;
        int beeps;
    } cases[] = {
        {"next_from_the_list", "}", true, true, Outcome::kNextIssue, 0},
        {"previous_from_the_list", "{", true, true, Outcome::kPreviousIssue, 0},
        {"next_from_the_viewer", kDownKey + "\r}", false, true, Outcome::kNextIssue, 0},
        {"previous_from_the_viewer", "\r{", true, false, Outcome::kPreviousIssue, 0},
        {"none_after_the_last", "}\x1b", true, false, Outcome::kLeave, 1},
        {"none_before_the_first", "\r{\x1b\x1b", false, true, Outcome::kLeave, 1},
        {"a_single_file", "{}\x1b", false, false, Outcome::kLeave, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchIssue issue;
        BrowseOptions options;
        options.has_previous_issue = c.has_previous;
        options.has_next_issue = c.has_next;
        issue.Run(c.keys, options);
        EXPECT_EQ(issue.outcome, c.outcome);
        EXPECT_EQ(issue.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
    }
}

}  // namespace

void PrintTo(const ReadingPlace& place, std::ostream* os) {
    *os << (place.list == ReadingPlace::List::kArticles ? "articles" : "sections") << " piece "
        << (place.piece ? std::to_string(*place.piece) : "none") << " top " << place.top_line;
}

namespace {

// A keeper that holds the place in memory and notes every change handed to it.
struct NotingKeeper : PlaceKeeper {
    ReadingPlace place;
    std::vector<ReadingPlace> kept;
    ReadingPlace Recall() const override { return place; }
    void Keep(const ReadingPlace& changed) override {
        if (changed != place) {
            place = changed;
            kept.push_back(changed);
        }
    }
};

TEST(Browser, ThePlaceIsResumedAndEveryChangeKept) {
    SearchIssue probe;
    const std::int64_t alpha = probe.newsletter.sections[1].offset;
    const std::int64_t beta = probe.newsletter.sections[2].offset;
    using List = ReadingPlace::List;
    struct {
        const char* name;
        ReadingPlace start;
        std::string keys;
        std::string title;   // shown by the first screen
        std::string status;  // the status line at the second key
        std::vector<ReadingPlace> kept;
    } cases[] = {
        {"the_piece_selected_and_its_top_line", {List::kSections, alpha, 30}, "\r\x1b\x1b",
         " Sections ", ViewerStatus(62, 31, 52), {}},
        {"a_moved_top_line_is_kept_once_on_leaving",
         {List::kSections, alpha, 30},
         "\r" + kDownKey + kDownKey + kDownKey + "\x1b\x1b",
         " Sections ",
         ViewerStatus(62, 31, 52),
         {{List::kSections, alpha, 33}}},
        {"another_piece_opens_at_its_start",
         {List::kSections, alpha, 30},
         kDownKey + "\r\x1b\x1b",
         " Sections ",
         kBrowserStatus,
         {{List::kSections, beta, 0}}},
        {"the_list_shown_last", {List::kArticles, std::nullopt, 0}, "s\x1b", " Articles ",
         kBrowserStatus, {{List::kSections, std::nullopt, 0}}},
        {"a_piece_no_longer_listed_selects_the_first", {List::kSections, 5, 9}, "\r\x1b\x1b",
         " Sections ", ViewerStatus(1, 1, 1), {{List::kSections, probe.newsletter.sections[0].offset, 0}}},
        {"brackets_keep_the_piece_reached", {List::kSections, alpha, 0}, "\r]\x1b\x1b",
         " Sections ", ViewerStatus(62, 1, 22), {{List::kSections, beta, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchIssue issue;
        NotingKeeper keeper;
        keeper.place = c.start;
        BrowseOptions options;
        options.places = &keeper;
        issue.Run(c.keys, options);
        EXPECT_NE(issue.screen.screen_at_key[0].Text(0).find(c.title), std::string::npos);
        EXPECT_EQ(issue.screen.status_at_key[1], Trimmed(c.status));
        EXPECT_EQ(keeper.kept, c.kept);
    }
}

TEST(Browser, HelpListsTheKeysOfTheListAndReturns) {
    SearchIssue issue;
    issue.Run("\xE0\x3B" "x?\x1b\x1b");  // F1, any key, ?, Esc back, Esc out
    const auto& at = issue.screen.screen_at_key;
    const MemoryScreen& help = at[2];
    EXPECT_EQ(help.Text(0, 36, 41), " Keys ");
    std::vector<std::string> names;
    for (int r = 1; r <= 22; ++r) {
        const std::string row = Trimmed(help.Text(r, 2, 76));
        names.push_back(row.substr(0, std::min(row.find("  "), row.size())));
    }
    const std::vector<std::string> expected = {
        "S", "A", "C", "P", "Esc, Q", "Enter", "/", "H", "X", "}", "{", "F1, ?", "Alt+X, F3",
        "Home, g", "Up, K", "End, G", "Down, J", "PgUp, Ctrl+B", "PgDn, Ctrl+F", "Ctrl+U",
        "Ctrl+D", "Wheel up"};  // and Wheel down, Click and Ctrl+L on the next page
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Trimmed(help.Text(2, 2, 76)), "A              show the list of articles");
    EXPECT_EQ(Trimmed(help.Text(7, 2, 76)),
              "/              read the first piece holding a text, from the selected one");
    EXPECT_EQ(RowsRunningToTheFrame(help), std::vector<int>{}) << "every description whole";
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(at[3].Text(r), at[0].Text(r)) << "row " << r;  // back as it was
    }
    EXPECT_EQ(at[4].Text(0, 36, 41), " Keys ");
    EXPECT_TRUE(issue.screen.beeps().empty());
}

// Resized while the keys list or the search prompt is shown: the list is laid out again at the
// new size, cell for cell as a browser started at that size shows it.
TEST(Browser, ResizeWhileTheKeysOrASearchAreShown) {
    const std::string f1 = "\xE0\x3B";
    struct {
        const char* name;
        std::string before;   // keys before the resize
        std::string between;  // keys after it, before the screen is compared
        std::string fresh;    // keys that bring a browser of the new size to the same screen
        std::string rest;     // keys after the comparison, to the end
    } cases[] = {
        {"keys_list", kDownKey + f1, "x", kDownKey, "\x1b"},
        {"search_prompt", kDownKey + "/mar", "", kDownKey + "/mar", "ker\r\x1b\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchIssue resized;
        resized.screen.PushKeys(c.before);
        resized.screen.PushResize(15, 90);
        resized.Run(c.between + c.rest);
        SearchIssue fresh(15, 90);
        fresh.Run(c.fresh + c.rest);
        // Byte reads: the keys before, the resize (2), the keys between, then the next key.
        const MemoryScreen& shown =
            resized.screen.screen_at_key[c.before.size() + 2 + c.between.size()];
        const MemoryScreen& wanted = fresh.screen.screen_at_key[c.fresh.size()];
        EXPECT_EQ(shown.Rows(), 15);
        EXPECT_EQ(shown.Picture(), wanted.Picture());
        EXPECT_EQ(resized.outcome, fresh.outcome);
        EXPECT_TRUE(resized.screen.beeps().empty());
    }
}

TEST(Browser, QLeavesAsEscDoes) {
    for (const char* key : {"q", "Q"}) {
        Browse b(25);
        b.screen.PushKeys(key);
        b.Run(NumberedSections(3), {}, {});
        EXPECT_EQ(b.outcome, Outcome::kLeave);
        EXPECT_TRUE(b.screen.beeps().empty());
    }
}

}  // namespace
}  // namespace quire
