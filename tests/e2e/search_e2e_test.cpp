// Search, the keys list and the keys people know, end to end: the real program in a terminal
// emulator, typed at as a user types.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "e2e/slow_machine.h"
#include "e2e/timed_builds.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using std::chrono::milliseconds;

// Three articles. The first (83 lines) has "harbour" in its title and on its lines 28 and 36;
// the second (63 lines) "lighthouse" on its lines 13 and 23; the third is short.
std::vector<std::string> NewsletterLines() {
    std::vector<std::string> lines = {"  The Search Sample", "", kSectionRule, "Editorial",
                                      kSectionRule,          "Plain words.", "", kSectionRule,
                                      "Articles",            kSectionRule};
    lines.insert(lines.end(), {"Harbour Notes", "By: Ann Author, 1:2/3", ""});
    for (int i = 1; i <= 80; ++i) {
        lines.push_back(i == 25   ? "The harbour master waved."
                        : i == 33 ? "Back at the HARBOUR wall."
                                  : "Note " + std::to_string(i) + ".");
    }
    lines.insert(lines.end(), {kArticleRule, "Keeping the Light", "By: Bob Keeper, 1:2/4", ""});
    for (int i = 1; i <= 60; ++i) {
        lines.push_back(i == 10   ? "The lighthouse lamp is trimmed."
                        : i == 20 ? "A second Lighthouse further on."
                                  : "Entry " + std::to_string(i) + ".");
    }
    lines.insert(lines.end(), {kArticleRule, "Last Words", "From Cy Poster", "Nothing more.",
                               kSectionRule, "Notices", kSectionRule, "Nothing to notice."});
    return lines;
}

struct Session : IssueRun {
    using IssueRun::IssueRun;

    // Sends keys and waits until the status line reads status.
    void Expect(std::string_view keys, const std::string& status) {
        term.SendKeys(keys);
        ASSERT_TRUE(term.WaitUntil([&] { return StatusRow(term) == status; }))
            << "waiting for \"" << status << "\"\n"
            << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    // The Articles list, and the first article open in the viewer.
    void OpenFirstArticle() {
        ASSERT_NO_FATAL_FAILURE(StartBrowser());
        term.SendKeys("a");
        ASSERT_TRUE(term.WaitForText(0, " Articles ")) << term.ScreenText();
        ASSERT_NO_FATAL_FAILURE(Expect(keys::kEnter, ViewerStatus(83, 1, 22)));
    }
};

// The columns of a row whose cells are drawn as marked (dark grey), from column 2 to 76.
std::vector<int> MarkedColumns(const PtyTerminal& term, int row) {
    std::vector<int> columns;
    for (int col = 2; col <= 76; ++col) {
        if (term.CellColours(row, col).bg == Palette(kDarkGrey)) {
            columns.push_back(col);
        }
    }
    return columns;
}

std::vector<int> Span(int first, int count) {
    std::vector<int> columns;
    for (int i = 0; i < count; ++i) {
        columns.push_back(first + i);
    }
    return columns;
}

TEST(Search, InAPieceFoundNextNotFoundAndCancelled) {
    Session run(CrLfLines(NewsletterLines()));
    ASSERT_NO_FATAL_FAILURE(run.OpenFirstArticle());
    PtyTerminal& t = run.term;

    // The prompt stands at column 1 of the status line, the text as typed after it.
    ASSERT_NO_FATAL_FAILURE(run.Expect("/", "/"));
    EXPECT_EQ(t.RowText(kRows - 1, 0, 2), " /");
    EXPECT_TRUE(t.CursorVisible());
    ASSERT_NO_FATAL_FAILURE(run.Expect("HarbX\x7f", "/Harb"));
    // The title line holds "Harbour" too, but the search starts after the top line.
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kEnter, ViewerStatus(83, 28, 49)));
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "The harbour master waved.");
    EXPECT_EQ(MarkedColumns(t, 1), Span(6, 4));
    for (int row = 2; row <= kRows - 3; ++row) {
        EXPECT_EQ(MarkedColumns(t, row), row == 9 ? Span(14, 4) : std::vector<int>{})
            << "row " << row;
    }

    ASSERT_NO_FATAL_FAILURE(run.Expect("n", ViewerStatus(83, 36, 57)));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "Back at the HARBOUR wall.");
    EXPECT_EQ(MarkedColumns(t, 1), Span(14, 4));
    EXPECT_EQ(t.BellCount(), 0);

    // Nothing further: a bell, and the words until the next key.
    ASSERT_NO_FATAL_FAILURE(run.Expect("n", " Not found"));
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kDown, ViewerStatus(83, 37, 58)));

    // Esc while typing changes nothing on the page.
    const std::string before = t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(run.Expect("/note", "/note"));
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kEsc, ViewerStatus(83, 37, 58)));
    EXPECT_EQ(t.ScreenText(), before);
    EXPECT_EQ(t.BellCount(), 1);
    EXPECT_FALSE(t.CursorVisible());
}

// A search that runs long shows how far it has come after half a second; Esc stops it with
// the list as it was, and the words stay until the next key.
TEST(Search, ALongOneShowsItsProgressAndStopsOnEsc) {
    const std::string line = "A line of text that the search reads through and finds nothing in\r\n";
    std::string newsletter = CrLfLines({"Masthead", kSectionRule, "Long", kSectionRule});
    // About 200 MB, read on a machine slowed down (the program given a sliver of its time):
    // under way for seconds whatever the build, and small enough to make in a few.
    constexpr std::size_t kLines = 3000000;
    newsletter.reserve(newsletter.size() + kLines * line.size());
    for (std::size_t i = 0; i < kLines; ++i) {
        newsletter += line;
    }
    const std::string total = std::to_string(newsletter.size() / 1000000);
    IssueRun run(newsletter);
    newsletter = std::string();
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser(PtyTerminal::DefaultProgram(), std::chrono::seconds(60)));
    PtyTerminal& t = run.term;
    const std::string list = t.ScreenText();
    t.SendKeys("/nowhere");
    ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == "/nowhere"; })) << t.ScreenText();
    {
        SlowMachine slow(t.Pid());
        const auto pressed = std::chrono::steady_clock::now();
        t.Enter();
        ASSERT_TRUE(t.WaitUntil([&] {
            const std::string status = StatusRow(t);
            return status.starts_with(" Searching: ") && status.ends_with(" of " + total + " MB");
        })) << t.ScreenText();
        EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(500));
        t.Esc();
        ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == " Search cancelled"; }))
            << t.ScreenText();
    }
    EXPECT_EQ(t.ScreenText().substr(0, list.rfind('\n', list.size() - 2)),
              list.substr(0, list.rfind('\n', list.size() - 2)))
        << "the list as it was";
    EXPECT_EQ(t.BellCount(), 0);
    t.Esc();  // the next key acts as usual: it leaves
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Search, FromTheListOpensALaterPieceAtTheLineFound) {
    Session run(CrLfLines(NewsletterLines()));
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));

    // Nowhere in the list: a bell and the words until the next key.
    const std::string list_status = StatusRow(t);
    ASSERT_NO_FATAL_FAILURE(run.Expect("/nowhere\r", " Not found"));
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kHome, list_status));

    // The first article, selected, does not hold it; the second does.
    ASSERT_NO_FATAL_FAILURE(run.Expect("/LIGHTHOUSE\r", ViewerStatus(63, 13, 34)));
    EXPECT_NE(t.RowText(0).find(" Keeping the Light "), std::string::npos) << t.ScreenText();
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "The lighthouse lamp is trimmed.");
    EXPECT_EQ(MarkedColumns(t, 1), Span(6, 10));
    // N goes on within the piece.
    ASSERT_NO_FATAL_FAILURE(run.Expect("N", ViewerStatus(63, 23, 44)));
    EXPECT_EQ(MarkedColumns(t, 1), Span(11, 10));

    // Back in the list, the piece found is the one selected.
    t.Esc();
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{2}) << t.ScreenText();
    EXPECT_EQ(t.BellCount(), 1);
}

TEST(Search, FromTheSectionsIntoTheArticlesAndBackToThem) {
    Session run(CrLfLines(NewsletterLines()));
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;

    // No section holds it: the search goes on past the list's end into the articles.
    ASSERT_NO_FATAL_FAILURE(run.Expect("/lighthouse\r", " Search wrapped"));
    EXPECT_NE(t.RowText(0).find(" Keeping the Light "), std::string::npos) << t.ScreenText();
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "The lighthouse lamp is trimmed.");
    ASSERT_NO_FATAL_FAILURE(run.Expect("n", ViewerStatus(63, 23, 44)));
    // Nothing more in this piece nor in any other: round to the first piece found.
    ASSERT_NO_FATAL_FAILURE(run.Expect("n", " Not found"));
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() == 1; }));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "A second Lighthouse further on.");

    // Esc returns to the list of the piece found, with it selected.
    t.Esc();
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{2}) << t.ScreenText();
}

// F1 and ? list the screen's keys in the frame; any other key gives the screen back as it was.
TEST(KeysList, OnF1AndQuestionMarkInTheListAndTheViewer) {
    Session run(CrLfLines(NewsletterLines()));
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;
    struct Shown {
        std::string_view key;
        std::string first_row;  // the first key listed
        std::string status;     // the keys list's status line
    };
    const auto list_and_return = [&](const Shown& shown) {
        const std::string before = t.ScreenText();
        t.SendKeys(shown.key);
        ASSERT_TRUE(t.WaitForText(0, " Keys ")) << t.ScreenText();
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), shown.first_row);
        EXPECT_EQ(StatusRow(t), shown.status);
        t.SendKeys("x");
        ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText() == before; })) << t.ScreenText();
    };
    // The browser's and the viewer's keys each take a second page on 25 rows.
    const std::string more = " [PgDn] = more   any other key = return";
    list_and_return({keys::kF1, "S              show the list of sections", more});
    list_and_return({"?", "S              show the list of sections", more});
    // The browser lists its own keys, then those of the list.
    t.SendKeys(keys::kF1);
    ASSERT_TRUE(t.WaitForText(0, " Keys ")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(TrimRight(t.RowText(18, 2, 75)), "PgUp, Ctrl+B   go up one page, stopping at the first entry");
    t.Esc();
    ASSERT_TRUE(t.WaitForText(0, " Sections ")) << t.ScreenText();

    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kEnter, ViewerStatus(83, 1, 22)));
    list_and_return({"?", "P                     print this piece", more});
    list_and_return({keys::kF1, "P                     print this piece", more});
    EXPECT_EQ(t.BellCount(), 0);
}

TEST(NewKeys, ViewerAndListKeysPeopleKnow) {
    Session run(CrLfLines(NewsletterLines()));
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;
    // The list: J and K as Down and Up, PgDn and PgUp stopping at the ends.
    t.SendKeys("a");
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    const auto selected = [&](int row) {
        ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{row}; }))
            << t.ScreenText();
    };
    t.SendKeys("j");
    ASSERT_NO_FATAL_FAILURE(selected(2));
    t.SendKeys("k");
    ASSERT_NO_FATAL_FAILURE(selected(1));
    t.PgDn();
    ASSERT_NO_FATAL_FAILURE(selected(3));
    t.PgUp();
    ASSERT_NO_FATAL_FAILURE(selected(1));
    // G and g, told apart, as End and Home.
    t.SendKeys("G");
    ASSERT_NO_FATAL_FAILURE(selected(3));
    t.SendKeys("g");
    ASSERT_NO_FATAL_FAILURE(selected(1));

    // The viewer: Space and B page, J and K move a line.
    ASSERT_NO_FATAL_FAILURE(run.Expect(keys::kEnter, ViewerStatus(83, 1, 22)));
    ASSERT_NO_FATAL_FAILURE(run.Expect(" ", ViewerStatus(83, 22, 43)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("b", ViewerStatus(83, 1, 22)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("j", ViewerStatus(83, 2, 23)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("K", ViewerStatus(83, 1, 22)));
    // The keys of less: G and g, Ctrl+F and Ctrl+B a page, Ctrl+D and Ctrl+U half of one.
    ASSERT_NO_FATAL_FAILURE(run.Expect("G", ViewerStatus(83, 62, 83)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("g", ViewerStatus(83, 1, 22)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("\x06", ViewerStatus(83, 22, 43)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("\x02", ViewerStatus(83, 1, 22)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("\x04", ViewerStatus(83, 12, 33)));
    ASSERT_NO_FATAL_FAILURE(run.Expect("\x15", ViewerStatus(83, 1, 22)));
    // ] and [ open the next and the previous article without the list between.
    ASSERT_NO_FATAL_FAILURE(run.Expect("]", ViewerStatus(63, 1, 22)));
    EXPECT_NE(t.RowText(0).find(" Keeping the Light "), std::string::npos) << t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(run.Expect("]", ViewerStatus(3, 1, 3)));
    EXPECT_EQ(t.BellCount(), 0);
    t.SendKeys("]");  // the last article: nothing after it
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(run.Expect("[", ViewerStatus(63, 1, 22)));
    // Q returns to the list with the article shown last selected, and leaves the list.
    t.SendKeys("q");
    ASSERT_TRUE(t.WaitForText(0, " Articles ")) << t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(selected(2));
    t.SendKeys("q");
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    EXPECT_FALSE(t.AltScreen());
}

// ---- How long a search through a long piece takes ----

class SearchToFoundPage : public ::testing::TestWithParam<TimedBuild> {};

// The Start section holds a million lines, the text looked for only near its end: the time
// from Enter, at the first page, until the page found and its position show, in the
// pseudo-terminal. The median of several runs.
TEST_P(SearchToFoundPage, MillionLinePiece) {
    const TimedBuild& c = GetParam();
    if (const std::string why = NotTimed(c); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr long kLines = 1000000;
    constexpr long kNeedle = kLines - 10;  // from 1
    constexpr int kRuns = 5;
    const std::string bytes = LongStartNewsletter(kLines, kNeedle, "the needle");
    Session run(bytes);
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser(c.program, kTimedBound));
    PtyTerminal& t = run.term;
    const int page = kRows - 3;
    const std::string first_page = ViewerStatus(kLines, 1, page);
    ASSERT_GE(MillisecondsUntilStatus(t, keys::kEnter, first_page), 0) << t.ScreenText();

    // The line found is past the last page's top: the page is the last one.
    const std::string found_page = ViewerStatus(kLines, kLines - page + 1, kLines);
    std::vector<long> times;
    for (int i = 0; i < kRuns; ++i) {
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        t.SendKeys("/needle");
        ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == "/needle"; })) << t.ScreenText();
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        const long elapsed = MillisecondsUntilStatus(t, keys::kEnter, found_page);
        ASSERT_GE(elapsed, 0) << t.ScreenText();
        times.push_back(elapsed);
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        EXPECT_EQ(TrimRight(t.RowText(page - 10, 2, 75)), "the needle");
        EXPECT_EQ(MarkedColumns(t, page - 10), Span(6, 6));
        ASSERT_GE(MillisecondsUntilStatus(t, keys::kHome, first_page), 0) << t.ScreenText();
    }
    std::vector<long> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const long median = sorted[sorted.size() / 2];
    RecordProperty("search_to_found_page_median_ms", static_cast<int>(median));
    std::cout << "[ timing   ] " << c.name << " (" << c.program << "): Enter to the page found "
              << "through " << kLines << " lines, median of " << kRuns << ": " << median
              << " ms (runs:";
    for (long ms : times) {
        std::cout << " " << ms;
    }
    std::cout << "); load average " << LoadAverage() << std::endl;
    ASSERT_NO_FATAL_FAILURE(LeaveViewerAndProgram(t));
}

INSTANTIATE_TEST_SUITE_P(Builds, SearchToFoundPage, TimedBuilds(), TimedBuildName);

}  // namespace
}  // namespace quire::testing
