#include "reader/print.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "index/newsletter.h"
#include "platform/printer.h"
#include "support/lines.h"
#include "support/memory_screen.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::CrLfLines;
using testing::ReadFile;
using testing::TempDir;

// The lines differ from one another, so a lost, repeated or misplaced line shows in a comparison.
// Zero or less gives no lines.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
        lines.push_back("L" + std::to_string(i));
    }
    return lines;
}

// Settings not named here keep their defaults. An empty printer makes PrintAsPiece choose a file
// of its own.
Settings Layout(int pagelen, int top, int margin, const std::string& printer) {
    Settings s;
    s.Pagelen = static_cast<std::int16_t>(pagelen);
    s.PageTop = static_cast<std::int16_t>(top);
    s.PageMargin = static_cast<std::int16_t>(margin);
    s.printer = printer;
    return s;
}

// Prints the whole file as one piece of lines lines, as the viewer would, and returns what
// the printer got.
std::string PrintAsPiece(const std::string& bytes, std::int64_t lines, Settings settings) {
    TempDir dir;
    TextStream file;
    EXPECT_TRUE(file.Open(dir.Write("FIDO1227.NWS", bytes)));
    LineIndex index;
    EXPECT_TRUE(index.Reserve(lines));
    index.Build(file, 0);
    const std::string out = (dir.path() / "printed").string();
    if (settings.printer.empty()) {
        settings.printer = out;
    }
    MemoryScreen screen;
    PrintPiece(file, index, screen, settings);
    return ReadFile(out);
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        r += s;
    }
    return r;
}

// Both ends are included: Lines(1, 48, margin) gives 48 lines. A first above last gives an empty
// string.
std::string Lines(int first, int last, const std::string& margin) {
    std::string r;
    for (int i = first; i <= last; ++i) {
        r += margin + "L" + std::to_string(i) + "\n";
    }
    return r;
}

TEST(PrintPiece, PageLayouts) {
    struct {
        const char* name;
        int pagelen, top, margin, lines;
        std::string expected;
    } cases[] = {
        {"defaults_two_lines", 54, 6, 4, 2, Repeat("\n", 6) + "    L1\n    L2\n\f"},
        {"defaults_48_lines_fill_one_page", 54, 6, 4, 48,
         Repeat("\n", 6) + Lines(1, 48, "    ") + "\f"},
        {"defaults_49th_line_on_a_second_page", 54, 6, 4, 49,
         Repeat("\n", 6) + Lines(1, 48, "    ") + "\f" + Repeat("\n", 6) + "    L49\n\f"},
        {"no_top_lines", 2, 0, 0, 3, "L1\nL2\n\fL3\n\f"},
        {"negative_top_is_none", 2, -4, 0, 2, "L1\nL2\n\f"},
        {"top_at_least_the_page_length", 2, 3, 1, 2, "\n\n\n L1\n\f\n\n\n L2\n\f"},
        {"page_length_zero", 0, 1, 0, 2, "\nL1\n\f\nL2\n\f"},
        {"page_length_negative_margin_negative", -5, -1, -3, 2, "   L1\n\f   L2\n\f"},
        {"margin_two", 54, 0, 2, 1, "  L1\n\f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintAsPiece(CrLfLines(Numbered(c.lines)), c.lines,
                               Layout(c.pagelen, c.top, c.margin, "")),
                  c.expected);
    }
}

// Pieces are printed by shown lines, not by the lines of the file, so splitting, joined blanks and
// skipped headers all change the count that has to be passed.
TEST(PrintPiece, LongAndBlankLines) {
    const std::vector<std::string> file = {std::string(79, 'x'),
                                           std::string(80, 'y'),
                                           std::string(100, 'z'),
                                           "",
                                           "",
                                           "",
                                           "\fheader",
                                           "\ttab  ",
                                           "end"};
    // 79 -> 1 line; 80 -> 80 and the empty rest; 100 -> 80 and 20; the blank run is one line;
    // the page header is none. Each prints cut to 78 characters.
    const std::string expected = std::string(78, 'x') + "\n" + std::string(78, 'y') + "\n\n" +
                                 std::string(78, 'z') + "\n" + std::string(20, 'z') + "\n\n" +
                                 "\ttab  \nend\n\f";
    // The count of 8 is 1 for the x line, 2 for y, 2 for z, 1 for the three blanks, 0 for the
    // header, and 1 each for the last two.
    EXPECT_EQ(PrintAsPiece(CrLfLines(file), 8, Layout(54, 0, 0, "")), expected);
}

// A page here has room for 54 lines, so the form feed after the second line comes from the end of
// the job and not from a full page.
TEST(PrintPiece, EndsEarlyWhenTheFileDoes) {
    // A count larger than the file still ends the job with one form feed.
    EXPECT_EQ(PrintAsPiece(CrLfLines(Numbered(2)), 10, Layout(54, 0, 1, "")), " L1\n L2\n\f");
}

// Unlike a piece, the whole newsletter keeps each blank line and its own page header with the form
// feed in it. The 80 characters still print as 78 and an empty line, and a last line without a
// line end gets one.
TEST(PrintNewsletter, EveryLineWithTheMargin) {
    TempDir dir;
    TextStream file;
    ASSERT_TRUE(file.Open(dir.Write(
        "FIDO1227.NWS", "a\r\n\r\n\r\n\r\n\fFF\r\n" + std::string(80, 'w') + "\r\nlast")));
    file.Seek(40);  // printing starts from the first byte wherever the stream was
    MemoryScreen screen;
    screen.PushKeys("xyz");
    const std::string out = (dir.path() / "printed").string();
    // The page length of 1 and top of 6 would show at once if they were used: the expected text
    // has no top lines and no form feed but the file's own. Only the margin of 2 counts.
    PrintNewsletter(file, screen, Layout(1, 6, 2, out));
    EXPECT_EQ(ReadFile(out),
              "  a\n  \n  \n  \n  \fFF\n  " + std::string(78, 'w') + "\n  \n  last\n");
    EXPECT_EQ(screen.Text(24, 1, 23), " Printing newsletter...");
    EXPECT_EQ(screen.pending_keys(), 0u) << "keys typed while printing are discarded";
}

TEST(PrinterJob, Devices) {
    TempDir dir;
    const std::string path = (dir.path() / "job").string();
    // A job replaces what an earlier job left in a file.
    testing::WriteFile(path, "old contents that are longer");
    // The empty result shows that the job did not also go to PrintAsPiece's own file.
    EXPECT_EQ(PrintAsPiece(CrLfLines(Numbered(1)), 1, Layout(54, 0, 0, path)), "");
    EXPECT_EQ(ReadFile(path), "L1\n\f");

    // A command reads the job on its input, through the shell.
    const std::string piped = (dir.path() / "piped out").string();
    // The quotes are for the shell, as the path has a blank in it. The output is read right after
    // the call, which holds because the job waits for its command to finish.
    PrintAsPiece(CrLfLines(Numbered(2)), 2, Layout(54, 0, 0, "|tr L M > '" + piped + "'"));
    EXPECT_EQ(ReadFile(piped), "M1\nM2\n\f");
}

TEST(PrinterJob, QueueNamesGoToLpOrLpr) {
    TempDir dir;
    const char* old_path = std::getenv("PATH");
    // Copied before PATH is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old_path ? old_path : "";
    const std::string spooled = (dir.path() / "spooled").string();

    // No print queue program: the job cannot be opened and nothing is printed.
    ::setenv("PATH", dir.path().c_str(), 1);
    EXPECT_EQ(QueueProgram("PRN"), "");
    PrinterJob job;
    EXPECT_EQ(job.Open("LPT1"), PrinterJob::kNoQueueProgram);
    EXPECT_EQ(PrinterJob::Describe(PrinterJob::kNoQueueProgram), "no lp or lpr to print with");

    // A queue program that keeps what it is given, to see where the job goes.
    const std::string lpr = dir.Write("lpr", "#!/bin/sh\n/bin/cat > '" + spooled + "'\n");
    ::chmod(lpr.c_str(), 0755);
    // Names match in either case, with or without a colon. PATH still holds nothing but the
    // temporary directory, which is why the script calls cat by its full path.
    for (const char* name : {"PRN", "prn", "lpt1:", "LPT2", "Lpt3:"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QueueProgram(name), "lpr");
        // Without this, a job that never reached lpr would pass on the output left by the name
        // before it.
        std::remove(spooled.c_str());
        PrintAsPiece(CrLfLines(Numbered(1)), 1, Layout(54, 0, 0, name));
        EXPECT_EQ(ReadFile(spooled), "L1\n\f");
    }
    const std::string lp = dir.Write("lp", "#!/bin/sh\nexit 0\n");
    ::chmod(lp.c_str(), 0755);
    // Both programs are there now, so this shows that lp is preferred to lpr.
    EXPECT_EQ(QueueProgram("PRN"), "lp");
    // A queue program exists at this point, so it is the name that is turned down: LPT4 is no
    // queue name, and neither is PRN with an extension.
    EXPECT_EQ(QueueProgram("LPT4"), "");
    EXPECT_EQ(QueueProgram("PRN.TXT"), "");
    ::setenv("PATH", saved.c_str(), 1);
}

// How a job through PrintPiece or PrintNewsletter ended, with what the newsletter and the
// printer hold afterwards.
struct Job {
    // Declared first and so destroyed last, after the stream that is open on a file in it.
    TempDir dir;
    std::string newsletter_path;
    TextStream file;
    MemoryScreen screen;
    Settings settings;
    JobEnd end;

    // The default of 3 lines matches the default count in Print; a test that asks for more lines
    // must pass the same count there to print them all. Failures are reported with EXPECT because
    // ASSERT cannot be used in a constructor.
    explicit Job(int lines = 3) {
        newsletter_path = dir.Write("FIDO1227.NWS", CrLfLines(Numbered(lines)));
        EXPECT_TRUE(file.Open(newsletter_path));
        settings.PageTop = 0;
        settings.PageMargin = 0;
    }
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

    enum class Kind { kPiece, kNewsletter };
    void Print(const std::string& printer, Kind kind = Kind::kPiece, std::int64_t lines = 3) {
        settings.printer = printer;
        if (kind == Kind::kNewsletter) {
            end = PrintNewsletter(file, screen, settings);
            return;
        }
        LineIndex index;
        EXPECT_TRUE(index.Reserve(lines));
        index.Build(file, 0);
        end = PrintPiece(file, index, screen, settings);
    }
};

// A job aimed at a file the user must keep is refused before the file is opened for writing:
// the file keeps every byte, whatever the name the setting gives it.
TEST(PrintJob, RefusesTheNewsletterAndQuireIni) {
    for (Job::Kind kind : {Job::Kind::kPiece, Job::Kind::kNewsletter}) {
        Job job;
        const std::string ini = job.dir.Write("QUIRE.INI", "[OS/2]\r\n");
        // The identity is taken once the file has been written, so that there is a file to
        // identify.
        job.settings.config_file = IdentityOfPath(ini);
        const std::string before = ReadFile(job.newsletter_path);
        // A hard link has a path of its own and nothing in it points to the newsletter, so
        // comparing or resolving names would not find it; the file's identity has to be compared.
        ASSERT_EQ(::link(job.newsletter_path.c_str(), job.Path("hard link").c_str()), 0);
        ASSERT_EQ(::symlink("FIDO1227.NWS", job.Path("soft link").c_str()), 0);
        struct {
            std::string printer;
            const char* message;
        } cases[] = {
            {job.newsletter_path, "Print refused: that is the newsletter itself"},
            {job.Path(".") + "/./FIDO1227.NWS", "Print refused: that is the newsletter itself"},
            {job.Path("hard link"), "Print refused: that is the newsletter itself"},
            {job.Path("soft link"), "Print refused: that is the newsletter itself"},
            {ini, "Print refused: that is QUIRE.INI"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.printer);
            job.Print(c.printer, kind);
            EXPECT_EQ(job.end.message, c.message);
            EXPECT_EQ(job.end.outcome, Outcome::kLeave);
        }
        // Opening for writing with truncation would already have emptied the file, even if nothing
        // was then printed.
        EXPECT_EQ(ReadFile(job.newsletter_path), before);
        EXPECT_EQ(ReadFile(ini), "[OS/2]\r\n");
    }
}

// Every way a job can fail is said in words.
TEST(PrintJob, FailuresAreSaid) {
    Job job(20000);
    const std::string fifo = job.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        const char* name;
        std::string printer;
        std::string message;
    } cases[] = {
        {"full_disk", "/dev/full", "Print failed: No space left on device"},
        {"command_fails", "|false", "Print failed: command exit status 1"},
        {"command_stops_reading_and_fails", "|exit 3", "Print failed: command exit status 3"},
        {"command_stops_reading", "|head -c 10 >/dev/null", "Print failed: Broken pipe"},
        {"command_not_found", "|no-such-command-anywhere", "Print failed: command exit status 127"},
        {"missing_directory", job.Path("no/such/dir"), "Print failed: No such file or directory"},
        {"empty_name", "", "Print failed: No such file or directory"},
        {"a_directory", job.dir.path().string(), "Print failed: Is a directory"},
        {"fifo_without_reader", fifo, "Print failed: No such device or address"},
        // Cut at the NUL, the name would be another file ("out"), which is not made.
        {"nul_in_name", job.Path("out") + std::string(1, '\0') + ".txt",
         "Print failed: Printer= holds a NUL byte"},
    };
    struct sigaction before {};
    ::sigaction(SIGPIPE, nullptr, &before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        job.Print(c.printer, Job::Kind::kPiece, 20000);
        EXPECT_EQ(job.end.message, c.message);
        EXPECT_EQ(job.end.outcome, Outcome::kLeave);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    struct sigaction after {};
    ::sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "SIGPIPE is ignored only during a job";
    EXPECT_FALSE(std::filesystem::exists(job.Path("out")));
}

// A job that got done says how many lines it wrote, the top lines included, to the target as
// the setting gives it: as many as the line breaks the printer received.
TEST(PrintJob, SaysHowManyLinesWentWhere) {
    struct {
        const char* name;
        Job::Kind kind;
        std::int64_t lines;
        short page_top;
        bool command;
        const char* message;
    } cases[] = {
        {"one_line", Job::Kind::kPiece, 1, 0, false, "Printed 1 line to "},
        // Two pages of 6 top lines, 48 and 1 printed lines.
        {"pages_with_top_lines", Job::Kind::kPiece, 49, 6, true, "Printed 61 lines to "},
        {"newsletter", Job::Kind::kNewsletter, 49, 6, false, "Printed 49 lines to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(static_cast<int>(c.lines));
        job.settings.PageTop = c.page_top;
        const std::string out = job.Path("printed");
        const std::string printer = c.command ? "|cat > '" + out + "'" : out;
        job.Print(printer, c.kind, c.lines);
        EXPECT_EQ(job.end.message, c.message + printer);
        EXPECT_EQ(job.end.outcome, Outcome::kLeave);
        const std::string printed = ReadFile(out);
        EXPECT_EQ(job.end.message, "Printed " +
                                       std::to_string(std::count(printed.begin(), printed.end(), '\n')) +
                                       (c.lines == 1 ? " line to " : " lines to ") + printer);
    }
}

// Esc during a job ends it at once: a command's whole process group is ended and waited for,
// a file keeps what was written, and Alt+X or F3 end the program the same way.
TEST(PrintJob, EscCancelsAltXAndF3EndTheProgram) {
    struct {
        const char* name;
        unsigned key;
        Outcome outcome;
        std::string message;
    } cases[] = {
        {"esc", kKeyEsc, Outcome::kLeave, "Print cancelled"},
        {"alt_x", kKeyAltX, Outcome::kEndProgram, ""},
        {"f3", kKeyF3, Outcome::kEndProgram, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        const std::string pids = job.Path("pids");
        // The shell and a child of it, which only the process group reaches.
        job.screen.PushKeys("xy");  // typed meanwhile: dropped
        job.screen.PushPause();
        job.screen.PushKey(c.key);
        const auto start = std::chrono::steady_clock::now();
        // The shell writes its own process id and then that of the sleep, and wait keeps it
        // running. The three lines fit in the pipe, so without the key the job would last the full
        // thirty seconds.
        job.Print("|sleep 30 & echo $$ $! > '" + pids + "'; wait");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(job.end.message, c.message);
        EXPECT_EQ(job.end.outcome, c.outcome);
        EXPECT_EQ(job.screen.pending_keys(), 0u);
        std::istringstream both(ReadFile(pids));
        pid_t shell = -1;
        pid_t sleeper = -1;
        ASSERT_TRUE(both >> shell >> sleeper);
        EXPECT_TRUE(testing::ProcessEnded(shell));
        // The sleep is a child of the shell and not of the job, so the job cannot wait for it. It
        // gets up to 200 times 10 ms, two seconds, to disappear.
        for (int tries = 0; tries < 200 && !testing::ProcessEnded(sleeper); ++tries) {
            ::usleep(10000);
        }
        EXPECT_TRUE(testing::ProcessEnded(sleeper)) << "the command's child was left running";
    }
}

TEST(PrintJob, EscCancelsAJobThePrinterDoesNotTake) {
    // A FIFO whose reader never reads: the job fills it and then waits, hearing the keyboard.
    Job job(20000);
    const std::string fifo = job.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the job, which would otherwise fail for want of a reader. O_NONBLOCK lets this
    // open return although nobody is writing yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    job.screen.PushPause();
    job.screen.PushKey(kKeyEsc);
    // A newsletter job sends all 20000 lines without a count being passed, about twice what the
    // FIFO holds by default.
    job.Print(fifo, Job::Kind::kNewsletter);
    EXPECT_EQ(job.end.message, "Print cancelled");
    char buf[4096];
    EXPECT_GT(::read(reader, buf, sizeof buf), 0) << "what was written stays written";
    ::close(reader);
}

TEST(PrintJob, CommandsOfAQuireIniNotTheUsersAreFirstSaidToBeIgnored) {
    Job job;
    job.settings.commands_ignored_untold = true;
    const std::string out = job.Path("printed");
    job.Print(out);
    EXPECT_EQ(job.end.message, "QUIRE.INI is not yours: its Printer= and Editor= are ignored");
    EXPECT_FALSE(std::filesystem::exists(out)) << "the first P only says so";
    job.Print(out, Job::Kind::kNewsletter);
    EXPECT_EQ(job.end.message, "Printed 3 lines to " + out);
    EXPECT_EQ(ReadFile(out), "L1\nL2\nL3\n");
}

}  // namespace
}  // namespace quire
