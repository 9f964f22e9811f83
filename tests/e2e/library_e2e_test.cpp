// The library end to end: a collection of folders and archives listed as one, Go to issue,
// } and { from issue to issue, Esc back to the library, and a place kept across a restart
// after the program was killed.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "e2e/slow_machine.h"
#include "support/archive_writer.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

// An issue with its masthead, an article of two lines and one of 60.
std::string IssueText(const std::string& masthead) {
    std::vector<std::string> lines = {masthead,     "",       kSectionRule, "Articles",
                                      kSectionRule, "FIRST",  "by Ann",     "short",
                                      kArticleRule, "SECOND", "by Bob"};
    for (int i = 1; i <= 60; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return CrLfLines(lines);
}

// Three issues, in a yearly folder, a ZIP and an LZH, and the user's own folders.
struct Collection {
    TempDir dir;
    fs::path root = fs::canonical(dir.path());
    PtyTerminal term;

    Collection() {
        fs::create_directories(root / "lib" / "1995");
        fs::create_directories(root / "lib" / "old");
        WriteFile(root / "lib" / "1995" / "FIDO1227.NWS",
                  IssueText("Volume 12, Number 27                  3 Jul 1995"));
        WriteFile(root / "lib" / "1998.zip",
                  WriteArchive(ArchiveFormat::kZipDeflate,
                               {{"FIDO1542.TXT", IssueText("Volume 15, Number 42   19 Oct 1998"),
                                 false, ""}}));
        LzhMember member;
        member.name = "FIDO0610.NWS";
        member.data = IssueText("Volume 6, Number 10    10 Mar 1989");
        WriteFile(root / "lib" / "old" / "fido610.lzh", LzhArchive({member}));
    }

    void Start() {
        PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
        env["HOME"] = (root / "home").string();
        env["XDG_STATE_HOME"] = (root / "state").string();
        env["XDG_CACHE_HOME"] = (root / "cache").string();
        env["XDG_CONFIG_HOME"] = (root / "config").string();
        ASSERT_TRUE(term.Start({"-l", "lib"}, root, kRows, 80, env));
        ASSERT_TRUE(term.WaitForText(0, " Library ")) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    void Expect(std::string_view keys, int row, const std::string& text) {
        term.SendKeys(keys);
        ASSERT_TRUE(term.WaitForText(row, text)) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    void Selected(int row) {
        ASSERT_TRUE(term.WaitUntil([&] { return HighlightedRows(term) == std::vector<int>{row}; }))
            << term.ScreenText();
    }
};

TEST(LibraryEndToEnd, ListGoToBracesAndBack) {
    Collection c;
    ASSERT_NO_FATAL_FAILURE(c.Start());
    PtyTerminal& t = c.term;
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)),
              "N  6-10  1989-03-10    2 articles  old/fido610.lzh:fido0610.nws");
    EXPECT_EQ(TrimRight(t.RowText(2, 2, 75)), "N 12-27  1995-07-03    2 articles  1995/FIDO1227.NWS");
    EXPECT_EQ(TrimRight(t.RowText(3, 2, 75)),
              "N 15-42  1998-10-19    2 articles  1998.zip:FIDO1542.TXT");
    EXPECT_NE(t.RowText(23).find("lib"), std::string::npos);
    EXPECT_EQ(StatusRow(t),
              " [Enter] = Open   [0-9] = Go to   [/] = Search   [F1] = Keys   [Esc] = Exit");

    ASSERT_NO_FATAL_FAILURE(c.Expect("1", 24, " Go to issue: 1"));
    ASSERT_NO_FATAL_FAILURE(c.Expect("542\r", 24, " [Enter] = Open"));
    ASSERT_NO_FATAL_FAILURE(c.Selected(3));
    ASSERT_NO_FATAL_FAILURE(c.Expect("\r", 23, "1998.zip:FIDO1542.TXT"));
    ASSERT_NO_FATAL_FAILURE(c.Expect("{", 23, "1995/FIDO1227.NWS"));
    ASSERT_NO_FATAL_FAILURE(c.Expect("{", 23, "old/fido610.lzh:fido0610.nws"));
    t.SendKeys("{");  // the first: a beep
    ASSERT_TRUE(t.WaitUntil([&] { return t.BellCount() == 1; })) << t.ScreenText();
    ASSERT_NO_FATAL_FAILURE(c.Expect("}", 23, "1995/FIDO1227.NWS"));
    // Esc: the library, with the issue read last selected and none of the three new.
    ASSERT_NO_FATAL_FAILURE(c.Expect(keys::kEsc, 0, " Library "));
    ASSERT_NO_FATAL_FAILURE(c.Selected(2));
    EXPECT_EQ(t.RowText(1, 2, 1), " ");
    EXPECT_EQ(t.RowText(3, 2, 1), " ");
    // A year without issues.
    ASSERT_NO_FATAL_FAILURE(c.Expect("1996\r", 24, " Not found"));
    EXPECT_EQ(t.BellCount(), 2);
    ASSERT_NO_FATAL_FAILURE(c.Selected(2));
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

// Search all issues, read the piece found at its match, and come back: Esc to the results with
// that piece selected, Esc to the library.
TEST(LibraryEndToEnd, SearchEnterEscEsc) {
    Collection c;
    ASSERT_NO_FATAL_FAILURE(c.Start());
    PtyTerminal& t = c.term;
    ASSERT_NO_FATAL_FAILURE(c.Expect("/", 24, " Search all issues:"));
    ASSERT_NO_FATAL_FAILURE(c.Expect("\"line 12\" OR nowhere\r", 0, " Found: "));
    EXPECT_NE(t.RowText(0).find(" Found: \"line 12\" OR nowhere "), std::string::npos);
    EXPECT_NE(t.RowText(23).find(" 3 pieces in 3 issues, in order "), std::string::npos);
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), " 6-10  1989-03-10  \"SECOND\" by Bob (62)");
    EXPECT_EQ(TrimRight(t.RowText(2, 2, 75)), "12-27  1995-07-03  \"SECOND\" by Bob (62)");
    EXPECT_EQ(TrimRight(t.RowText(3, 2, 75)), "15-42  1998-10-19  \"SECOND\" by Bob (62)");
    ASSERT_NO_FATAL_FAILURE(c.Expect(keys::kDown, 2, "12-27"));
    ASSERT_NO_FATAL_FAILURE(c.Selected(2));
    ASSERT_NO_FATAL_FAILURE(c.Expect("\r", 24, ViewerStatus(62, 14, 35)));
    EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "line 12");
    EXPECT_NE(t.RowText(23).find("1995/FIDO1227.NWS"), std::string::npos);
    EXPECT_EQ(t.CellColours(1, 2).bg, Palette(kDarkGrey)) << "the match is marked";
    EXPECT_NE(t.CellColours(1, 9).bg, Palette(kDarkGrey));
    ASSERT_NO_FATAL_FAILURE(c.Expect(keys::kEsc, 0, " Found: "));
    ASSERT_NO_FATAL_FAILURE(c.Selected(2));
    ASSERT_NO_FATAL_FAILURE(c.Expect(keys::kEsc, 0, " Library "));
    ASSERT_NO_FATAL_FAILURE(c.Selected(1));
    EXPECT_EQ(t.BellCount(), 0);
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

// The viewer's top line is kept a second after it stopped moving, so that a kill -9 after
// that loses nothing, and at once when a signal that the program catches ends it sooner; the
// next start opens the same list, piece and top line.
TEST(LibraryEndToEnd, ARestartResumesAtTheTopLine) {
    struct {
        const char* name;
        int signal;
        int wait_ms;  // after the top line stopped
    } cases[] = {
        {"killed_after_a_second", SIGKILL, 1600},
        {"terminated_at_once", SIGTERM, 0},
        {"hung_up_at_once", SIGHUP, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Collection c;
        ASSERT_NO_FATAL_FAILURE(c.Start());
        PtyTerminal& t = c.term;
        ASSERT_NO_FATAL_FAILURE(c.Expect(std::string(keys::kDown) + "\r", 23, "1995/FIDO1227.NWS"));
        ASSERT_NO_FATAL_FAILURE(c.Expect("a", 0, " Articles "));
        ASSERT_NO_FATAL_FAILURE(c.Expect(std::string(keys::kDown) + "\r", 24, " 62 total lines"));
        t.SendKeys(keys::kPgDn);
        ASSERT_TRUE(t.WaitForText(24, ViewerStatus(62, 22, 43))) << t.ScreenText();
        std::this_thread::sleep_for(std::chrono::milliseconds(k.wait_ms));
        const auto killed = std::chrono::steady_clock::now();
        t.Kill(k.signal);
        EXPECT_EQ(t.WaitExit(), PtyTerminal::kSignalled);
        // The end does not wait for the second to pass: the place is kept at once.
        EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(700));

        ASSERT_NO_FATAL_FAILURE(c.Start());
        EXPECT_EQ(TrimRight(t.RowText(2, 2, 75)),
                  "  12-27  1995-07-03    2 articles  1995/FIDO1227.NWS");
        ASSERT_NO_FATAL_FAILURE(c.Expect(std::string(keys::kDown) + "\r", 0, " Articles "));
        ASSERT_NO_FATAL_FAILURE(c.Selected(2));
        ASSERT_NO_FATAL_FAILURE(c.Expect("\r", 24, ViewerStatus(62, 22, 43)));
        t.SendKeys(keys::kF3);
        EXPECT_EQ(t.WaitExit(), 0);
    }
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

using namespace e2e;

// A library of 2,000 small issues, run on a machine slowed down so that its first indexing is
// under way for seconds whatever the build. Its box shows only after half a second, follows a
// new size of the terminal, and the keys are heard meanwhile: Esc stops the indexing, F3 and
// Alt+X end the program there and then (were they not heard, the library would show and the
// program would wait for a key).
class LongIndexing : public ::testing::TestWithParam<std::string_view> {};

TEST_P(LongIndexing, ShowsItsBoxAndHearsKeys) {
    const std::string_view key = GetParam();
    constexpr int kIssues = 2000;
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "lib");
    for (int i = 0; i < kIssues; ++i) {
        WriteFile(root / "lib" / ("ISSUE" + std::to_string(i) + ".NWS"),
                  IssueText("Volume 12, Number 27                  3 Jul 1995"));
    }
    PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_STATE_HOME"] = (root / "state").string();
    env["XDG_CACHE_HOME"] = (root / "cache").string();
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    PtyTerminal t;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.Start({"-l", "lib"}, root, kRows, 80, env));
    {
        SlowMachine slow(t.Pid());
        ASSERT_TRUE(t.WaitForText(10, " Indexing the library ", std::chrono::seconds(30)))
            << t.ScreenText();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
        ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(11).find(" of 2,000 issues") !=
                                             std::string::npos; }))
            << t.ScreenText();
        t.Resize(40, 100);
        ASSERT_TRUE(t.WaitForText(17, " Indexing the library ")) << t.ScreenText();
        EXPECT_EQ(t.RowText(10).find(" Indexing the library "), std::string::npos)
            << "the box at the old size is gone\n" << t.ScreenText();
        t.SendKeys(key);
        if (key == keys::kEsc) {
            ASSERT_TRUE(t.WaitUntil([&] {
                return StatusRow(t).starts_with(" Indexing stopped: ") &&
                       StatusRow(t).ends_with(" of 2,000 issues");
            }, std::chrono::seconds(30))) << t.ScreenText();
        }
    }
    if (key == keys::kEsc) {
        EXPECT_NE(StatusRow(t), " Indexing stopped: 2,000 of 2,000 issues");
        EXPECT_TRUE(t.WaitForText(0, " Library ")) << t.ScreenText();
        t.Esc();
    }
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    ExpectRestored(t);
}

INSTANTIATE_TEST_SUITE_P(Keys, LongIndexing,
                         ::testing::ValuesIn(keys::kStopKeys),
                         [](const ::testing::TestParamInfo<std::string_view>& param_info) {
                             return keys::StopKeyName(param_info.index);
                         });

}  // namespace
}  // namespace quire::testing
