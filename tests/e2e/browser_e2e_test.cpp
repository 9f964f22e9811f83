// The real program in a real terminal emulator: what a user sees and what the terminal is left
// in afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Palette indexes of the five colours the program draws with.
constexpr int kBlack = 0;
constexpr int kGrey = 7;
// Background of the border title, the selected line, the shadow and the status line alike, so a
// check has to name row and column to tell them apart.
constexpr int kDarkGrey = 8;
constexpr int kBrightWhite = 15;

using e2e::ExpectRestored;
using e2e::FramedScreen;
using e2e::HighlightedRows;
using e2e::kArticleRule;
using e2e::kSectionRule;
using e2e::TrimRight;

// Lines of a piece as the list counts them: a run of blank lines counts once.
int CountedLines(const std::vector<std::string>& lines) {
    int count = 0;
    bool blank = false;
    // Only an empty string is blank; a line of spaces counts as text. A body of "", "words", "",
    // "", "", "more", "" gives 5: the three blanks in the middle add one, and those at the ends
    // add one each.
    for (const std::string& line : lines) {
        const bool is_blank = line.empty();
        if (!(is_blank && blank)) {
            ++count;
        }
        blank = is_blank;
    }
    return count;
}

struct FixtureSection {
    std::string title;
    std::vector<std::string> body;
};

struct FixtureArticle {
    std::string title;
    std::string byline;  // "By: Name, 1:2/3" or "From Name"
    // Not written to the file, since Bytes() uses only the byline, so the two must be kept in step
    // by hand: "From Bob Writer" goes with "Bob Writer".
    std::string author;  // the name the list shows for it
    std::vector<std::string> body;
};

// A newsletter written line by line, which also knows what the browser must list for it.
struct Newsletter {
    std::vector<std::string> start;
    std::vector<FixtureSection> sections;  // before the article region
    std::vector<FixtureArticle> articles;
    std::vector<FixtureSection> closing;  // after it

    std::string Bytes() const {
        std::vector<std::string> lines = start;
        auto add_section = [&](const FixtureSection& s) {
            lines.push_back(kSectionRule);
            lines.push_back(s.title);
            lines.push_back(kSectionRule);
            lines.insert(lines.end(), s.body.begin(), s.body.end());
        };
        for (const FixtureSection& s : sections) {
            add_section(s);
        }
        // Without articles the whole region is left out, rules and heading included. Its heading
        // gets no entry in SectionEntries() either way.
        if (!articles.empty()) {
            lines.push_back(kSectionRule);
            lines.push_back("Articles");
            lines.push_back(kSectionRule);
            for (std::size_t i = 0; i < articles.size(); ++i) {
                // The article rule stands only between articles: three articles get two rules, and
                // the first follows the section rule directly.
                if (i > 0) {
                    lines.push_back(kArticleRule);
                }
                lines.push_back(articles[i].title);
                lines.push_back(articles[i].byline);
                lines.insert(lines.end(), articles[i].body.begin(), articles[i].body.end());
            }
        }
        for (const FixtureSection& s : closing) {
            add_section(s);
        }
        std::string bytes;
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        return bytes;
    }

    // "<title> (<lines>)": the title line, the closing rule and the body.
    std::vector<std::string> SectionEntries() const {
        // The start has no title and no rule of its own, so nothing is added to its count.
        // SmallIssue() gives "Start (3)": two lines of text and one run of blanks.
        std::vector<std::string> entries = {"Start (" + std::to_string(CountedLines(start)) + ")"};
        auto add = [&](const FixtureSection& s) {
            // The rule above the title is not counted. Editorial in SmallIssue() has 5 counted
            // body lines and so reads "Editorial (7)".
            entries.push_back(s.title + " (" + std::to_string(2 + CountedLines(s.body)) + ")");
        };
        std::for_each(sections.begin(), sections.end(), add);
        std::for_each(closing.begin(), closing.end(), add);
        return entries;
    }

    // "\"<title>\" by <author> (<lines>)": the title line, the byline and the body.
    std::vector<std::string> ArticleEntries() const {
        std::vector<std::string> entries;
        for (const FixtureArticle& a : articles) {
            // The rule between articles is not counted. Modems Of Old has 4 counted body lines, so
            // its entry ends in "(6)".
            entries.push_back("\"" + a.title + "\" by " + a.author + " (" +
                              std::to_string(2 + CountedLines(a.body)) + ")");
        }
        return entries;
    }
};

// Four section entries and three articles, few enough to fit on the list without scrolling. Blank
// lines at the start, middle and end of bodies exercise the line count, and the bylines come in
// both forms.
Newsletter SmallIssue() {
    Newsletter n;
    n.start = {"  The Weekly Sample", "", "", "  Volume 9, Number 3"};
    n.sections = {
        {"Editorial", {"", "Some words from the editor.", "", "", "", "More words.", ""}},
        {"Letters to the Editor", {"A letter.", "Another letter."}},
    };
    n.articles = {
        {"Modems Of Old",
         "By: Ann Author, 1:2/3",
         "Ann Author, 1:2/3",
         {"", "Once there were modems.", "", "", "They hissed."}},
        {"Point Systems", "From Bob Writer", "Bob Writer", {"Points are nodes too."}},
        {"Echo Etiquette", "By: Cy Poster, 2:345/6", "Cy Poster, 2:345/6", {"Quote less.", ""}},
    };
    n.closing = {{"Notices", {"Nothing to notice."}}};
    return n;
}

// More sections than a 25-row screen lists at once.
Newsletter LongIssue(int count) {
    Newsletter n;
    n.start = {"Masthead"};
    // The start is listed on top of these, so a count of 30 gives 31 entries.
    for (int i = 1; i <= count; ++i) {
        FixtureSection s{"Section number " + std::to_string(i), {}};
        // Bodies have 1 to 5 lines in turn, so neighbouring entries differ in their count as well:
        // section 4 has 5 lines and section 5 has 1.
        for (int k = 0; k < i % 5 + 1; ++k) {
            s.body.push_back("Body line " + std::to_string(k));
        }
        n.sections.push_back(s);
    }
    return n;
}

// Where the program runs and what it is given.
struct Session {
    // Declared before term because members are destroyed in reverse order: the terminal goes
    // first, then the directory its program ran in.
    TempDir dir;
    fs::path cwd;
    PtyTerminal term;

    // Writes the newsletter as ISSUE.NWS into cwd (dir itself unless subdirs are given).
    explicit Session(const Newsletter* issue = nullptr, const std::string& subdirs = "") {
        // Symbolic links are resolved because tests compare this path with the one the program
        // shows; a temp directory reached through a link could otherwise be spelled in two ways.
        cwd = fs::canonical(dir.path());
        if (!subdirs.empty()) {
            // subdirs must be relative: an absolute path would replace the temp directory here
            // instead of extending it.
            cwd /= subdirs;
            fs::create_directories(cwd);
        }
        if (issue != nullptr) {
            WriteFile(cwd / "ISSUE.NWS", issue->Bytes());
        }
    }
    std::string IssuePath() const { return (cwd / "ISSUE.NWS").string(); }
};

bool RowHas(const PtyTerminal& term, int row, const std::string& text) {
    return term.RowText(row).find(text) != std::string::npos;
}

TEST(CommandLine, UsageWithoutArgument) {
    Session run;
    ASSERT_TRUE(run.term.Start({}, run.cwd, 25, 80));
    // Giving no argument is not an error: the status is 0, against 1 for a missing newsletter or a
    // terminal that is too narrow.
    EXPECT_EQ(run.term.WaitExit(), 0);
    SCOPED_TRACE(run.term.ScreenText());
    EXPECT_EQ(TrimRight(run.term.RowText(0)), "");
    EXPECT_EQ(TrimRight(run.term.RowText(1)),
              "QUIRE, a free Fidonews reader for OS/2 and DOS, with source.");
    // The match covers the whole row. A one-digit day has a space in front, as __DATE__ writes it,
    // hence the space in the day's first class. Only the form is checked, since the build time
    // changes.
    EXPECT_TRUE(std::regex_match(
        TrimRight(run.term.RowText(2)),
        std::regex(
            "Compiled [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} @ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
    ExpectRestored(run.term);
}

TEST(CommandLine, MissingNewsletterIsNamedOnTheNormalScreen) {
    Session run;
    ASSERT_TRUE(run.term.Start({"NOPE"}, run.cwd, 25, 80));
    EXPECT_EQ(run.term.WaitExit(), 1);
    // The argument has neither directory nor extension, yet the message must show the full path
    // with .NWS added.
    const std::string expected = "Can't open \"" + (run.cwd / "NOPE.NWS").string() + "\"";
    bool found = false;
    // The row of the message is not fixed, so each one is tried. A row has to equal the whole
    // message, which must therefore fit in 80 columns.
    for (int row = 0; row < run.term.Rows(); ++row) {
        found = found || TrimRight(run.term.RowText(row)) == expected;
    }
    EXPECT_TRUE(found) << "wanted " << expected << " in\n" << run.term.ScreenText();
    ExpectRestored(run.term);
}

// Everything the program printed, without terminal controls, as lines.
std::vector<std::string> PrintedLines(const std::string& transcript) {
    // Alternatives are tried in order, so the two-character form must stay last: put first, it
    // would take only the ESC and [ of a colour sequence and leave the rest, such as "31m", as
    // text. The second form runs up to a BEL, or to ESC and a backslash, and removes that
    // terminator too.
    const std::regex controls(
        "\x1b(\\[[0-?]*[ -/]*[@-~]|\\][^\x07\x1b]*(\x07|\x1b\\\\)|[()][0-9A-Za-z]|[ -~])");
    const std::string plain = std::regex_replace(transcript, controls, "");
    std::vector<std::string> lines;
    std::string line;
    for (char c : plain) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r' && c != '\a') {
            line += c;
        }
    }
    // A last line that has no line feed after it still counts.
    if (!line.empty()) {
        lines.push_back(line);
    }
    std::erase_if(lines, [](const std::string& l) { return TrimRight(l).empty(); });
    return lines;
}

TEST(CommandLine, TooNarrowTerminalIsRefused) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    // 20 rows are more than the 4 needed, so the width of 60 must be what causes the refusal.
    ASSERT_TRUE(run.term.Start({"ISSUE.NWS"}, run.cwd, 20, 60));
    EXPECT_EQ(run.term.WaitExit(), 1);
    // Taken from the transcript because on the screen a message longer than 60 columns would wrap
    // onto a second row and spoil the count.
    const std::vector<std::string> lines = PrintedLines(run.term.Transcript());
    // This has to stop the test on failure, since lines[0] is read next and does not exist when
    // nothing was printed.
    ASSERT_EQ(lines.size(), 1u) << run.term.ScreenText();
    // The message names the size needed: 80 columns by 4 rows.
    EXPECT_TRUE(
        std::regex_search(lines[0], std::regex("(^|[^0-9])80([^0-9].*[^0-9]|[^0-9])4([^0-9]|$)")))
        << lines[0];
    ExpectRestored(run.term);
}

// ---- The browser ----

constexpr milliseconds kQuiet(300);

// Starts the browser on an issue and waits until its first frame is complete.
void StartBrowser(Session& run, int rows) {
    // A failed ASSERT returns from this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise the test would go on without a browser on the screen.
    ASSERT_TRUE(run.term.Start({"ISSUE.NWS"}, run.cwd, rows, 80));
    // The title can appear before the rest of the frame has arrived, so the wait for a quiet
    // screen has to come after it.
    ASSERT_TRUE(run.term.WaitForText(0, " Sections ")) << run.term.ScreenText();
    ASSERT_TRUE(run.term.WaitStable(static_cast<int>(kQuiet.count())));
}

// Filled by position, and all fields are int, so swapped values still compile. {0, 34, 43,
// kBrightWhite, kDarkGrey} covers ten cells of the top row.
struct Expect {
    int row;
    int first_col;
    int last_col;  // inclusive
    int fg;
    int bg;
};

void ExpectColours(const PtyTerminal& term, const Expect& e) {
    for (int col = e.first_col; col <= e.last_col; ++col) {
        const ColourPair c = term.CellColours(e.row, col);
        EXPECT_EQ(c.fg, Palette(e.fg))
            << "row " << e.row << " col " << col << ": fg " << Describe(c.fg);
        EXPECT_EQ(c.bg, Palette(e.bg))
            << "row " << e.row << " col " << col << ": bg " << Describe(c.bg);
    }
}

// The list area shows entries from its first row, the rest of it blank, and exactly one
// selected line, drawn from column 2 to 76 in the selection colours.
void ExpectList(const PtyTerminal& term, const std::vector<std::string>& entries,
                int selected_row) {
    SCOPED_TRACE(term.ScreenText());
    // The top border, the bottom border and the status line are not list rows. A 25-row screen
    // leaves 22, on rows 1 to 22, and entries past them are not compared.
    const int list_rows = term.Rows() - 3;
    for (int i = 0; i < list_rows; ++i) {
        const int row = 1 + i;
        // The last argument is a width: 75 columns from column 2 end at column 76.
        const std::string text = TrimRight(term.RowText(row, 2, 75));
        const std::string want = i < static_cast<int>(entries.size()) ? entries[i] : "";
        EXPECT_EQ(text, want) << "row " << row;
        // selected_row is a screen row, so 1 is the first entry. The text is black either way;
        // only the background marks the selection.
        const int bg = row == selected_row ? kDarkGrey : kGrey;
        ExpectColours(term, {row, 2, 76, kBlack, bg});
        // The cells on both sides of the list stay grey even on the selected row, so the bar does
        // not touch the border.
        ExpectColours(term, {row, 1, 1, kBlack, kGrey});
        ExpectColours(term, {row, 77, 77, kBlack, kGrey});
    }
}

struct FrameCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique within the suite.
    const char* name;
    int rows;
    std::string subdirs;  // where the issue lies below the temp directory
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrameCase. It makes failures show the case's name instead of a dump of its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BrowserFrame, FrameColoursStatusAndList) {
    const FrameCase& c = GetParam();
    const Newsletter issue = SmallIssue();
    Session run(&issue, c.subdirs);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, c.rows));
    const PtyTerminal& t = run.term;
    const int rows = c.rows;
    SCOPED_TRACE(t.ScreenText());

    const std::string title = " Sections ";
    // The frame is 79 columns wide, 0 to 78, and the title takes 10: (79 - 10) / 2 is 34, rounded
    // down.
    const int title_col = 34;
    // Cutting at 75 characters also keeps the unsigned subtraction below from wrapping. A path of
    // that length or more starts at column (79 - 75) / 2 = 2.
    const std::string caption = run.IssuePath().substr(0, 75);
    const int caption_col = static_cast<int>((79 - caption.size()) / 2);
    auto on_text = [](int col, int from, const std::string& text) {
        return col >= from && col < from + static_cast<int>(text.size());
    };
    const std::string status =
        " [S] = Sections   [A] = Articles   [C] = Config   [P] = Print   [Esc] = Exit";
    // Every glyph: frame, centred border texts, list, status line, nothing in the shadow.
    EXPECT_EQ(t.Picture(), FramedScreen(rows, title, caption, issue.SectionEntries(), status));

    // Colours of the frame and its shadow.
    ExpectColours(t, {0, 0, title_col - 1, kBrightWhite, kGrey});
    ExpectColours(
        t, {0, title_col, title_col + static_cast<int>(title.size()) - 1, kBrightWhite, kDarkGrey});
    ExpectColours(t, {0, title_col + static_cast<int>(title.size()), 78, kBrightWhite, kGrey});
    for (int row = 1; row <= rows - 3; ++row) {
        ExpectColours(t, {row, 0, 0, kBrightWhite, kGrey});
        ExpectColours(t, {row, 78, 78, kBlack, kGrey});
    }
    // The shadow starts one row below the top of the frame. Only the background is checked, as an
    // empty cell does not show its foreground.
    for (int row = 1; row <= rows - 2; ++row) {
        EXPECT_EQ(t.CellColours(row, 79).bg, Palette(kDarkGrey)) << "shadow row " << row;
    }
    for (int col = 0; col <= 78; ++col) {
        // The caption's cells are skipped in this colour check; its text is compared as part of
        // the picture above.
        if (!on_text(col, caption_col, caption)) {
            ExpectColours(t, {rows - 2, col, col, kBlack, kGrey});
        }
    }

    // Status line colours.
    for (int col = 1; col <= 79; ++col) {
        EXPECT_EQ(t.CellColours(rows - 1, col).bg, Palette(kDarkGrey)) << "status col " << col;
    }

    ExpectList(t, issue.SectionEntries(), 1);
}

// The subdirectories of the last case are 77 characters long by themselves, so its path exceeds
// the 75 of the caption wherever the temp directory lies.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BrowserFrame,
    ::testing::Values(FrameCase{"rows25_short_path", 25, ""},
                      FrameCase{"rows50_short_path", 50, ""},
                      FrameCase{"rows25_path_longer_than_caption", 25,
                                "a_directory_with_a_long_name/and_another_one_below_it/"
                                "so_that_the_path_is_cut"}),
    [](const ::testing::TestParamInfo<FrameCase>& param_info) { return param_info.param.name; });

// A key and where the selection must then be, counted from the first entry; -1 is the last.
struct MoveCase {
    const char* name;
    std::vector<std::string> keys;
    int selected;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(BrowserMove, SelectionFollowsKeys) {
    const MoveCase& c = GetParam();
    const Newsletter issue = SmallIssue();
    const std::vector<std::string> entries = issue.SectionEntries();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    // Row 0 is the border, so entry n, counted from 0, is on row n + 1. With the four section
    // entries of SmallIssue(), -1 becomes row 1 + 3 = 4.
    const int want = 1 + (c.selected < 0 ? static_cast<int>(entries.size()) - 1 : c.selected);
    for (const std::string& key : c.keys) {
        run.term.SendKeys(key);
        ASSERT_TRUE(run.term.WaitStable(static_cast<int>(kQuiet.count())));
    }
    // A quiet screen can also mean that the program has not reacted yet, so this waits for the
    // result itself. Comparing with a list of one row also rules out an old bar left behind.
    EXPECT_TRUE(
        run.term.WaitUntil([&] { return HighlightedRows(run.term) == std::vector<int>{want}; }));
    ExpectList(run.term, entries, want);
    EXPECT_EQ(run.term.BellCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserMove,
    ::testing::Values(
        MoveCase{"down", {std::string(keys::kDown)}, 1},
        MoveCase{"down_twice", {std::string(keys::kDown), std::string(keys::kDown)}, 2},
        MoveCase{"down_then_up", {std::string(keys::kDown), std::string(keys::kUp)}, 0},
        MoveCase{"up_from_first_wraps_to_last", {std::string(keys::kUp)}, -1},
        MoveCase{"end", {std::string(keys::kEnd)}, -1},
        MoveCase{"end_then_home", {std::string(keys::kEnd), std::string(keys::kHome)}, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& param_info) { return param_info.param.name; });

// The screen is set up with the cursor hidden, so that no cursor blinks inside the list.
TEST(Browser, CursorIsHiddenWhileBrowsing) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    EXPECT_FALSE(run.term.CursorVisible());
    // Moving the selection redraws lines, which could bring the cursor back, so it is checked
    // again afterwards.
    run.term.Down();
    ASSERT_TRUE(
        run.term.WaitUntil([&] { return HighlightedRows(run.term) == std::vector<int>{2}; }));
    ASSERT_TRUE(run.term.WaitStable(static_cast<int>(kQuiet.count())));
    EXPECT_FALSE(run.term.CursorVisible());
}

TEST(Browser, ArticlesAndBackToSections) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    PtyTerminal& t = run.term;

    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(static_cast<int>(kQuiet.count())));
    // This title is 10 characters long like " Sections ", so it is centred on the same columns, 34
    // to 43.
    EXPECT_EQ(t.RowText(0, 34, 10), " Articles ");
    ExpectColours(t, {0, 34, 43, kBrightWhite, kDarkGrey});
    // Three articles replace four sections, so the fourth row must have been wiped; ExpectList()
    // wants it blank.
    ExpectList(t, issue.ArticleEntries(), 1);

    t.SendKeys("s");
    ASSERT_TRUE(t.WaitForText(0, " Sections ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(static_cast<int>(kQuiet.count())));
    EXPECT_FALSE(RowHas(t, 0, " Articles "));
    ExpectList(t, issue.SectionEntries(), 1);
}

TEST(Browser, AKeyItDoesNotKnowRingsTheBellAndChangesNothing) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    PtyTerminal& t = run.term;
    const std::string before = t.ScreenText();
    const std::vector<int> highlighted = HighlightedRows(t);
    const int bells = t.BellCount();

    t.SendKeys("x");
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() > bells; })) << "no bell";
    // The exact count comes only after a quiet spell, which gives a second bell time to show up.
    ASSERT_TRUE(t.WaitStable(static_cast<int>(kQuiet.count())));
    EXPECT_EQ(t.BellCount(), bells + 1);
    EXPECT_EQ(t.ScreenText(), before);
    EXPECT_EQ(HighlightedRows(t), highlighted);
    ExpectList(t, issue.SectionEntries(), 1);
}

// Every pasted character beeps, but no beep holds up the key after it: the whole paste and
// then F3 are read at once, and the burst rings the bell once.
TEST(Browser, APasteOfKeysItDoesNotKnowNeverHoldsUpTheNextKey) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    PtyTerminal& t = run.term;
    const int bells = t.BellCount();
    const auto start = std::chrono::steady_clock::now();
    // A delay of only 0.1 ms for each of the 10000 keys would use up the whole second. The clock
    // is already running, so the time to send them counts too.
    t.SendKeys(std::string(10000, 'x'));
    t.F3();
    EXPECT_EQ(t.WaitExit(std::chrono::seconds(1)), 0) << "still running after a second";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
    // A stall of the machine longer than the burst's gap may ring it again; never per key.
    EXPECT_GE(t.BellCount() - bells, 1);
    EXPECT_LE(t.BellCount() - bells, 3);
}

struct ExitCase {
    const char* name;
    std::string keys;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(BrowserExit, EndsAndRestoresTheTerminal) {
    const Newsletter issue = SmallIssue();
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    run.term.SendKeys(GetParam().keys);
    EXPECT_EQ(run.term.WaitExit(), 0) << run.term.ScreenText();
    ExpectRestored(run.term);
}

// Terminals send Alt with a letter either as an escape byte before the letter or as one byte with
// the high bit set, so Alt+X has a case for each.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserExit,
    ::testing::Values(ExitCase{"esc", std::string(keys::kEsc)},
                      ExitCase{"alt_x_as_escape_x", std::string(keys::kAltXEscape)},
                      ExitCase{"alt_x_as_meta_byte", std::string(keys::kAltXMeta)},
                      ExitCase{"f3", std::string(keys::kF3)}),
    [](const ::testing::TestParamInfo<ExitCase>& param_info) { return param_info.param.name; });

// How much the program writes: a whole first frame, then one step of the selection, which
// should redraw little more than the two lines it changes.
TEST(BrowserOutput, OneDownWritesFarLessThanTheFirstFrame) {
    const Newsletter issue = LongIssue(30);
    Session run(&issue);
    ASSERT_NO_FATAL_FAILURE(StartBrowser(run, 25));
    PtyTerminal& t = run.term;
    ASSERT_EQ(static_cast<int>(issue.SectionEntries().size()), 31);
    // Row 22 is the last list row and holds the entry at index 21, "Section number 21 (4)".
    // Waiting for it makes sure the byte count below covers a full list.
    ASSERT_TRUE(t.WaitForText(22, issue.SectionEntries()[21])) << t.ScreenText();
    // Counts what was written since the program started, so its terminal setup is included.
    const std::size_t first_frame = t.BytesWritten();

    t.Down();
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{2}; }))
        << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(static_cast<int>(kQuiet.count())));
    const std::size_t one_down = t.BytesWritten() - first_frame;

    RecordProperty("first_frame_bytes", static_cast<int>(first_frame));
    RecordProperty("one_down_bytes", static_cast<int>(one_down));
    std::cout << "[ bytes    ] first frame " << first_frame << ", one Down in a 22-line list "
              << one_down << std::endl;
    EXPECT_GT(one_down, 0u);
    // One step must cost less than a quarter of the first frame: against 4000 bytes, 999 pass and
    // 1000 fail. Multiplying avoids the rounding of an integer division.
    EXPECT_LT(one_down * 4, first_frame);
}

}  // namespace
}  // namespace quire::testing
