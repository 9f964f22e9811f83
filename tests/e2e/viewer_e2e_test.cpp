// The viewer and printing, end to end: the real program in a terminal emulator shows a
// piece page by page as the file holds it, prints pieces and whole newsletters to the
// configured printer, and hands the terminal back when it ends.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "e2e/timed_builds.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using std::chrono::milliseconds;

constexpr int kPage = kRows - 3;  // text rows of the viewer

// The article the tests open: the second of the list (A, Down, Enter).
const std::string kTitle =
    "The Second Article, Whose Title Runs On For Rather More Than Seventy Columns";

std::vector<std::string> OpenedArticle() {
    std::vector<std::string> lines = {kTitle, "By: Bob Writer, 1:23/45", ""};
    for (int i = 1; i <= 12; ++i) {
        lines.push_back("First page line " + std::to_string(i) + " of the second article.");
    }
    // A run of blank lines, one holding only blanks and a tab: shown once.
    lines.insert(lines.end(), {"", "  \t ", "", ""});
    lines.push_back("\tIndented by a tab, and\ta tab inside.");
    lines.push_back("   Three leading blanks stay where they are.");
    // 100 characters: the reader takes 80 at a time, so the rest is a line of its own.
    lines.push_back("Long: " + std::string(74, 'a') + std::string(20, 'b'));
    lines.push_back(std::string(79, 'c'));
    // A page header between blank lines: neither it nor the second blank is shown.
    lines.insert(lines.end(), {"", "\fFidonews 12-27                Page 2", ""});
    for (int i = 1; i <= 30; ++i) {
        lines.push_back("Later line " + std::to_string(i) + ".");
    }
    lines.push_back("The last line of the second article.");
    return lines;
}

std::vector<std::string> NewsletterLines() {
    std::vector<std::string> lines = {"  The Viewer Sample",
                                      "",
                                      "",
                                      "  Volume 1, Number 1",
                                      kSectionRule,
                                      "Editorial",
                                      kSectionRule,
                                      "Short words.",
                                      "",
                                      kSectionRule,
                                      "Articles",
                                      kSectionRule};
    lines.insert(lines.end(),
                 {"First Article", "By: Ann Author, 1:2/3", "", "A few lines.", kArticleRule});
    const std::vector<std::string> opened = OpenedArticle();
    lines.insert(lines.end(), opened.begin(), opened.end());
    lines.insert(lines.end(), {kArticleRule, "Third Article", "From Cy Poster", "Last words.",
                               kSectionRule, "Notices", kSectionRule, "Nothing to notice."});
    return lines;
}

struct Session : IssueRun {
    using IssueRun::IssueRun;

    // A, Down, Enter: the second article in the viewer, its first page drawn.
    void OpenSecondArticle(long total) {
        term.SendKeys("a");
        ASSERT_TRUE(term.WaitForText(0, " Articles ")) << term.ScreenText();
        term.Down();
        ASSERT_TRUE(term.WaitUntil([&] { return HighlightedRows(term) == std::vector<int>{2}; }))
            << term.ScreenText();
        term.Enter();
        ASSERT_TRUE(term.WaitUntil([&] {
            return StatusRow(term) == ViewerStatus(total, 1, std::min<long>(total, kPage));
        })) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }
};

// The page from line top (from 0) of the piece: its rows, the text columns only, nothing
// outside them, the title on the top border and the position on the status line.
void ExpectPage(const PtyTerminal& term, const std::vector<std::string>& piece, long top) {
    SCOPED_TRACE(term.ScreenText());
    const long total = static_cast<long>(piece.size());
    for (int row = 1; row <= kPage; ++row) {
        const long k = top + row - 1;
        const std::string want = k < total ? ScreenForm(piece[static_cast<std::size_t>(k)]) : "";
        EXPECT_EQ(TrimRight(term.RowText(row, 2, 75)), want) << "row " << row;
        EXPECT_EQ(term.CellText(row, 1), " ") << "row " << row;
        EXPECT_EQ(term.CellText(row, 77), " ") << "row " << row;
        EXPECT_EQ(term.CellText(row, 78), "\u2551") << "row " << row;
    }
    const std::string border = " " + kTitle.substr(0, 70) + " ";
    const int col = static_cast<int>((79 - border.size()) / 2);
    EXPECT_EQ(term.RowText(0, col, static_cast<int>(border.size())), border);
    EXPECT_EQ(term.CellText(0, col - 1), "\u2500");
    EXPECT_EQ(term.CellText(0, col + static_cast<int>(border.size())), "\u2500");
    EXPECT_EQ(StatusRow(term), ViewerStatus(total, top + 1, std::min(top + kPage, total)));
}

TEST(ViewerModel, FixtureHasWhatTheViewerMustHandle) {
    // The opened piece is longer than two pages and its lines differ from the file's.
    const std::vector<std::string> piece = PieceLines(OpenedArticle());
    EXPECT_GT(piece.size(), static_cast<std::size_t>(2 * kPage));
    EXPECT_LT(piece.size(), OpenedArticle().size());
    EXPECT_GT(kTitle.size(), 70u);
}

// A key pressed where the key before left the page, and how far it moves the first line shown.
struct Step {
    const char* key_name;
    std::string_view key;
    long delta;  // lines moved before the clamp to the piece
};

TEST(Viewer, PagesThroughAnArticleAsTheFileHoldsIt) {
    const std::string bytes = CrLfLines(NewsletterLines());
    const std::vector<std::string> piece = PieceLines(OpenedArticle());
    const long total = static_cast<long>(piece.size());
    const long last_top = total - kPage;
    Session run(bytes);
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;
    ASSERT_NO_FATAL_FAILURE(run.OpenSecondArticle(total));
    {
        SCOPED_TRACE("first page");
        ExpectPage(t, piece, 0);
    }

    const long big = 1L << 40;
    const Step steps[] = {
        {"PgDn", keys::kPgDn, kPage - 1},
        {"PgDn", keys::kPgDn, kPage - 1},
        {"End", keys::kEnd, big},
        {"PgUp", keys::kPgUp, -(kPage - 1)},
        {"Down", keys::kDown, 1},
        {"Home", keys::kHome, -big},
        {"Up", keys::kUp, -1},
        {"Down", keys::kDown, 1},
        {"Down", keys::kDown, 1},
        {"End", keys::kEnd, big},
        {"Down", keys::kDown, 1},
        {"Up", keys::kUp, -1},
    };
    long top = 0;
    for (const Step& step : steps) {
        const long before_top = top;
        top = std::clamp(top + step.delta, 0L, last_top);
        SCOPED_TRACE(std::string("after ") + step.key_name + ", top line " +
                     std::to_string(top + 1));
        const std::string before = t.ScreenText();
        t.SendKeys(step.key);
        const std::string status = ViewerStatus(total, top + 1, std::min(top + kPage, total));
        EXPECT_TRUE(t.WaitUntil([&] { return StatusRow(t) == status; })) << t.ScreenText();
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        ExpectPage(t, piece, top);
        if (top == before_top) {
            EXPECT_EQ(t.ScreenText(), before) << "a key that cannot move changed the screen";
        }
    }
    EXPECT_EQ(t.BellCount(), 0);

    // Back to the list with the opened article still selected.
    t.Esc();
    ASSERT_TRUE(t.WaitUntil([&] {
        return StatusRow(t).find("[S] = Sections") != std::string::npos;
    })) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_NE(t.RowText(0).find(" Articles "), std::string::npos) << t.ScreenText();
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{2}) << t.ScreenText();
    const std::string entry =
        "\"" + kTitle + "\" by Bob Writer, 1:23/45 (" + std::to_string(total) + ")";
    EXPECT_EQ(TrimRight(t.RowText(2, 2, 75)), entry.substr(0, 75));
}

// A key that moves the page, and the first line shown (from 1) once it has.
struct Move {
    std::string_view key;
    long top;
};

// One way out of the viewer: the moves first, each drawn before the next, then a key (sent
// once, or twice when the first only goes back to the list) or an end signal.
struct EndCase {
    const char* name;
    std::vector<Move> moves;
    std::string_view key;
    bool via_list = false;
    int signal = 0;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewerEnd : public ::testing::TestWithParam<EndCase> {};

// Scrolling one line makes curses save and restore the cursor around the scroll, and a
// terminal's saved cursor includes whether it is shown: the end must show it all the same.
TEST_P(ViewerEnd, EndsTheProgramAndRestoresTheTerminal) {
    const EndCase& c = GetParam();
    const std::vector<std::string> piece = PieceLines(OpenedArticle());
    Session run(CrLfLines(NewsletterLines()));
    {
        std::optional<ScopedSignalAction> default_action;
        if (c.signal != 0) {
            default_action.emplace(c.signal, SIG_DFL);
        }
        ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    }
    ASSERT_NO_FATAL_FAILURE(run.OpenSecondArticle(static_cast<long>(piece.size())));
    for (const Move& move : c.moves) {
        run.term.SendKeys(move.key);
        const std::string shown =
            " " + std::to_string(move.top) + "-" + std::to_string(move.top + kPage - 1) + " ";
        ASSERT_TRUE(run.term.WaitForText(kRows - 1, shown)) << run.term.ScreenText();
        ASSERT_TRUE(run.term.WaitStable(kQuietMs));
    }
    if (c.signal != 0) {
        run.term.Kill(c.signal);
        EXPECT_EQ(run.term.WaitExit(), PtyTerminal::kSignalled) << run.term.ScreenText();
        EXPECT_EQ(run.term.TermSignal(), c.signal);
    } else {
        if (c.via_list) {
            run.term.SendKeys(c.key);
            ASSERT_TRUE(run.term.WaitUntil([&] {
                return StatusRow(run.term).find("[S] = Sections") != std::string::npos;
            })) << run.term.ScreenText();
            ASSERT_TRUE(run.term.WaitStable(kQuietMs));
        }
        run.term.SendKeys(c.key);
        EXPECT_EQ(run.term.WaitExit(), 0) << run.term.ScreenText();
    }
    ExpectRestored(run.term);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerEnd,
    ::testing::Values(
        EndCase{"alt_x_as_escape_x", {{keys::kPgDn, kPage}}, keys::kAltXEscape},
        EndCase{"alt_x_as_meta_byte", {{keys::kPgDn, kPage}}, keys::kAltXMeta},
        EndCase{"f3", {{keys::kPgDn, kPage}}, keys::kF3},
        EndCase{"down_then_alt_x", {{keys::kDown, 2}}, keys::kAltXEscape},
        EndCase{"up_then_alt_x", {{keys::kPgDn, kPage}, {keys::kUp, kPage - 1}},
                keys::kAltXMeta},
        EndCase{"j_then_f3", {{"j", 2}}, keys::kF3},
        EndCase{"k_then_f3", {{keys::kPgDn, kPage}, {"k", kPage - 1}}, keys::kF3},
        EndCase{"up_then_esc_twice", {{keys::kPgDn, kPage}, {keys::kUp, kPage - 1}}, keys::kEsc,
                true},
        EndCase{"k_then_q_twice", {{keys::kPgDn, kPage}, {"k", kPage - 1}}, "q", true},
        EndCase{"up_then_sigterm", {{keys::kPgDn, kPage}, {keys::kUp, kPage - 1}}, {}, false,
                SIGTERM},
        EndCase{"down_then_sighup", {{keys::kDown, 2}}, {}, false, SIGHUP},
        EndCase{"up_then_sighup", {{keys::kPgDn, kPage}, {keys::kUp, kPage - 1}}, {}, false,
                SIGHUP}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) { return param_info.param.name; });

// ---- Printing ----

constexpr int kPageTop = 2;
constexpr int kPageMargin = 3;
constexpr int kPagelen = 10;

std::string Margin() {
    return std::string(kPageMargin, ' ');
}

// A piece's job: top lines, then every line after the margin; a page holds Pagelen lines,
// top lines included, and a form feed ends every page after which lines follow, and the job.
std::string PieceJob(const std::vector<std::string>& piece) {
    const std::string top(kPageTop, '\n');
    std::string job = top;
    int on_page = kPageTop;
    for (std::size_t k = 0; k < piece.size(); ++k) {
        job += Margin() + piece[k].substr(0, 78) + "\n";
        if (++on_page >= kPagelen && k + 1 < piece.size()) {
            job += "\f" + top;
            on_page = kPageTop;
        }
    }
    return job + "\f";
}

// The newsletter's job: every line as it was read, each after the margin, and nothing else.
std::string NewsletterJob(const std::string& bytes) {
    std::string job;
    for (const std::string& read : Reads(bytes)) {
        job += Margin() + ShownForm(read).substr(0, 78) + "\n";
    }
    return job;
}

enum class Device { kFile, kCommand };
enum class Where { kViewer, kBrowser };

struct PrintCase {
    const char* name;
    Device device;
    Where where;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
}

class Printing : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Printing, JobIsWhatTheLinesGive) {
    const PrintCase& c = GetParam();
    const std::string bytes = CrLfLines(NewsletterLines());
    const std::vector<std::string> piece = PieceLines(OpenedArticle());
    Session run(bytes);
    const fs::path out = run.cwd / "printer.out";
    const std::string printer =
        "Printer=" + (c.device == Device::kFile ? out.string() : "|cat > " + out.string());
    WriteFile(run.cwd / "QUIRE.INI",
              CrLfLines({"[OS/2]", printer, "PageTop=" + std::to_string(kPageTop),
                         "PageMargin=" + std::to_string(kPageMargin),
                         "Pagelen=" + std::to_string(kPagelen)}));
    // Something shorter than any job is there before: each job replaces the file.
    const std::string old_job = "an older job\n";
    WriteFile(out, old_job);

    ASSERT_NO_FATAL_FAILURE(run.StartBrowser());
    PtyTerminal& t = run.term;
    std::string want;
    if (c.where == Where::kViewer) {
        ASSERT_NO_FATAL_FAILURE(run.OpenSecondArticle(static_cast<long>(piece.size())));
        want = PieceJob(piece);
    } else {
        want = NewsletterJob(bytes);
    }
    ASSERT_GT(want.size(), old_job.size());
    const std::string screen = t.ScreenText();

    t.SendKeys("p");
    EXPECT_TRUE(t.WaitUntil([&] { return ReadFile(out).size() >= want.size(); }))
        << "the job did not arrive; the file holds:\n"
        << ReadFile(out);
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(ReadFile(out), want);
    // The status line says how many lines went where, the target as QUIRE.INI gives it; above
    // it the screen is as it was.
    const long lines = std::count(want.begin(), want.end(), '\n');
    EXPECT_EQ(StatusRow(t), " Printed " + std::to_string(lines) + " lines to " +
                                printer.substr(std::string_view("Printer=").size()));
    const auto above_status = [](const std::string& text) {
        return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
    };
    EXPECT_EQ(above_status(t.ScreenText()), above_status(screen));
    EXPECT_EQ(t.BellCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Printing,
    ::testing::Values(PrintCase{"piece_to_file", Device::kFile, Where::kViewer},
                      PrintCase{"piece_to_command", Device::kCommand, Where::kViewer},
                      PrintCase{"newsletter_to_file", Device::kFile, Where::kBrowser},
                      PrintCase{"newsletter_to_command", Device::kCommand, Where::kBrowser}),
    [](const ::testing::TestParamInfo<PrintCase>& param_info) { return param_info.param.name; });

TEST(PrintingModel, JobsOfTheFixture) {
    // The piece needs more than one printed page, and the newsletter holds the lines the
    // viewer leaves out.
    const std::vector<std::string> piece = PieceLines(OpenedArticle());
    EXPECT_GT(piece.size(), static_cast<std::size_t>(2 * (kPagelen - kPageTop)));
    const std::string job = NewsletterJob(CrLfLines(NewsletterLines()));
    EXPECT_NE(job.find(Margin() + "\fFidonews 12-27"), std::string::npos);
    EXPECT_NE(job.find("\n" + Margin() + "\n" + Margin() + "\n"), std::string::npos);
}

// ---- How long a long piece takes to open ----

class EnterToFirstPage : public ::testing::TestWithParam<TimedBuild> {};

// The Start section holds a million lines; the time from Enter until its first page and
// position show, in the pseudo-terminal.
TEST_P(EnterToFirstPage, MillionLinePiece) {
    const TimedBuild& c = GetParam();
    if (const std::string why = NotTimed(c); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr long kLines = 1000000;
    const std::string bytes = LongStartNewsletter(kLines);
    Session run(bytes);
    ASSERT_NO_FATAL_FAILURE(run.StartBrowser(c.program, kTimedBound));
    PtyTerminal& t = run.term;
    ASSERT_TRUE(t.WaitForText(1, "Start (" + std::to_string(kLines) + ")")) << t.ScreenText();

    const long elapsed = MillisecondsUntilStatus(t, keys::kEnter, ViewerStatus(kLines, 1, kPage));
    ASSERT_GE(elapsed, 0) << t.ScreenText();
    RecordProperty("enter_to_first_page_ms", static_cast<int>(elapsed));
    std::cout << "[ timing   ] " << c.name << " (" << c.program << "): Enter to the first page of "
              << kLines << " lines " << elapsed << " ms" << std::endl;
    EXPECT_LT(elapsed, kTimedBound.count());
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "line 0000001");
    EXPECT_EQ(TrimRight(t.RowText(kPage, 2, 75)), "line 0000022");

    // And to its last page.
    const long end_elapsed =
        MillisecondsUntilStatus(t, keys::kEnd, ViewerStatus(kLines, kLines - kPage + 1, kLines));
    ASSERT_GE(end_elapsed, 0) << t.ScreenText();
    RecordProperty("end_to_last_page_ms", static_cast<int>(end_elapsed));
    std::cout << "[ timing   ] " << c.name << ": End to the last page " << end_elapsed << " ms"
              << std::endl;
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(TrimRight(t.RowText(kPage, 2, 75)), "line 1000000");
    ASSERT_NO_FATAL_FAILURE(LeaveViewerAndProgram(t));
}

INSTANTIATE_TEST_SUITE_P(Builds, EnterToFirstPage, TimedBuilds(), TimedBuildName);

}  // namespace
}  // namespace quire::testing
