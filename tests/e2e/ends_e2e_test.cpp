// How the program ends, end to end: the exit status of every way out, the terminals it
// refuses before touching the screen, names in its messages written safely, and an issue it
// extracted never outliving it, however and whenever it is ended.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "support/archive_writer.h"
#include "support/lines.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using std::chrono::milliseconds;

std::string SmallNewsletter() {
    return CrLfLines({"  Masthead", kSectionRule, "Notes", kSectionRule, "Some text."});
}

// The terminal's output as the user sees it on the normal screen: CR LF as LF.
std::string Printed(const std::string& transcript) {
    std::string text;
    for (char c : transcript) {
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

struct Dir {
    TempDir dir;
    fs::path cwd = fs::canonical(dir.path());
};

// Terminal descriptions compiled for the test: one that cannot move the cursor to a place,
// one that cannot clear the screen.
fs::path CompileTerminfo(const fs::path& where) {
    const fs::path source = where / "types.src";
    WriteFile(source,
              "quire-nocup|cannot address the cursor,\n"
              "\tcols#80, lines#24, clear=\\E[H\\E[2J, cnorm=\\E[?25h,\n"
              "quire-noclear|cannot clear the screen,\n"
              "\tcols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH, cnorm=\\E[?25h,\n");
    const fs::path out = where / "terminfo";
    fs::create_directory(out);
    const std::string command =
        "tic -x -o '" + out.string() + "' '" + source.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "tic compiles the test's terminal types";
    return out;
}

TEST(ExitStatus, EveryWayOutThatPrintsAMessage) {
    Dir setup;
    WriteFile(setup.cwd / "ISSUE.NWS", SmallNewsletter());
    const fs::path empty = setup.cwd / "empty";
    fs::create_directory(empty);
    // Files that only look like issues, below a folder and in an archive.
    fs::create_directories(setup.cwd / "notes" / "sub");
    WriteFile(setup.cwd / "notes" / "sub" / "NOTES.TXT", "no masthead here\r\n");
    WriteFile(setup.cwd / "NONE.ZIP",
              WriteArchive(ArchiveFormat::kZipDeflate, {{"README.TXT", "no masthead\r\n"}}));
    const fs::path terminfo = CompileTerminfo(setup.cwd);
    struct {
        const char* name;
        std::vector<std::string> args;
        fs::path cwd;
        std::string term;  // TERM, or empty for the harness's own
        int cols;
        int status;
        std::string printed;  // exactly the text the program wrote, or empty for any
        bool screen_untouched;
    } cases[] = {
        {"usage", {}, setup.cwd, "", 80, 0, "", true},
        {"help", {"--help"}, setup.cwd, "", 80, 0, "", true},
        {"version", {"--version"}, setup.cwd, "", 80, 0, "quire " QUIRE_VERSION "\n", true},
        {"unknown_option", {"-x"}, setup.cwd, "", 80, 2,
         "quire: unknown option -x (try quire --help)\n", true},
        {"nothing_to_offer", {"*"}, empty, "", 80, 0, "quire: no newsletters here\n", true},
        {"only_notes_below", {"notes"}, setup.cwd, "", 80, 0, "quire: no newsletters here\n",
         true},
        {"library_of_notes", {"-l", "notes"}, setup.cwd, "", 80, 0,
         "quire: no newsletters in notes\n", true},
        {"archive_without_issue", {"NONE.ZIP"}, setup.cwd, "", 80, 1,
         "quire: no newsletters in NONE.ZIP\n", true},
        {"cant_open", {"NOPE"}, setup.cwd, "", 80, 1,
         "\nCan't open \"" + (setup.cwd / "NOPE.NWS").string() + "\"\n", true},
        {"terminal_too_narrow", {"ISSUE.NWS"}, setup.cwd, "", 60, 1, "", true},
        {"dumb_terminal", {"ISSUE.NWS"}, setup.cwd, "dumb", 80, 1,
         "quire: cannot use the terminal type \"dumb\"\n", true},
        {"dumb_terminal_in_the_chooser", {"*"}, setup.cwd, "dumb", 80, 1,
         "quire: cannot use the terminal type \"dumb\"\n", true},
        {"unknown_terminal", {"ISSUE.NWS"}, setup.cwd, "no-such-terminal", 80, 1,
         "quire: cannot use the terminal type \"no-such-terminal\"\n", true},
        {"no_cursor_addressing", {"ISSUE.NWS"}, setup.cwd, "quire-nocup", 80, 1,
         "quire: cannot use the terminal type \"quire-nocup\"\n", true},
        {"no_clear", {"ISSUE.NWS"}, setup.cwd, "quire-noclear", 80, 1,
         "quire: cannot use the terminal type \"quire-noclear\"\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
        if (!c.term.empty()) {
            env["TERM"] = c.term;
            env["TERMINFO"] = terminfo.string();
        }
        PtyTerminal term;
        ASSERT_TRUE(term.Start(c.args, c.cwd, kRows, c.cols, env));
        EXPECT_EQ(term.WaitExit(), c.status) << term.ScreenText();
        if (!c.printed.empty()) {
            EXPECT_EQ(Printed(term.Transcript()), c.printed);
        }
        if (c.screen_untouched) {
            EXPECT_EQ(term.Transcript().find('\x1b'), std::string::npos)
                << "no control sequence was sent";
        }
    }
}

// Names reach the terminal only with their control bytes written out: the raw bytes the
// program wrote hold none of them.
TEST(Messages, ControlCharactersInANameAreWrittenOut) {
    Dir setup;
    struct {
        const char* name;
        std::string arg;
        std::string shown;
    } cases[] = {
        {"title_and_clear", "\x1b]2;pwned\a\x1b[2J.NWS", "\\x1b]2;pwned\\x07\\x1b[2J.NWS"},
        {"c1_control_sequence", "a\xc2\x9b" "2J.NWS", "a\\xc2\\x9b2J.NWS"},
        {"not_utf8", "caf\xe9\x1b.NWS", "caf\\xe9\\x1b.NWS"},
        {"utf8_letters_as_they_are", "caf\xc3\xa9.NWS", "caf\xc3\xa9.NWS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal term;
        ASSERT_TRUE(term.Start({c.arg}, setup.cwd, kRows, 80));
        EXPECT_EQ(term.WaitExit(), 1);
        EXPECT_EQ(Printed(term.Transcript()),
                  "\nCan't open \"" + (setup.cwd / c.shown).string() + "\"\n");
        for (char control : {'\x1b', '\a', '\x9b'}) {
            EXPECT_EQ(term.Transcript().find(control), std::string::npos);
        }
    }
}

// ---- Extracted issues ------------------------------------------------------------------

// A chooser on an archive of the current directory.
struct ChooserSession {
    TempDir dir;
    fs::path cwd;
    PtyTerminal term;
    std::set<std::string> before;

    explicit ChooserSession(const std::string& archive_bytes, const std::string& subdir = "") {
        cwd = fs::canonical(dir.path());
        if (!subdir.empty()) {
            cwd /= subdir;
            fs::create_directory(cwd);
        }
        WriteFile(cwd / "QUIREC27.LZH", archive_bytes);
        before = Listing(cwd);
    }

    void Start(int hangup_action) {
        const ScopedSignalAction action(SIGHUP, hangup_action == 0 ? SIG_DFL : SIG_IGN);
        ASSERT_TRUE(term.Start({"*"}, cwd, kRows, 80));
        ASSERT_TRUE(term.WaitUntil([&] {
            return term.RowText(0).find(kChooserTitle) != std::string::npos &&
                   TrimRight(term.RowText(1, 2, 75)) == "QUIREC27.LZH";
        })) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(300));
    }

    void WaitForBrowser(milliseconds timeout) {
        ASSERT_TRUE(term.WaitUntil(
            [&] { return term.RowText(0).find(" Sections ") != std::string::npos; }, timeout))
            << term.ScreenText();
    }
};

std::string ArchiveOf(const std::string& issue) {
    return LzhArchive({{.name = "FIDO1227.NWS", .data = issue}});
}

// Closing the terminal, while the issue is read: the issue goes whether the hangup signal
// ends the program (as it does by default) or, ignored, the lost terminal does.
TEST(ExtractedIssue, GoesWhenTheTerminalIsClosed) {
    for (const int hangup_ignored : {0, 1}) {
        SCOPED_TRACE(hangup_ignored ? "SIGHUP ignored" : "SIGHUP by default");
        ChooserSession run(ArchiveOf(SmallNewsletter()));
        ASSERT_NO_FATAL_FAILURE(run.Start(hangup_ignored));
        run.term.Enter();
        ASSERT_NO_FATAL_FAILURE(run.WaitForBrowser(milliseconds(10000)));
        ASSERT_TRUE(fs::exists(run.cwd / "FIDO1227.NWS"));
        run.term.Hangup();
        const int status = run.term.WaitExit();
        if (hangup_ignored) {
            EXPECT_EQ(status, 1) << "a lost terminal";
        } else {
            EXPECT_EQ(status, PtyTerminal::kSignalled);
            EXPECT_EQ(run.term.TermSignal(), SIGHUP);
        }
        EXPECT_EQ(Listing(run.cwd), run.before);
    }
}

// The directory the issue was extracted into is moved away and another put in its place, with
// a file of the issue's name that the program never made: that file stays, and the extracted
// one goes from where it went.
TEST(ExtractedIssue, OnlyTheFileTheProgramMadeIsDeleted) {
    ChooserSession run(ArchiveOf(SmallNewsletter()), "rA");
    ASSERT_NO_FATAL_FAILURE(run.Start(0));
    run.term.Enter();
    ASSERT_NO_FATAL_FAILURE(run.WaitForBrowser(milliseconds(10000)));
    const fs::path root = run.cwd.parent_path();
    fs::rename(root / "rA", root / "rB");
    fs::create_directory(root / "rA");
    WriteFile(root / "rA" / "FIDO1227.NWS", "precious\n");
    run.term.Esc();
    ASSERT_TRUE(run.term.WaitUntil(
        [&] { return run.term.RowText(0).find(kChooserTitle) != std::string::npos; }))
        << run.term.ScreenText();
    EXPECT_EQ(ReadFile(root / "rA" / "FIDO1227.NWS"), "precious\n");
    EXPECT_EQ(Listing(root / "rB"), run.before) << "the extracted issue is gone from rB";
    run.term.Esc();
    EXPECT_EQ(run.term.WaitExit(), 0);
    EXPECT_EQ(ReadFile(root / "rA" / "FIDO1227.NWS"), "precious\n");
}

// ---- A large archive, ended at moments during and after its extraction --------------------

// An issue large enough that its extraction takes a good while, so that a signal can be sent
// while the file is being written.
std::string LargeIssue() {
    const std::string line = "A line of the large issue, as long as the lines of a newsletter.\r\n";
    std::string text = SmallNewsletter();
    constexpr std::size_t kSize = std::size_t{64} << 20;
    text.reserve(kSize + line.size());
    while (text.size() < kSize) {
        text += line;
    }
    return text;
}

enum class Moment { kOnEnter, kFileAppears, kHalfWritten, kFileWhole, kBrowsing };

struct MomentCase {
    const char* name;
    Moment moment;
    bool close_terminal;  // instead of sending SIGHUP
    bool inside_extraction;
};

void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.name;
}

long FileSize(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Waits, looking every fraction of a millisecond, until the file's size satisfies done; gives
// the size then, or -2 on timeout.
template <typename Done>
long WaitForSize(const fs::path& path, Done done, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const long size = FileSize(path);
        if (done(size)) {
            return size;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -2;
}

class LargeArchiveEnd : public ::testing::TestWithParam<MomentCase> {
  protected:
    static void SetUpTestSuite() {
        const std::string issue = LargeIssue();
        issue_size_ = static_cast<long>(issue.size());
        archive_ = new std::string(ArchiveOf(issue));
    }
    static void TearDownTestSuite() {
        delete archive_;
        archive_ = nullptr;
    }
    static std::string* archive_;
    static long issue_size_;
};
std::string* LargeArchiveEnd::archive_ = nullptr;
long LargeArchiveEnd::issue_size_ = 0;

TEST_P(LargeArchiveEnd, NoIssueFileIsLeft) {
    const MomentCase& c = GetParam();
    ChooserSession run(*archive_);
    const fs::path issue = run.cwd / "FIDO1227.NWS";
    const long whole = issue_size_;
    ASSERT_NO_FATAL_FAILURE(run.Start(0));
    run.term.Enter();
    long size_at_signal = -1;
    switch (c.moment) {
        case Moment::kOnEnter:
            break;
        case Moment::kFileAppears:
            size_at_signal = WaitForSize(issue, [](long s) { return s >= 0; }, milliseconds(20000));
            break;
        case Moment::kHalfWritten:
            size_at_signal =
                WaitForSize(issue, [&](long s) { return s >= whole / 2; }, milliseconds(20000));
            break;
        case Moment::kFileWhole:
            size_at_signal =
                WaitForSize(issue, [&](long s) { return s == whole; }, milliseconds(20000));
            break;
        case Moment::kBrowsing:
            ASSERT_NO_FATAL_FAILURE(run.WaitForBrowser(milliseconds(60000)));
            size_at_signal = FileSize(issue);
            break;
    }
    if (c.close_terminal) {
        run.term.Hangup();
    } else {
        run.term.Kill(SIGHUP);
    }
    EXPECT_EQ(run.term.WaitExit(milliseconds(20000)), PtyTerminal::kSignalled);
    EXPECT_EQ(run.term.TermSignal(), SIGHUP);
    if (c.moment != Moment::kOnEnter) {
        ASSERT_GE(size_at_signal, 0) << "the moment came";
    }
    if (c.inside_extraction) {
        EXPECT_LT(size_at_signal, whole) << "the signal came while the file was written";
    }
    EXPECT_EQ(Listing(run.cwd), run.before) << "no issue file is left";
    if (!c.close_terminal) {
        ExpectRestored(run.term);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LargeArchiveEnd,
    ::testing::Values(MomentCase{"on_enter", Moment::kOnEnter, false, false},
                      MomentCase{"file_appears", Moment::kFileAppears, false, true},
                      MomentCase{"half_written", Moment::kHalfWritten, false, true},
                      MomentCase{"terminal_closed_half_written", Moment::kHalfWritten, true, true},
                      MomentCase{"file_whole", Moment::kFileWhole, false, false},
                      MomentCase{"browsing", Moment::kBrowsing, false, false}),
    [](const ::testing::TestParamInfo<MomentCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quire::testing
