// Print jobs end to end: what a job that did not get done says on the status line, and a job
// that never ends (a slow command) given up with Esc, or the program ended with Alt+X, at once.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "support/lines.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using Clock = std::chrono::steady_clock;

const std::string kHelp =
    " [S] = Sections   [A] = Articles   [C] = Config   [P] = Print   [Esc] = Exit";

// The program on a small newsletter in a directory of its own, with Printer= set.
struct PrintSession {
    TempDir dir;
    fs::path cwd = fs::canonical(dir.path());
    std::string newsletter =
        CrLfLines({"Masthead", kSectionRule, "Articles", kSectionRule, "Only", "By: Ann", "text"});
    PtyTerminal term;

    void Start(const std::string& printer) {
        WriteFile(cwd / "ISSUE.NWS", newsletter);
        WriteFile(cwd / "QUIRE.INI", CrLfLines({"[OS/2]", "Printer=" + printer}));
        ASSERT_TRUE(term.Start({"ISSUE.NWS"}, cwd));
        ASSERT_TRUE(term.WaitForText(0, " Sections ")) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }
};

struct MessageCase {
    const char* name;
    std::string printer;  // relative to the session's directory
    std::string said;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintMessage : public ::testing::TestWithParam<MessageCase> {};

// The words stay until the next key, which acts as usual (an unknown key beeps) and brings
// the key help back.
TEST_P(PrintMessage, StaysUntilTheNextKey) {
    const MessageCase& c = GetParam();
    PrintSession run;
    ASSERT_EQ(::mkfifo((run.cwd / "fifo").c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(run.Start(c.printer));
    PtyTerminal& t = run.term;
    t.SendKeys("p");
    ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == c.said; })) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    EXPECT_EQ(StatusRow(t), c.said);
    const int bells = t.BellCount();
    t.SendKeys("x");
    ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == kHelp; })) << t.ScreenText();
    EXPECT_TRUE(t.WaitUntil([&] { return t.BellCount() == bells + 1; }));
    EXPECT_EQ(ReadFile(run.cwd / "ISSUE.NWS"), run.newsletter);
    EXPECT_FALSE(fs::exists(run.cwd / "out")) << "no job went to a name cut short";
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PrintMessage,
    ::testing::Values(
        MessageCase{"full_disk", "/dev/full", " Print failed: No space left on device"},
        MessageCase{"command_fails", "|false", " Print failed: command exit status 1"},
        MessageCase{"fifo_without_reader", "fifo", " Print failed: No such device or address"},
        MessageCase{"unwritable_path", "no/such/dir/out",
                    " Print failed: No such file or directory"},
        MessageCase{"the_newsletter", "./ISSUE.NWS",
                    " Print refused: that is the newsletter itself"},
        MessageCase{"quire_ini", "QUIRE.INI", " Print refused: that is QUIRE.INI"},
        MessageCase{"nul_byte", std::string("out\0.txt", 8),
                    " Print failed: Printer= holds a NUL byte"},
        // A job that got done: the newsletter's 7 lines, to the target as QUIRE.INI says.
        MessageCase{"done_to_a_file", "printed.txt", " Printed 7 lines to printed.txt"},
        MessageCase{"done_to_a_command", "|cat > printed.txt",
                    " Printed 7 lines to |cat > printed.txt"}),
    [](const ::testing::TestParamInfo<MessageCase>& param_info) { return param_info.param.name; });

struct EndCase {
    const char* name;
    std::string keys;
    bool program_ends;
    // More than a pipe holds, so that the job waits for the command to read, not to end.
    bool large_job = false;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class SlowCommand : public ::testing::TestWithParam<EndCase> {};

// A command that would take 30 s: Esc gives the job up at once and the browser goes on; Alt+X
// and F3 end the program as at any other time.
TEST_P(SlowCommand, GivenUpAtOnce) {
    const EndCase& c = GetParam();
    PrintSession run;
    if (c.large_job) {
        for (int i = 0; i < 5000; ++i) {
            run.newsletter += "A line of the masthead, printed before the first section.\r\n";
        }
    }
    ASSERT_NO_FATAL_FAILURE(run.Start("|sleep 30"));
    PtyTerminal& t = run.term;
    t.SendKeys("p");
    ASSERT_TRUE(t.WaitForText(t.Rows() - 1, " Printing newsletter...")) << t.ScreenText();
    ASSERT_TRUE(t.WaitStable(kQuietMs));
    const Clock::time_point pressed = Clock::now();
    t.SendKeys(c.keys);
    if (c.program_ends) {
        EXPECT_EQ(t.WaitExit(std::chrono::seconds(5)), 0);
        ExpectRestored(t);
    } else {
        ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == " Print cancelled"; },
                                std::chrono::seconds(5)))
            << t.ScreenText();
        t.SendKeys("s");  // acts as usual: nothing in the section list, and the help is back
        ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == kHelp; })) << t.ScreenText();
        t.Esc();
        EXPECT_EQ(t.WaitExit(), 0);
    }
    EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(3));
}

INSTANTIATE_TEST_SUITE_P(Keys, SlowCommand,
                         ::testing::Values(EndCase{"esc", std::string(keys::kEsc), false},
                                           EndCase{"esc_while_the_command_does_not_read",
                                                   std::string(keys::kEsc), false, true},
                                           EndCase{"alt_x", std::string(keys::kAltXEscape), true},
                                           EndCase{"f3", std::string(keys::kF3), true}),
                         [](const ::testing::TestParamInfo<EndCase>& param_info) {
                             return param_info.param.name;
                         });

// A new size during a job lays the screen out at once, under the job's own status line, and
// the job goes on until it ends or Esc.
TEST(PrintJob, FollowsAResizeAtOnce) {
    PrintSession run;
    ASSERT_NO_FATAL_FAILURE(run.Start("|sleep 30"));
    PtyTerminal& t = run.term;
    t.SendKeys("p");
    ASSERT_TRUE(t.WaitForText(t.Rows() - 1, " Printing newsletter...")) << t.ScreenText();
    t.Resize(30, 90);
    const Clock::time_point resized = Clock::now();
    ASSERT_TRUE(t.WaitUntil([&] {
        return t.RowText(28).rfind("\u2558", 0) == 0 && t.RowText(0).find(" Sections ") != std::string::npos &&
               StatusRow(t).rfind(" Printing", 0) == 0;
    })) << t.ScreenText();
    EXPECT_LT(Clock::now() - resized, std::chrono::seconds(2)) << "laid out before the job ended";
    t.Esc();
    ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == " Print cancelled"; }))
        << t.ScreenText();
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

class EndSignal : public ::testing::TestWithParam<int> {};

// An end signal during a job (SIGHUP when the terminal is closed) ends the command too, so
// that it never goes on to print what it got of a job cut short.
TEST_P(EndSignal, EndsTheCommand) {
    PrintSession run;
    const fs::path pid_file = run.cwd / "command.pid";
    ASSERT_NO_FATAL_FAILURE(run.Start("|echo $$ > command.pid; exec sleep 30"));
    PtyTerminal& t = run.term;
    t.SendKeys("p");
    ASSERT_TRUE(t.WaitForText(t.Rows() - 1, " Printing newsletter...")) << t.ScreenText();
    ASSERT_TRUE(t.WaitUntil([&] { return ReadFile(pid_file).find('\n') != std::string::npos; }));
    const pid_t command = static_cast<pid_t>(std::stol(ReadFile(pid_file)));
    ASSERT_FALSE(ProcessEnded(command));
    t.Kill(GetParam());
    EXPECT_EQ(t.WaitExit(), PtyTerminal::kSignalled);
    bool ended = false;
    for (int tries = 0; tries < 300 && !(ended = ProcessEnded(command)); ++tries) {
        ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "the print command outlived the program";
    if (!ended) {
        ::kill(command, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGHUP ? "sighup" : "sigterm");
                         });

}  // namespace
}  // namespace quire::testing
