#include "control/program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/in_directory.h"
#include "support/recording_screen.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the process did not exit normally
};

// Reads until end of file or an error. A pipe reports its end once no process holds its write end,
// so the caller has to close its own copies of the write ends first or this would wait for good.
std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs the real program in dir with the given arguments and collects its standard output and
// standard error. The user it runs for has no home and no editor of their own.
RunResult RunQuire(const fs::path& dir, const std::vector<std::string>& args) {
    // Both pipes are made before the fork so that parent and child share them; index 0 is the end
    // to read, index 1 the end to write.
    int out_pipe[2];
    int err_pipe[2];
    EXPECT_EQ(::pipe(out_pipe), 0);
    EXPECT_EQ(::pipe(err_pipe), 0);
    pid_t pid = ::fork();
    // The child leaves this branch through execv or _exit and so can't go on to run the rest of
    // the tests a second time.
    if (pid == 0) {
        // No terminal: a newsletter that opens and indexes ends with the line that says one
        // is needed to show it.
        int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        // The copies made by dup2 stay open as descriptors 0 to 2; the originals would otherwise
        // be passed on through execv.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            ::close(fd);
        }
        ::setenv("HOME", "/nonexistent", 1);
        // Whoever runs the tests may have these set, which would make the result depend on their
        // machine.
        for (const char* name : {"XDG_CONFIG_HOME", "VISUAL", "EDITOR"}) {
            ::unsetenv(name);
        }
        // 127 is the status shells give for a command that can't be run; no case here expects it,
        // so a failed set-up shows as a wrong status.
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        // execv takes pointers to writable characters, so the arguments are copied. Both program
        // and copies must stay unchanged once their pointers are in argv, since a string that
        // moved would leave one dangling.
        std::vector<char*> argv;
        std::string program = QUIRE_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) {
            argv.push_back(a.data());
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // With the parent's write ends closed, the child holds the last ones, and the reads below end
    // when it exits.
    RunResult result;
    // The program writes little, so one pipe read to its end never holds up the other.
    result.out = ReadAll(out_pipe[0]);
    result.err = ReadAll(err_pipe[0]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // The wait comes after the reads: a child blocked on a full pipe would never exit if the
    // parent waited for it first.
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // WEXITSTATUS means something only after a normal exit; a child killed by a signal gives -1,
    // which no case accepts.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

// The message starts with an empty line and quotes the path that was tried last, extension
// included.
std::string CantOpen(const fs::path& path) {
    return "\nCan't open \"" + path.string() + "\"\n";
}

// With no terminal on standard input this line is the sign of success: the name was found and the
// newsletter read. It goes to standard output, and the exit status is still 1.
const std::string kOpened = "quire: showing a newsletter needs a terminal\n";

// The smallest newsletter the cases need: one line of text, then a rule, both ended by CR LF.
const char kNewsletter[] =
    "Masthead\r\n========================================================================\r\n";

// Running without a name is a request for help and not an error, hence status 0.
TEST(Program, UsageTextWithoutArgument) {
    TempDir dir;
    RunResult run = RunQuire(dir.path(), {});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The third entry is a placeholder, as that line holds the time of the build and is matched by
    // pattern below.
    const std::vector<std::string> expected = {
        "",
        "QUIRE, a free Fidonews reader for OS/2 and DOS, with source.",
        "(compiled)",
        "",
        " Usage:     QUIRE <filename> or <*>",
        "",
        " Examples:  QUIRE FIDO1227.NWS",
        "            QUIRE *",
        "",
        "Tired of articles by particular people?  Place their names, one",
        "per line, in QUIRE.INI in the current directory under the header",
        "[Assholes].  Tired of certain words or phrases?  Place them in",
        "QUIRE.INI in the current directory under the header [Exclude],",
        "one per line.  See the example that came with this program.",
        "",
        "Need more help?  Use The Source, Luke.",
        "",
        " Ostrel wuz here.",
    };
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The day may be padded with a blank, as in "Jan  5 1999", so the first place of the day
        // allows a space besides 1, 2 and 3.
        if (i == 2) {
            EXPECT_TRUE(std::regex_match(
                lines[i], std::regex("Compiled (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                     "[ 123][0-9] [0-9]{4} @ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
                << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
    // getline gives the same last line with or without a final newline, so the newline is checked
    // on the raw text.
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

TEST(Program, OpeningByName) {
    TempDir dir;
    const fs::path root = dir.path();
    dir.Write("FIDO1227.NWS", kNewsletter);
    dir.Write("plain", kNewsletter);
    fs::create_directories(root / "fido.d");
    testing::WriteFile(root / "fido.d" / "FIDO1230.NWS", kNewsletter);
    fs::create_directories(root / "sub.dir" / "FIDO1301.NWS");
    fs::create_directories(root / "work");

    struct {
        const char* name;
        fs::path cwd;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"exact_name", root, {"FIDO1227.NWS"}, kOpened},
        {"nws_added", root, {"FIDO1227"}, kOpened},
        {"bare_dot_becomes_nws", root, {"FIDO1227."}, kOpened},
        {"other_extension_not_retried", root, {"FIDO1227.TXT"}, CantOpen(root / "FIDO1227.TXT")},
        {"missing_names_the_nws_path", root, {"FIDO9999"}, CantOpen(root / "FIDO9999.NWS")},
        {"file_without_extension_opens_as_is", root, {"plain"}, kOpened},
        {"dotted_directory_still_gets_nws", root, {"fido.d/FIDO1230"}, kOpened},
        {"parent_directory", root / "work", {"../FIDO1227"}, kOpened},
        {"dotted_directory_missing_file",
         root,
         {"fido.d/FIDO0000"},
         CantOpen(root / "fido.d" / "FIDO0000.NWS")},
        {"directory_named_like_an_issue",
         root,
         {"sub.dir/FIDO1301"},
         CantOpen(root / "sub.dir" / "FIDO1301.NWS")},
        // Two names or more make a library; of one issue, it opens as if named alone.
        {"one_issue_among_the_names", root, {"FIDO1227.NWS", "nonexistent.txt"}, kOpened},
        {"absolute_path", root / "work", {(root / "FIDO1227").string()}, kOpened},
        {"name_longer_than_the_system_accepts",
         root,
         {std::string(5000, 'n') + ".NWS"},
         CantOpen(root / (std::string(5000, 'n') + ".NWS"))},
        // Names in any letter case, as DOS took them.
        {"lower_case_name", root, {"fido1227"}, kOpened},
        {"lower_case_name_and_extension", root, {"fido1227.nws"}, kOpened},
        {"lower_case_in_a_directory", root / "work", {"../fido.d/fido1230"}, kOpened},
        {"only_the_last_component_in_any_case",
         root,
         {"FIDO.D/FIDO1230"},
         CantOpen(root / "FIDO.D" / "FIDO1230.NWS")},
        {"lower_case_missing_names_the_nws_path",
         root,
         {"fido9999"},
         CantOpen(root / "fido9999.NWS")},
        {"lower_case_other_extension", root, {"fido1227.txt"}, CantOpen(root / "fido1227.txt")},
        // An empty name is a name in the current directory like any other.
        {"empty_name", root, {""}, CantOpen(root / ".NWS")},
        {"empty_name_in_a_subdirectory", root / "work", {""}, CantOpen(root / "work" / ".NWS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = RunQuire(c.cwd, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 1) << "can't open, or no terminal to show it on";
    }
}

TEST(OpenNewsletter, PathHoldsWhatWasTriedLast) {
    TempDir dir;
    const fs::path root = dir.path();
    dir.Write("FIDO1227.NWS", kNewsletter);
    fs::create_directory(root / "sub");
    for (const char* name : {"ISSUE", "issue.nws", "fido1230.Nws", "Fido1230.nws", "FIDO1230.NWS"}) {
        testing::WriteFile(root / "sub" / name, kNewsletter);
    }
    // Only plain files count.
    fs::create_directory(root / "sub" / "FIDO1227.TXT");
    const std::string old_cwd = fs::current_path().string();
    fs::current_path(root);
    struct {
        std::string name;
        PlatformMode mode;
        bool opens;
        std::string path;
    } cases[] = {
        {"FIDO1227", PlatformMode::kProtectedMode, true, (root / "FIDO1227.NWS").string()},
        {"./x/../FIDO1227.", PlatformMode::kProtectedMode, true, (root / "FIDO1227.NWS").string()},
        {"FIDO1227", PlatformMode::kRealMode, true, "FIDO1227.NWS"},
        {"./FIDO1227.NWS", PlatformMode::kRealMode, true, "./FIDO1227.NWS"},
        {"FIDO1227.TXT", PlatformMode::kRealMode, false, "FIDO1227.TXT"},
        {"a.b/FIDO1227", PlatformMode::kRealMode, false, "a.b/FIDO1227.NWS"},
        // Failing both, the same names in any case: as typed first, then with ".NWS"; of
        // several, the first in byte order.
        {"fido1227", PlatformMode::kProtectedMode, true, (root / "FIDO1227.NWS").string()},
        {"fido1227.", PlatformMode::kRealMode, true, "FIDO1227.NWS"},
        {"sub/issue", PlatformMode::kRealMode, true, "sub/ISSUE"},
        {"sub/fido1230", PlatformMode::kRealMode, true, "sub/FIDO1230.NWS"},
        {"Sub/fido1230", PlatformMode::kRealMode, false, "Sub/fido1230.NWS"},
        {"sub/fido1227.txt", PlatformMode::kRealMode, false, "sub/fido1227.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Newsletter newsletter;
        EXPECT_EQ(OpenNewsletter(c.name, c.mode, newsletter), c.opens);
        EXPECT_EQ(newsletter.file.IsOpen(), c.opens);
        EXPECT_EQ(newsletter.path, c.path);
    }
    fs::current_path(old_cwd);
}

// The options: what each prints, where, and the exit status.
TEST(Program, Options) {
    TempDir dir;
    const fs::path root = dir.path();
    dir.Write("-x.NWS", kNewsletter);
    dir.Write("FIDO1227.NWS", kNewsletter);
    const std::string help = UsageText() + kOptionsText;
    const auto unknown = [](const std::string& option) {
        return "quire: unknown option " + option + " (try quire --help)\n";
    };
    struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"short_help", {"-h"}, 0, help, ""},
        {"long_help", {"--help"}, 0, help, ""},
        {"help_first_counts", {"--help", "FIDO1227"}, 0, help, ""},
        {"version", {"--version"}, 0, "quire " QUIRE_VERSION "\n", ""},
        {"unknown_short", {"-x"}, 2, "", unknown("-x")},
        {"unknown_long", {"--verbose"}, 2, "", unknown("--verbose")},
        {"a_lone_dash", {"-"}, 2, "", unknown("-")},
        {"unknown_before_help", {"-v", "--help"}, 2, "", unknown("-v")},
        {"escaped_like_a_name", {"-\x1b]2;x\a"}, 2, "", unknown("-\\x1b]2;x\\x07")},
        {"double_dash_then_a_name", {"--", "-x"}, 1, kOpened, ""},
        {"double_dash_then_an_option_name",
         {"--", "--help"},
         1,
         CantOpen(root / "--help.NWS"),
         ""},
        {"double_dash_alone_is_no_name", {"--"}, 0, UsageText(), ""},
        {"options_after_a_name_are_names", {"FIDO1227.NWS", "--help"}, 1, kOpened, ""},
        {"library_without_a_terminal", {"-l"}, 1, kOpened, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = RunQuire(root, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// What --help adds to the usage text reads whole on an 80-column terminal: no line wraps.
TEST(Program, HelpFitsEightyColumns) {
    std::istringstream in(kOptionsText);
    for (std::string line; std::getline(in, line);) {
        EXPECT_LT(line.size(), 80u) << line;
    }
}

// A directory, or a name ending in "/*", is where the chooser looks: the program changes into
// it first, as if started there.
TEST(Program, DirectoryArgument) {
    TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "empty.d");
    // Here the name ends in .NWS in full and is a directory, so it is entered like any other and
    // found to be empty.
    fs::create_directories(root / "sub.dir" / "FIDO1301.NWS");
    fs::create_directories(root / "issues");
    testing::WriteFile(root / "issues" / "FIDO1227.NWS", kNewsletter);
    // A directory with nothing to read ends with status 0, one that can't be entered with 1. Both
    // messages go to standard output, so standard error stays empty in each case.
    struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"directory", {"empty.d"}, 0, "quire: no newsletters here\n"},
        {"directory_with_a_slash", {"empty.d/"}, 0, "quire: no newsletters here\n"},
        {"directory_named_like_an_issue",
         {"sub.dir/FIDO1301.NWS"},
         0,
         "quire: no newsletters here\n"},
        {"star_after_the_directory", {"empty.d/*"}, 0, "quire: no newsletters here\n"},
        {"absolute", {(root / "empty.d").string()}, 0, "quire: no newsletters here\n"},
        // Newsletters there to offer: the chooser needs a terminal.
        {"directory_with_newsletters", {"issues"}, 1, kOpened},
        {"missing_directory",
         {"nowhere/*"},
         1,
         "quire: cannot enter \"nowhere/\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = RunQuire(root, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace quire

#include "alloc_failure.h"
#include "console/console.h"
#include "platform/ends.h"
#include "support/memory_screen.h"

namespace quire {
namespace {

// Hands out one in-memory screen and records how the program used it.
class MemoryScreens : public ScreenProvider {
  public:
    explicit MemoryScreens(int rows) : screen(rows) {}
    // The provider keeps ownership of the screen and lends out a pointer, so the test can read
    // what was drawn after the run. The string parameter is not used, as opening can't fail here.
    Screen* Open(std::string&) override {
        ++opened;
        return &screen;
    }
    void Release() override { ++released; }

    MemoryScreen screen;
    int opened = 0;
    int released = 0;
};

struct InProcess {
    MemoryScreens screens{25};
    UserEnvironment env;  // no home, no editor: nothing of the one who runs the tests
    std::string out;
    int status = -1;
    long fail_after = -1;  // the program's allocations that succeed; -1: all of them

    void Run(const fs::path& cwd, const std::vector<std::string>& args) {
        out += testing::OutputInDirectory(cwd, [&](std::FILE* file) {
            if (fail_after < 0) {
                status = RunProgram(args, env, screens, file, stderr);
            } else {
                testing::FailAllocationsAfter fail(fail_after);
                status = RunProgram(args, env, screens, file, stderr);
            }
        });
    }
};

// The long rule goes around section titles, the short one between two articles.
const std::string R72(72, '=');
const std::string R70(70, '-');

// An issue with two articles, Kept by Ann and Hidden by Bob, and a closing section. Hidden has the
// words "buy now", which a filter can match.
std::string Issue() {
    std::string text;
    for (const std::string& line :
         {std::string("Masthead"), R72, std::string("Articles"), R72, std::string("Kept"),
          std::string("By: Ann"), std::string("fine"), R70, std::string("Hidden"),
          std::string("By: Bob"), std::string("buy now"), R72, std::string("Closing"), R72}) {
        text += line + "\r\n";
    }
    return text;
}

TEST(RunProgram, ShowsTheNewsletterWithTheFiltersOfQuireIni) {
    TempDir dir;
    dir.Write("FIDO1227.NWS", Issue());
    dir.Write("QUIRE.INI", "[Exclude]\r\nBUY NOW\r\n");
    InProcess run;
    // The "a" switches to the list of articles and the Esc leaves the browser.
    run.screens.screen.PushKeys("a\x1b");
    run.Run(dir.path(), {"quire", "FIDO1227"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const MemoryScreen& screen = run.screens.screen;
    EXPECT_TRUE(screen.bright_backgrounds()) << "the screen was set up before the browser";
    // The 3 counts the title, the byline and "fine". Columns 2 to 21 are 20 cells, so the 17
    // characters are followed by three blanks.
    EXPECT_EQ(screen.Text(1, 2, 21), "\"Kept\" by Ann (3)   ");
    // The second row is blank because BUY NOW in the filter matches "buy now" in Bob's article,
    // whatever the letter case.
    EXPECT_EQ(screen.Text(2, 2, 21), std::string(20, ' '));
    const std::string caption = (dir.path() / "FIDO1227.NWS").string();
    // The border has room for 75 characters of the path. The row is searched for them because
    // their column depends on the length.
    EXPECT_NE(screen.Text(23).find(caption.substr(0, 75)), std::string::npos);
    // Leaving with Esc puts the cursor on the last row, visible, and hands the display back.
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 0);
    EXPECT_TRUE(screen.cursor_visible());
    // The display may be handed back more than once, so the count has a lower bound only.
    EXPECT_GE(run.screens.released, 1);
}

TEST(RunProgram, EndingAtOnceLeavesTheCursorOnTheLastRow) {
    TempDir dir;
    dir.Write("FIDO1227.NWS", Issue());
    for (const char* keys : {"\xE0\x50\0\x2D", "\0\x3D"}) {
        InProcess run;
        // The keys contain zero bytes, where a plain conversion to a string would stop. The length
        // is therefore given: two bytes if the first is zero, else four, which is Down followed by
        // Alt+X.
        run.screens.screen.PushKeys(std::string(keys, keys[0] == '\0' ? 2 : 4));
        run.Run(dir.path(), {"quire", "FIDO1227.NWS"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.screens.screen.cursor_row(), 24);
        // Unlike Esc, these keys end the program with the cursor still hidden.
        EXPECT_FALSE(run.screens.screen.cursor_visible());
        EXPECT_GE(run.screens.released, 1);
    }
}

TEST(RunProgram, MessagesComeAfterTheDisplayIsHandedBack) {
    TempDir dir;
    // No keys are queued, because the program must end before it asks for a screen.
    InProcess run;
    run.Run(dir.path(), {"quire", "FIDO9999"});
    EXPECT_EQ(run.out, CantOpen(dir.path() / "FIDO9999.NWS"));
    EXPECT_EQ(run.screens.opened, 0) << "nothing to show: the display is never taken";
    EXPECT_EQ(run.status, 1);
}

TEST(RunProgram, RunningOutOfMemoryIsSaid) {
    TempDir dir;
    dir.Write("FIDO1227.NWS", Issue());
    // Enough allocations for some of the way, never for all of it.
    for (long allowed : {0L, 4L, 10L}) {
        SCOPED_TRACE(allowed);
        InProcess run;
        // Queued in case the browser comes up after all, so that the run could end there.
        run.screens.screen.PushKeys("\x1b");
        run.fail_after = allowed;
        run.Run(dir.path(), {"quire", "FIDO1227.NWS"});
        EXPECT_EQ(run.status, 1);
        // Which message appears depends on the step that the failing allocation falls in, so
        // either will do.
        EXPECT_TRUE(run.out == "\n**Out of memory\n" || run.out == "\nLoad error.\n") << run.out;
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

using testing::WatchingScreen;

// Lends a screen with an on_key hook that is called as the program reads a key, which lets a test
// look at the directory, or change it, in the middle of a run.
class WatchingScreens : public ScreenProvider {
  public:
    Screen* Open(std::string&) override { return &screen; }
    void Release() override { ++released; }
    WatchingScreen screen{25};
    int released = 0;
};

struct ChooserRun {
    TempDir dir;
    WatchingScreens screens;
    std::string out;
    int status = -1;

    ChooserRun() {
        // The archive holds FIDO1227.NWS, a name not otherwise in the directory, so its presence
        // shows whether the issue is extracted at that moment.
        fs::copy_file(fs::path(QUIRE_TEST_FIXTURES) / "QUIREC27.LZH", dir.path() / "QUIREC27.LZH");
        dir.Write("FIDO1230.NWS", Issue());
    }

    void Run() {
        out += testing::OutputInDirectory(dir.path(), [&](std::FILE* file) {
            status = RunProgram({"quire", "*"}, UserEnvironment{}, screens, file, stderr);
        });
    }

    // Looks at the disk when called, so a hook gets the state at that key and not the one at the
    // end.
    bool Exists(const std::string& name) const { return fs::exists(dir.path() / name); }
};

TEST(ChooserMode, ExtractedIssueIsDeletedBeforeTheChooserShowsAgain) {
    ChooserRun run;
    // FIDO1230.NWS is listed first, then the archive. Enter on the archive opens its issue;
    // Esc leaves the browser and the chooser comes back; Esc there ends the program.
    std::vector<bool> present_at_key;
    // One entry for each key byte read, taken before the program acts on that byte.
    run.screens.screen.on_key = [&] { present_at_key.push_back(run.Exists("FIDO1227.NWS")); };
    run.screens.screen.PushKeys("\xE0\x50\r\x1b\x1b");
    run.Run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // Down gives entries 0 and 1, Enter 2, the Esc in the browser 3 and the Esc in the chooser 4.
    ASSERT_EQ(present_at_key.size(), 5u);  // Down is two bytes
    EXPECT_FALSE(present_at_key[2]) << "before extraction";
    EXPECT_TRUE(present_at_key[3]) << "while the browser shows it";
    EXPECT_FALSE(present_at_key[4]) << "gone when the chooser is back";
    EXPECT_EQ(run.screens.screen.Text(0, 25, 53), " Select a newsletter to view ");
    // Entries start on row 1, so row 2 is the archive: the chooser returns to the entry it was
    // left on.
    EXPECT_EQ(run.screens.screen.At(2, 2).attr, kHighlightAttr) << "back on the archive";
    EXPECT_TRUE(run.Exists("QUIREC27.LZH"));
    EXPECT_TRUE(run.Exists("FIDO1230.NWS"));
    // Deleting the issue must also clear the record of it, or the clean-up at exit would have a
    // file to look for.
    EXPECT_FALSE(HasExtracted());
    EXPECT_EQ(run.screens.screen.cursor_row(), 24);
    EXPECT_TRUE(run.screens.screen.cursor_visible());
}

TEST(ChooserMode, NewsletterFilesAreNeverDeleted) {
    ChooserRun run;
    // Opens the plain newsletter and leaves it, twice, then ends the chooser: going back must
    // delete extracted issues and not files that were there before.
    run.screens.screen.PushKeys("\r\x1b\r\x1b\x1b");
    run.Run();
    EXPECT_TRUE(run.Exists("FIDO1230.NWS"));
    EXPECT_FALSE(HasExtracted());
}

TEST(ChooserMode, EndingInTheViewerLeavesTheIssueToTheExitCleanUp) {
    for (const char* end : {"\0\x2D", "\0\x3D"}) {
        ChooserRun run;
        // Down to the archive, Enter, Enter on the first section, then Alt+X or F3.
        run.screens.screen.PushKeys(std::string("\xE0\x50\r", 3));
        run.screens.screen.PushKeys("\r");
        // These codes start with a zero byte, so the length of two is given.
        run.screens.screen.PushKeys(std::string(end, 2));
        run.Run();
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.Exists("FIDO1227.NWS"));
        // The record is kept for the whole process and not in the run, and the program leaves it
        // set when it ends from inside the viewer.
        ASSERT_TRUE(HasExtracted());
        RunEndActions();  // as every end of the process does
        EXPECT_FALSE(run.Exists("FIDO1227.NWS"));
        EXPECT_TRUE(run.Exists("QUIREC27.LZH"));
    }
}

TEST(ChooserMode, CantOpenEndsTheProgram) {
    ChooserRun run;
    // The listed newsletter disappears before it is chosen.
    run.screens.screen.on_key = [&] { fs::remove(run.dir.path() / "FIDO1230.NWS"); };
    // The hook removes the file while this Enter is being read, when the list is already on the
    // screen and still has the name.
    run.screens.screen.PushKeys("\r");
    run.Run();
    // The run ends here with status 1 although no Esc is queued: a failed open doesn't lead back
    // to the chooser.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, CantOpen(run.dir.path() / "FIDO1230.NWS"));
    EXPECT_GE(run.screens.released, 1);
}

TEST(ChooserMode, NothingToChoose) {
    TempDir dir;
    dir.Write("NOTES.DOC", "x");
    InProcess run;
    run.Run(dir.path(), {"quire", "*.NWS"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "quire: no newsletters here\n");
    EXPECT_EQ(run.screens.opened, 0) << "the display is never taken";
    // A file that might have been an issue is read first, and the same is said.
    dir.Write("NOTES.TXT", "x");
    InProcess again;
    again.Run(dir.path(), {"quire", "*.NWS"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "quire: no newsletters here\n");
}

// The newsletter is read through the descriptor it was extracted through: a file swapped in
// under its name afterwards is never shown, and is left alone at the end.
TEST(ChooserMode, AFileSwappedInUnderTheIssuesNameIsNeverShown) {
    ChooserRun run;
    bool swapped = false;
    // The file appears after Enter on the archive, so the swap happens at the next key read. The
    // flag keeps it to one swap.
    run.screens.screen.on_key = [&] {
        if (!swapped && run.Exists("FIDO1227.NWS")) {
            fs::remove(run.dir.path() / "FIDO1227.NWS");
            testing::WriteFile(run.dir.path() / "FIDO1227.NWS",
                               "Swapped\r\n" + std::string(72, '=') + "\r\nIntruder\r\n");
            swapped = true;
        }
    };
    run.screens.screen.PushKeys("\xE0\x50\r\x1b\x1b");
    run.Run();
    // Without a swap the checks below would say nothing about a replaced file.
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.status, 0);
    // The new file is still there after the chooser came back and the program ended, so the
    // deletion goes by more than the name.
    EXPECT_EQ(testing::ReadFile(run.dir.path() / "FIDO1227.NWS").substr(0, 7), "Swapped");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// } and { go through the chooser's list in its order: FIDO1230.NWS, the archive
// QUIREC27.LZH, and a damaged archive QUIREC28.LZH.
TEST(ChooserMode, BracesReadTheNextAndThePreviousEntry) {
    ChooserRun run;
    run.dir.Write("QUIREC28.LZH", "not an archive at all");
    struct Seen {
        std::string caption;
        std::string status;
        bool extracted_present;
    };
    std::vector<Seen> seen;
    WatchingScreen& screen = run.screens.screen;
    screen.on_key = [&] {
        seen.push_back({screen.Text(23), screen.Text(24, 1), run.Exists("FIDO1227.NWS")});
    };
    // Enter on FIDO1230.NWS, } to the archive's issue, { back, { again at the first (a beep),
    // } } past the archive to the damaged one, which the chooser then shows; Esc ends.
    screen.PushKeys("\r}{{}}\x1b");
    run.Run();
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_NE(seen[1].caption.find("FIDO1230.NWS"), std::string::npos) << seen[1].caption;
    EXPECT_NE(seen[2].caption.find("FIDO1227.NWS"), std::string::npos) << seen[2].caption;
    EXPECT_TRUE(seen[2].extracted_present);
    EXPECT_NE(seen[3].caption.find("FIDO1230.NWS"), std::string::npos);
    EXPECT_FALSE(seen[3].extracted_present) << "removed once left";
    EXPECT_NE(seen[4].caption.find("FIDO1230.NWS"), std::string::npos) << "nothing before it";
    EXPECT_NE(seen[5].caption.find("FIDO1227.NWS"), std::string::npos);
    // The damaged archive: the chooser, on that entry, says why.
    EXPECT_FALSE(seen[6].extracted_present);
    EXPECT_EQ(screen.Text(0, 25, 53), " Select a newsletter to view ");
    EXPECT_EQ(screen.At(3, 2).attr, kHighlightAttr);
    EXPECT_EQ(screen.Text(3, 2, 13), "QUIREC28.LZH");
    EXPECT_EQ(seen[6].status.substr(0, 30), " Cannot extract FIDO1228.NWS: ") << seen[6].status;
    const std::vector<MemoryScreen::BeepRecord> beeps = {{50, 10}, {50, 100}};
    EXPECT_EQ(screen.beeps(), beeps);
    EXPECT_FALSE(HasExtracted());
}

}  // namespace
}  // namespace quire
