// The harness itself, driven by the shell, so that a failing end-to-end test points at the
// program and not at the terminal it runs in.

#include "e2e/pty_terminal.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quire::testing {
namespace {

// The tests run short sh scripts in the pseudo-terminal, mostly through StartShell, and compare
// what the emulator then holds: cells, rows, modes, exit status and transcript. Output is read
// only inside the waiting calls, so a test waits with WaitExit, WaitForText or WaitStable before
// it looks at the screen. Three parameterised suites take their cases from tables of structs, and
// each struct has a PrintTo that puts the case's name in failure messages.
const std::string kShell = "/bin/sh";

// Starts the shell with a script; "$1" in the script is extra.
bool StartShell(PtyTerminal& term, const std::string& script, const std::string& extra = "",
                int rows = 25, int cols = 80) {
    // With -c, sh takes the word after the script as $0, so "sh" fills that place and extra
    // becomes $1. Escape sequences passed this way need no quoting inside the script.
    return term.Start({"-c", script, "sh", extra}, std::filesystem::temp_directory_path(), rows,
                      cols, PtyTerminal::DefaultEnvironment(), kShell);
}

struct ColourCase {
    const char* name;
    std::string sgr;  // parameters of the colour change before the text
    TermColour fg;
    TermColour bg;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ColourCase; without it a failing case is printed as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class PtyTerminalColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PtyTerminalColours, CellShowsTheColoursAsked) {
    const ColourCase& c = GetParam();
    PtyTerminal term;
    // The %s format writes $1 unchanged, so backslashes and percent signs in it are not
    // interpreted. X is drawn in the colours asked for and Y after the reset.
    ASSERT_TRUE(StartShell(term, "printf '%s' \"$1\"", "\x1b[" + c.sgr + "mX\x1b[0mY"));
    // WaitExit reads everything up to the program's end, so the cells can be checked without a
    // further wait.
    ASSERT_EQ(term.WaitExit(), 0);
    ASSERT_EQ(term.CellText(0, 0), "X") << term.ScreenText();
    const ColourPair got = term.CellColours(0, 0);
    EXPECT_EQ(got.fg, c.fg) << Describe(got.fg);
    EXPECT_EQ(got.bg, c.bg) << Describe(got.bg);
    // After a reset the next cell is back in the terminal's defaults.
    EXPECT_TRUE(term.CellColours(0, 1).fg.is_default);
    EXPECT_TRUE(term.CellColours(0, 1).bg.is_default);
}

// SGR 30 and 47 select palette entries 0 and 7, and the bright forms 97 and 100 select 15 and 8.
// In "reverse", foreground 3 and background 4 are swapped by the final 7, so the cell must show 4
// on 3.
INSTANTIATE_TEST_SUITE_P(
    Sgr, PtyTerminalColours,
    ::testing::Values(ColourCase{"palette_256", "38;5;15;48;5;8", Palette(15), Palette(8)},
                      ColourCase{"palette_low", "38;5;0;48;5;7", Palette(0), Palette(7)},
                      ColourCase{"ansi", "30;47", Palette(0), Palette(7)},
                      ColourCase{"ansi_bright", "97;100", Palette(15), Palette(8)},
                      ColourCase{"reverse", "38;5;3;48;5;4;7", Palette(4), Palette(3)}),
    [](const ::testing::TestParamInfo<ColourCase>& param_info) { return param_info.param.name; });

struct StateCase {
    const char* name;
    std::string output;
    bool cursor_visible;
    bool alt_screen;
    int bells;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class PtyTerminalState : public ::testing::TestWithParam<StateCase> {};

TEST_P(PtyTerminalState, FollowsTheProgramsModes) {
    const StateCase& c = GetParam();
    PtyTerminal term;
    ASSERT_TRUE(StartShell(term, "printf '%s' \"$1\"", c.output));
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.CursorVisible(), c.cursor_visible);
    EXPECT_EQ(term.AltScreen(), c.alt_screen);
    EXPECT_EQ(term.BellCount(), c.bells);
}

// The modes are looked at after the program has ended, so a mode it left switched on, as in
// "cursor_hidden" and "alt_screen", must still be reported.
INSTANTIATE_TEST_SUITE_P(
    Modes, PtyTerminalState,
    ::testing::Values(StateCase{"nothing", "", true, false, 0},
                      StateCase{"cursor_hidden", "\x1b[?25l", false, false, 0},
                      StateCase{"cursor_hidden_and_shown", "\x1b[?25l\x1b[?25h", true, false, 0},
                      StateCase{"alt_screen", "\x1b[?1049h", true, true, 0},
                      StateCase{"alt_screen_left", "\x1b[?1049hA\x1b[?1049l", true, false, 0},
                      StateCase{"two_bells", "\a.\a", true, false, 2}),
    [](const ::testing::TestParamInfo<StateCase>& param_info) { return param_info.param.name; });

TEST(PtyTerminal, TextOnTheAlternateScreenIsGoneAfterLeavingIt) {
    PtyTerminal term;
    ASSERT_TRUE(StartShell(term, "printf '%s' \"$1\"", "main\x1b[?1049h\x1b[2;1Halternate"));
    // Cursor addresses in escape sequences count from 1 and rows here from 0, so ESC [ 2 ; 1 H
    // puts the word on row 1. This first run shows that the text does reach the alternate screen,
    // which gives the later check for its absence a meaning.
    ASSERT_TRUE(term.WaitForText(1, "alternate"));
    term.WaitExit();
    ASSERT_TRUE(
        StartShell(term, "printf '%s' \"$1\"", "main\x1b[?1049h\x1b[2;1Halternate\x1b[?1049l"));
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.RowText(0, 0, 4), "main");
    EXPECT_EQ(term.ScreenText().find("alternate"), std::string::npos) << term.ScreenText();
}

TEST(PtyTerminal, CellsRowsAndUtf8) {
    PtyTerminal term;
    // ESC [ 3 ; 5 H is row 2, column 4 counted from 0.
    ASSERT_TRUE(StartShell(term, "printf '%s' \"$1\"", "\x1b[3;5H┌─╖ é", 10, 40));
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.Rows(), 10);
    EXPECT_EQ(term.Cols(), 40);
    EXPECT_EQ(term.CellText(2, 4), "┌");
    EXPECT_EQ(term.CellText(2, 5), "─");
    EXPECT_EQ(term.CellText(2, 6), "╖");
    EXPECT_EQ(term.CellText(2, 7), " ");
    EXPECT_EQ(term.CellText(2, 8), "é");
    // Four blanks and five glyphs take 9 of the 40 columns, which leaves 31 trailing blanks.
    EXPECT_EQ(term.RowText(2), "    ┌─╖ é" + std::string(31, ' '));
    EXPECT_EQ(term.RowText(0), std::string(40, ' '));
    // Cell ranges count glyphs, not bytes, and stop at the right edge.
    EXPECT_EQ(term.RowText(2, 5, 4), "─╖ é");
    // Only columns 38 and 39 are left of the five asked for.
    EXPECT_EQ(term.RowText(2, 38, 5), "  ");
}

TEST(PtyTerminal, SizeWorkingDirectoryArgumentsAndEnvironment) {
    PtyTerminal term;
    PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
    env["QUIRE_PROBE"] = "probe-value";
    // The shell's pwd prints the resolved path, so a temporary directory reached through a
    // symbolic link would not match otherwise.
    const std::filesystem::path dir =
        std::filesystem::canonical(std::filesystem::temp_directory_path());
    ASSERT_TRUE(term.Start(
        {"-c", "echo \"$(stty size) $(pwd) $TERM $LANG $QUIRE_PROBE $1\"", "sh", "arg one"}, dir,
        20, 60, env, kShell));
    ASSERT_EQ(term.WaitExit(), 0);
    const std::string want =
        "20 60 " + dir.string() + " xterm-256color C.UTF-8 probe-value arg one";
    // ScreenText breaks at each row, so the expected text must fit in the 60 columns; with /tmp as
    // the directory it takes 53.
    EXPECT_NE(term.ScreenText().find(want), std::string::npos) << term.ScreenText();
}

TEST(PtyTerminal, KeysReachTheProgramAndQueriesAreAnswered) {
    PtyTerminal term;
    // Raw mode, so that the bytes arrive as sent; the reply to the cursor position query
    // (ESC [ 1 ; 1 R) is read first, then the three key bytes.
    const std::string script =
        "stty raw -echo; printf '\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | od -An -tx1);"
        " k=$(dd bs=1 count=3 2>/dev/null | od -An -tx1); stty sane;"
        " echo \"reply$r keys$k\"";
    ASSERT_TRUE(StartShell(term, script));
    // The reply to the query is sent while output is being read, so this wait must come before the
    // key. Otherwise the first dd, which takes exactly six bytes, could swallow bytes of the key.
    ASSERT_TRUE(term.WaitStable(200));
    term.Down();
    EXPECT_EQ(term.WaitExit(), 0);
    EXPECT_NE(term.ScreenText().find("reply 1b 5b 31 3b 31 52 keys 1b 5b 42"), std::string::npos)
        << term.ScreenText();
}

struct ExitStatusCase {
    const char* name;
    std::string script;
    int status;
};

void PrintTo(const ExitStatusCase& c, std::ostream* os) {
    *os << c.name;
}

class PtyTerminalExit : public ::testing::TestWithParam<ExitStatusCase> {};

TEST_P(PtyTerminalExit, ReportsHowTheProgramEnded) {
    PtyTerminal term;
    ASSERT_TRUE(StartShell(term, GetParam().script));
    EXPECT_EQ(term.WaitExit(), GetParam().status);
    EXPECT_FALSE(term.Running());
}

// In "signal" the shell sends SIGTERM to itself, so the result is kSignalled and not an exit
// status.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PtyTerminalExit,
    ::testing::Values(ExitStatusCase{"zero", "exit 0", 0}, ExitStatusCase{"three", "exit 3", 3},
                      ExitStatusCase{"signal", "kill -TERM $$", PtyTerminal::kSignalled}),
    [](const ::testing::TestParamInfo<ExitStatusCase>& param_info) {
        // The name becomes part of the test's name, so it must be unique in the suite and hold
        // only letters, digits and underscores.
        return param_info.param.name;
    });

TEST(PtyTerminal, KillEndsAWaitingProgramAndATimeoutIsReported) {
    PtyTerminal term;
    ASSERT_TRUE(StartShell(term, "echo ready; read line"));
    ASSERT_TRUE(term.WaitForText(0, "ready"));
    // The shell is blocked in read with no input, so the wait must run out; the program stays
    // alive and can be waited for again.
    EXPECT_EQ(term.WaitExit(std::chrono::milliseconds(200)), PtyTerminal::kTimedOut);
    EXPECT_TRUE(term.Running());
    // SIGKILL cannot be caught or ignored, so the outcome does not depend on signal actions
    // inherited from the test runner.
    term.Kill(SIGKILL);
    EXPECT_EQ(term.WaitExit(), PtyTerminal::kSignalled);
}

TEST(PtyTerminal, BytesWrittenCountsEverythingTheProgramWrote) {
    PtyTerminal term;
    // Output after the key shows the count grows by what that key caused.
    ASSERT_TRUE(StartShell(term, "printf 12345; read line; printf abc", ""));
    ASSERT_TRUE(term.WaitForText(0, "12345"));
    ASSERT_TRUE(term.WaitStable(100));
    const std::size_t before = term.BytesWritten();
    EXPECT_EQ(before, 5u);
    // The terminal turns the carriage return into a newline on input, which completes the shell's
    // read.
    term.SendKeys("\r");
    EXPECT_EQ(term.WaitExit(), 0);
    // The echoed Enter comes back as CR LF from the terminal, then the three letters.
    EXPECT_EQ(term.BytesWritten() - before, 5u) << term.Transcript();
    // BytesWritten is the transcript's length, so the earlier count is also the offset where the
    // new output begins.
    EXPECT_EQ(term.Transcript().substr(before), "\r\nabc");
}

}  // namespace
}  // namespace quire::testing
