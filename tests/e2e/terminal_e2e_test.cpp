// The program at home in a terminal that changes, end to end: it lays every screen out again
// when the terminal is resized, uses the whole width of a wide one, says so while it is too
// small, answers the mouse, and stops for the shell on Ctrl+Z.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <iostream>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "support/lines.h"
#include "support/temp_dir.h"

#ifndef QUIRE_JOB_SHELL
#define QUIRE_JOB_SHELL ""
#endif

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using std::chrono::milliseconds;

constexpr int kSections = 40;  // besides Start and Articles
constexpr char kTooSmall[] = "quire: the terminal must be at least 80 columns by 4 rows";

// 79 characters, one read: each width cuts it elsewhere.
const std::string kArticleTitle =
    "An Article Whose Title Runs On Well Past Seventy Columns, So Each Width Cuts It";

// The article's lines as the file holds them, title first: numbered lines, one a whole read of
// 80 characters, one longer still.
std::vector<std::string> ArticleLines() {
    std::vector<std::string> lines = {kArticleTitle, "By: Ann Author, 1:2/3", ""};
    for (int i = 1; i <= 120; ++i) {
        lines.push_back("Article line " + std::to_string(i) + " of the long article.");
    }
    lines.push_back("W" + std::string(78, 'w') + "Z");  // 80: shown whole from 85 columns
    lines.push_back("V" + std::string(99, 'v'));        // 100: two reads
    lines.push_back("The last line.");
    return lines;
}

std::string SectionTitle(int i) {
    // 76 characters, one read; its entry with the line count is 80.
    const std::string title =
        "Section " + std::to_string(i) + " with a title long enough to pass the 75 columns, and more";
    return title + std::string(76 - title.size(), '.');
}

std::string IssueBytes() {
    std::vector<std::string> lines = {"  The Terminal Sample", ""};
    for (int i = 1; i <= kSections; ++i) {
        lines.insert(lines.end(), {kSectionRule, SectionTitle(i), kSectionRule, "Body."});
    }
    lines.insert(lines.end(), {kSectionRule, "Articles", kSectionRule});
    const std::vector<std::string> article = ArticleLines();
    lines.insert(lines.end(), article.begin(), article.end());
    lines.insert(lines.end(), {kArticleRule, "Second Article", "By: Bob", "", "Short."});
    return CrLfLines(lines);
}

// How many characters of a line a terminal of cols columns shows.
int TextWidth(int cols) { return std::min(cols - 5, 80); }

// What the terminal shows of a shown line in w columns (ASCII only here).
std::string Shown(const std::string& line, int w) { return TrimRight(line.substr(0, w)); }

std::string Status(const PtyTerminal& t) {
    return TrimRight(t.RowText(t.Rows() - 1, 1, t.Cols() - 1));
}

struct Session {
    TempDir dir;
    fs::path cwd = fs::canonical(dir.path());
    PtyTerminal term;
    const std::vector<std::string> piece = PieceLines(ArticleLines());

    Session() { WriteFile(cwd / "ISSUE.NWS", IssueBytes()); }

    long Total() const { return static_cast<long>(piece.size()); }

    void Start(int rows, int cols, const std::string& program = PtyTerminal::DefaultProgram(),
               std::vector<std::string> args = {"ISSUE.NWS"}) {
        ASSERT_TRUE(term.Start(args, cwd, rows, cols, PtyTerminal::DefaultEnvironment(), program));
        ASSERT_TRUE(term.WaitForText(0, " Sections ")) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    // A, Enter: the long article in the viewer.
    void OpenArticle() {
        term.SendKeys("a");
        ASSERT_TRUE(term.WaitForText(0, " Articles ")) << term.ScreenText();
        term.Enter();
        ASSERT_TRUE(WaitForPage(0)) << term.ScreenText();
    }

    long Page() const { return term.Rows() - 3; }
    std::string PageStatus(long top) const {
        return ViewerStatus(Total(), top + 1, std::min(top + Page(), Total()));
    }
    bool WaitForPage(long top) {
        return term.WaitUntil([&] { return Status(term) == PageStatus(top); }) &&
               term.WaitStable(kQuietMs);
    }

    // The viewer's page from line top at the terminal's size: the frame round it, the piece's
    // lines in the text columns, the title cut to fit and the true line numbers.
    void ExpectPage(long top) const {
        SCOPED_TRACE(term.ScreenText());
        const int rows = term.Rows();
        const int cols = term.Cols();
        const int w = TextWidth(cols);
        for (int row = 1; row <= rows - 3; ++row) {
            const long k = top + row - 1;
            const std::string want =
                k < Total() ? Shown(piece[static_cast<std::size_t>(k)], w) : "";
            EXPECT_EQ(TrimRight(term.RowText(row, 2, w)), want) << "row " << row;
            EXPECT_EQ(TrimRight(term.RowText(row, 2 + w, cols - 4 - w)), "") << "row " << row;
            EXPECT_EQ(term.CellText(row, 0), "\u2502") << "row " << row;
            EXPECT_EQ(term.CellText(row, cols - 2), "\u2551") << "row " << row;
        }
        EXPECT_EQ(term.CellText(0, 0), "\u250c");
        EXPECT_EQ(term.CellText(0, cols - 2), "\u2556");
        EXPECT_EQ(term.CellText(rows - 2, 0), "\u2558");
        EXPECT_EQ(term.CellText(rows - 2, cols - 2), "\u255d");
        const std::string title = " " + kArticleTitle.substr(0, w - 5) + " ";
        const int at = (cols - 1 - static_cast<int>(title.size())) / 2;
        EXPECT_EQ(term.RowText(0, at, static_cast<int>(title.size())), title);
        EXPECT_EQ(term.CellText(0, at - 1), "\u2500");
        EXPECT_EQ(Status(term), PageStatus(top));
    }

    // PgDn from top to the end of the piece: each page starts with the last line of the one
    // before, so that no line is skipped or shown twice beyond that.
    void PageToTheEnd(long top) {
        for (;;) {
            const long next = std::min(top + Page() - 1, std::max(Total() - Page(), 0L));
            if (next == top) {
                return;
            }
            term.PgDn();
            ASSERT_TRUE(WaitForPage(next)) << term.ScreenText();
            ExpectPage(next);
            top = next;
        }
    }
};

// ---- Ctrl+L ----

// Another program writes over the screen (clears it, writes lines, changes colours); Ctrl+L
// brings back every cell as it was, on every screen, and a prompt with its text.
TEST(CtrlL, DrawsEveryCellAgainAfterSomethingElseWroteOverTheScreen) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    PtyTerminal& t = s.term;
    constexpr std::string_view kGarbage =
        "\x1b[2J\x1b[H\x1b[41mwall: the system goes down\r\n\x1b[0m\x1b[10;30Hgarbage";
    const auto write_over_then_ctrl_l = [&](const char* where) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        const std::string before = t.Picture();
        const ColourPair status_colours = t.CellColours(24, 40);
        t.WriteOver(kGarbage);
        ASSERT_NE(t.Picture(), before);
        t.SendKeys("\x0c");
        ASSERT_TRUE(t.WaitUntil([&] { return t.Picture() == before; })) << t.ScreenText();
        const ColourPair now = t.CellColours(24, 40);
        EXPECT_EQ(now.fg, status_colours.fg);
        EXPECT_EQ(now.bg, status_colours.bg);
    };
    ASSERT_NO_FATAL_FAILURE(write_over_then_ctrl_l("browser"));
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles "));
    t.SendKeys("/Art");
    ASSERT_TRUE(t.WaitForText(24, "/Art"));
    ASSERT_NO_FATAL_FAILURE(write_over_then_ctrl_l("the prompt"));
    t.SendKeys("icle line 3\r");  // the text typed before Ctrl+L is still there
    ASSERT_TRUE(s.WaitForPage(5)) << t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(write_over_then_ctrl_l("viewer"));
    t.Esc();
    ASSERT_TRUE(t.WaitForText(0, " Articles "));
    t.SendKeys("?");
    ASSERT_TRUE(t.WaitForText(0, " Keys "));
    ASSERT_NO_FATAL_FAILURE(write_over_then_ctrl_l("keys list"));
    t.Esc();
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_EQ(t.BellCount(), 0);
}

// ---- Resizes ----

TEST(Resize, ViewerKeepsItsTopLineAndPagesByTheNewHeight) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    ASSERT_NO_FATAL_FAILURE(s.OpenArticle());
    s.term.PgDn();
    s.term.PgDn();
    ASSERT_TRUE(s.WaitForPage(42));

    s.term.Resize(15, 80);  // 12 lines a page
    ASSERT_TRUE(s.WaitForPage(42)) << s.term.ScreenText();
    s.ExpectPage(42);
    ASSERT_NO_FATAL_FAILURE(s.PageToTheEnd(42));

    // Growing on the last page keeps it full: the top line moves up.
    s.term.Resize(50, 80);
    ASSERT_TRUE(s.WaitForPage(s.Total() - 47)) << s.term.ScreenText();
    s.ExpectPage(s.Total() - 47);
    s.term.Home();
    ASSERT_TRUE(s.WaitForPage(0));
    ASSERT_NO_FATAL_FAILURE(s.PageToTheEnd(0));

    s.term.Esc();
    ASSERT_TRUE(s.term.WaitForText(0, " Articles "));
    EXPECT_EQ(s.term.RowText(48, 0, 1), "\u2558") << s.term.ScreenText();
}

TEST(Resize, ListsKeepTheirSelectionAndTopWhereBothFit) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    PtyTerminal& t = s.term;
    // Entry 30 (row 22 after scrolling): the first row shows entry 9.
    for (int i = 0; i < 30; ++i) {
        t.Down();
    }
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{22}; }));
    ASSERT_TRUE(t.WaitForText(1, SectionTitle(9).substr(0, 60)));

    // Seven rows: the list scrolls just enough to keep entry 30 on its last row.
    t.Resize(10, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{7}; }))
        << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(TrimRight(t.RowText(7, 2, 75)), SectionTitle(30).substr(0, 75));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), SectionTitle(24).substr(0, 75));
    EXPECT_EQ(t.RowText(8, 0, 1), "\u2558");
    EXPECT_EQ(TrimRight(t.RowText(9, 1, 79)), TrimRight(std::string(" ") + "[S] = Sections"
                                                         "   [A] = Articles   [C] = Config"
                                                         "   [P] = Print   [Esc] = Exit"));

    // Grown again, the first row and the selection both fit where they are.
    t.Resize(40, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{7}; }))
        << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), SectionTitle(24).substr(0, 75));
    EXPECT_EQ(TrimRight(t.RowText(17, 2, 75)), SectionTitle(40).substr(0, 75));
    EXPECT_EQ(TrimRight(t.RowText(18, 2, 75)), "");
    t.Down();
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{8}; }));
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Resize, ChooserLaysItselfOutAgain) {
    TempDir dir;
    const fs::path cwd = fs::canonical(dir.path());
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FIDO%04d.NWS", 1200 + i);
        WriteFile(cwd / name, CrLfLines({"x"}));
    }
    PtyTerminal t;
    ASSERT_TRUE(t.Start({"*"}, cwd, 25, 80));
    ASSERT_TRUE(t.WaitForText(0, " Select a newsletter to view ")) << t.ScreenText();
    for (int i = 0; i < 21; ++i) {
        t.Down();
    }
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{22}; }));
    t.Resize(12, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{9}; }))
        << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    SCOPED_TRACE(t.ScreenText());
    EXPECT_EQ(TrimRight(t.RowText(9, 2, 75)), "FIDO1221.NWS");
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "FIDO1213.NWS");
    EXPECT_NE(t.RowText(0).find(" Select a newsletter to view "), std::string::npos);
    EXPECT_NE(t.RowText(10).find(" *.NWS "), std::string::npos);
    EXPECT_EQ(TrimRight(t.RowText(11, 1, 79)), " [Enter] = select   [Esc] = cancel");
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Resize, BelowEightyByFourTheScreenSaysSoAndComesBackAsItWas) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    ASSERT_NO_FATAL_FAILURE(s.OpenArticle());
    PtyTerminal& t = s.term;
    const std::string before = t.Picture();

    t.Resize(25, 60);
    ASSERT_TRUE(t.WaitUntil([&] { return TrimRight(t.RowText(0)) == kTooSmall; }))
        << t.ScreenText();
    for (int row = 1; row < 25; ++row) {
        EXPECT_EQ(TrimRight(t.RowText(row)), "") << "row " << row;
    }
    // Keys are read and dropped: nothing moves, nothing beeps, Esc does not leave.
    t.PgDn();
    t.SendKeys("jq");
    t.Esc();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(t.BellCount(), 0);
    EXPECT_TRUE(t.Running());

    t.Resize(25, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Picture() == before; })) << t.ScreenText();
    t.Down();
    ASSERT_TRUE(s.WaitForPage(1));

    // Too low this time; Alt+X still ends the program.
    t.Resize(3, 80);
    ASSERT_TRUE(t.WaitUntil([&] { return TrimRight(t.RowText(0)) == kTooSmall; }))
        << t.ScreenText();
    t.AltXEscape();
    EXPECT_EQ(t.WaitExit(), 0);
    ExpectRestored(t);
}

// A resize is one redraw at the new size: the terminal never gets a blank screen first, so
// that it writes about what a first frame at that size takes, not two frames.
TEST(Resize, RedrawWritesOneFrame) {
    const auto settled_frame = [](Session& s, int rows, int cols) {
        s.Start(rows, cols);
        return s.term.BytesWritten();
    };
    Session fresh;
    const std::size_t first_at_100x40 = settled_frame(fresh, 40, 100);
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    const std::size_t first = s.term.BytesWritten();
    s.term.Resize(40, 100);
    ASSERT_TRUE(s.term.WaitUntil([&] { return s.term.CellText(38, 0) == "\u2558"; }))
        << s.term.ScreenText();
    ASSERT_TRUE(s.term.WaitStable(kQuietMs));
    const std::size_t grow = s.term.BytesWritten() - first;
    s.term.Resize(25, 80);
    ASSERT_TRUE(s.term.WaitUntil([&] { return s.term.CellText(23, 0) == "\u2558"; }))
        << s.term.ScreenText();
    ASSERT_TRUE(s.term.WaitStable(kQuietMs));
    const std::size_t shrink = s.term.BytesWritten() - first - grow;
    std::cout << "[ bytes    ] first frame at 80 x 25 " << first << ", at 100 x 40 "
              << first_at_100x40 << "; resize redraw to 100 x 40 " << grow << ", back to 80 x 25 "
              << shrink << std::endl;
    EXPECT_GT(grow, first_at_100x40 / 2);
    EXPECT_LT(grow, first_at_100x40 + first_at_100x40 / 4);
    EXPECT_LT(shrink, first + first / 4);
}

// ---- Width ----

class WideTerminal : public ::testing::TestWithParam<int> {};

TEST_P(WideTerminal, FrameSpansTheTerminalAndLinesShowItsWidth) {
    const int cols = GetParam();
    const int w = TextWidth(cols);
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, cols));
    PtyTerminal& t = s.term;
    {
        SCOPED_TRACE(t.ScreenText());
        EXPECT_EQ(t.CellText(0, cols - 2), "\u2556");
        EXPECT_EQ(t.CellText(0, cols - 1), " ");
        EXPECT_EQ(t.CellText(5, cols - 2), "\u2551");
        EXPECT_EQ(t.CellColours(5, cols - 1).bg, Palette(kDarkGrey));  // the shadow
        EXPECT_EQ(t.CellColours(24, cols - 1).bg, Palette(kDarkGrey));  // the status line
        EXPECT_EQ(TrimRight(t.RowText(2, 2, w)), Shown(SectionTitle(1) + " (3)", w));
        // The path on the bottom border, cut to the width.
        const std::string caption = (s.cwd / "ISSUE.NWS").string().substr(0, w);
        EXPECT_NE(t.RowText(23).find(caption), std::string::npos);
    }
    ASSERT_NO_FATAL_FAILURE(s.OpenArticle());
    s.ExpectPage(0);
    t.End();
    ASSERT_TRUE(s.WaitForPage(s.Total() - 22));
    s.ExpectPage(s.Total() - 22);
    t.Esc();
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Columns, WideTerminal, ::testing::Values(83, 132));

TEST(Resize, WideningShowsMoreOfEachLine) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    ASSERT_NO_FATAL_FAILURE(s.OpenArticle());
    s.term.End();
    ASSERT_TRUE(s.WaitForPage(s.Total() - 22));
    s.term.Resize(25, 132);
    ASSERT_TRUE(s.term.WaitUntil([&] { return s.term.CellText(0, 130) == "\u2556"; }))
        << s.term.ScreenText();
    ASSERT_TRUE(s.term.WaitStable(kQuietMs));
    s.ExpectPage(s.Total() - 22);
    s.term.Resize(25, 83);
    ASSERT_TRUE(s.term.WaitUntil([&] { return s.term.CellText(0, 81) == "\u2556"; }))
        << s.term.ScreenText();
    ASSERT_TRUE(s.term.WaitStable(kQuietMs));
    s.ExpectPage(s.Total() - 22);
}

// ---- The mouse ----

TEST(Mouse, WheelAndClicksInTheListsAndTheViewer) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    PtyTerminal& t = s.term;
    EXPECT_TRUE(t.MouseReporting());
    EXPECT_NE(t.Transcript().find("\x1b[?1006h"), std::string::npos);  // the SGR form

    t.Wheel(false, 10, 10);
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{4}; }));
    t.Wheel(true, 10, 10);
    t.Wheel(true, 10, 10);  // stops at the first entry
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{1}; }));

    // One click selects; another on the same entry after the double-click time only selects.
    t.Click(6, 20);
    ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{6}; }));
    std::this_thread::sleep_for(milliseconds(450));
    t.Click(6, 20);
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_NE(t.RowText(0).find(" Sections "), std::string::npos);
    // Clicks on the border or below the list do nothing, and do not beep.
    t.Click(0, 20);
    t.Click(23, 20);
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{6});
    EXPECT_EQ(t.BellCount(), 0);

    // A second click within 400 ms opens the entry.
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles "));
    t.Click(1, 20);
    t.Click(1, 20);
    ASSERT_TRUE(s.WaitForPage(0)) << t.ScreenText();
    t.Wheel(false, 10, 10);
    ASSERT_TRUE(s.WaitForPage(3)) << t.ScreenText();
    t.Wheel(true, 10, 10);
    t.Wheel(true, 10, 10);
    ASSERT_TRUE(s.WaitForPage(0)) << t.ScreenText();
    t.Click(5, 5);  // nothing to select in a piece
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(t.BellCount(), 0);
    t.Esc();
    ASSERT_TRUE(t.WaitForText(0, " Articles "));
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
    EXPECT_FALSE(t.MouseReporting());
    EXPECT_FALSE(t.AltScreen());
    // The emulator takes the cursor's visibility back from the last saved cursor, which
    // curses' scrolling saved while it was hidden; the program shows it last of all.
    const std::size_t last = t.Transcript().rfind("\x1b[?25");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(t.Transcript().substr(last, 6), "\x1b[?25h");
}

TEST(Mouse, ReportingIsOffAfterASignalAndWhileTheEditorRuns) {
    Session s;
    // The editor says when it runs; the screen's mouse reports must be off by then.
    WriteFile(s.cwd / "QUIRE.INI", CrLfLines({"[OS/2]", "Editor=echo EDITOR-RUNS"}));
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    PtyTerminal& t = s.term;
    t.SendKeys("c");
    ASSERT_TRUE(t.WaitForText(0, " Sections ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    const std::string& out = t.Transcript();
    const std::size_t ran = out.find("EDITOR-RUNS");
    ASSERT_NE(ran, std::string::npos);
    EXPECT_LT(out.rfind("\x1b[?1000l", ran), ran);
    EXPECT_GT(out.find("\x1b[?1000h", ran), ran);
    EXPECT_TRUE(t.MouseReporting());

    ScopedSignalAction terminate(SIGTERM, SIG_DFL);
    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(), PtyTerminal::kSignalled);
    EXPECT_FALSE(t.MouseReporting());
    ExpectRestored(t);
}

// ---- Ctrl+Z ----

TEST(CtrlZ, WithoutJobControlBeeps) {
    // A program started straight in a new terminal leads its own session: no shell could
    // continue it.
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(25, 80));
    const std::string before = s.term.Picture();
    s.term.SendKeys(keys::kCtrlZ);
    ASSERT_TRUE(s.term.WaitUntil([&] { return s.term.BellCount() == 1; }));
    ASSERT_TRUE(s.term.WaitStable(kQuietMs));
    EXPECT_EQ(s.term.Picture(), before);
    EXPECT_TRUE(s.term.AltScreen());
    s.term.Esc();
    EXPECT_EQ(s.term.WaitExit(), 0);
}

TEST(CtrlZ, UnderJobControlStopsAndIsDrawnAgainOnFg) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(
        s.Start(25, 80, QUIRE_JOB_SHELL, {PtyTerminal::DefaultProgram(), "ISSUE.NWS"}));
    ASSERT_NO_FATAL_FAILURE(s.OpenArticle());
    PtyTerminal& t = s.term;
    t.Down();
    ASSERT_TRUE(s.WaitForPage(1));
    t.Down();
    ASSERT_TRUE(s.WaitForPage(2));
    // One line back: curses saves the hidden cursor around this scroll.
    t.Up();
    ASSERT_TRUE(s.WaitForPage(1));

    t.SendKeys(keys::kCtrlZ);
    ASSERT_TRUE(t.WaitForText(-1, "[job stopped]")) << t.ScreenText();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_FALSE(t.MouseReporting());
    EXPECT_EQ(t.BellCount(), 0);

    // Resized meanwhile; on fg the viewer is drawn again at the size it now has.
    t.Resize(30, 90);
    t.SendKeys("fg\r");
    ASSERT_TRUE(s.WaitForPage(1)) << t.ScreenText();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_TRUE(t.MouseReporting());
    s.ExpectPage(1);
    t.Down();
    ASSERT_TRUE(s.WaitForPage(2));
    t.Esc();
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
    ExpectRestored(t);
}

}  // namespace
}  // namespace quire::testing
