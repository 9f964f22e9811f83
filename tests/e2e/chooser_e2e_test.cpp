// The chooser, end to end: "quire *" offers the newsletters and archived issues of the
// current directory, reads the chosen one, and deletes an issue it extracted from an archive
// however the reading ends.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "e2e/slow_machine.h"
#include "support/lines.h"
#include "support/lzh_writer.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

const std::string kChooserStatus = " [Enter] = select   [Esc] = cancel";

// A newsletter with one section after its start, named so that the screen tells which is read.
std::string Newsletter(const std::string& section) {
    return CrLfLines({"  Masthead", kSectionRule, section, kSectionRule, "Some text."});
}

struct Archive {
    const char* file;       // in the fixtures
    const char* extracted;  // the issue file, named as the archive's name gives it
    const char* section;    // a section the issue holds
};

const Archive kArchives[] = {
    {"QUIREC27.LZH", "FIDO1227.NWS", "Archived Notes"},
    {"QUIREC52.LZH", "FIDO1252.NWS", "Last Issue Of The Year"},
    {"quirec30.lzh", "FIDO1230.NWS", "Lower Case Member"},
};

struct Session {
    TempDir dir;
    fs::path cwd = fs::canonical(dir.path());
    PtyTerminal term;

    // Newsletters named with both cases, the fixture archives, and files the chooser must
    // not offer.
    Session() {
        WriteFile(cwd / "Z.NWS", Newsletter("Zulu Notes"));
        WriteFile(cwd / "A.NWS", Newsletter("Alpha Notes"));
        WriteFile(cwd / "b.nws", Newsletter("Bravo Notes"));
        WriteFile(cwd / "NOTES.TXT", "not a newsletter\r\n");
        WriteFile(cwd / "OTHER.LZH", "not one of ours\r\n");
        for (const Archive& a : kArchives) {
            fs::copy_file(fs::path(QUIRE_TEST_FIXTURES) / a.file, cwd / a.file);
        }
    }

    // What the list must hold: newsletters, then archives, each in byte order.
    static std::vector<std::string> Entries() {
        return {"A.NWS", "Z.NWS", "b.nws", "QUIREC27.LZH", "QUIREC52.LZH", "quirec30.lzh"};
    }
    static int EntryOf(const std::string& name) {
        const std::vector<std::string> entries = Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == name) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }

    void Start() {
        ASSERT_TRUE(term.Start({"*"}, cwd, kRows, 80));
        ASSERT_NO_FATAL_FAILURE(WaitForChooser());
    }

    void WaitForChooser() {
        ASSERT_TRUE(term.WaitUntil([&] {
            return term.RowText(0).find(kChooserTitle) != std::string::npos &&
                   StatusRow(term) == kChooserStatus &&
                   TrimRight(term.RowText(1, 2, 75)) == Entries()[0];
        })) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    // Home, down to the entry, then Enter; waits for the browser's list of the chosen issue.
    void Open(int entry, const std::string& section,
              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        term.Home();
        for (int i = 0; i < entry; ++i) {
            term.Down();
        }
        ASSERT_TRUE(term.WaitUntil([&] {
            return HighlightedRows(term) == std::vector<int>{1 + entry};
        })) << term.ScreenText();
        term.Enter();
        ASSERT_TRUE(term.WaitUntil(
            [&] {
                return term.RowText(0).find(" Sections ") != std::string::npos &&
                       term.ScreenText().find(section) != std::string::npos;
            },
            timeout))
            << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }
};

TEST(Chooser, ListsOpensComesBackAndEnds) {
    Session run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    PtyTerminal& t = run.term;
    const std::vector<std::string> entries = Session::Entries();
    // Newsletters first, then archives, each in byte order.
    EXPECT_EQ(t.Picture(), FramedScreen(kRows, kChooserTitle, " *.NWS ", entries, kChooserStatus));
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{1});

    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf("Z.NWS"), "Zulu Notes (3)"));
    EXPECT_NE(t.RowText(kRows - 2).find((run.cwd / "Z.NWS").string()), std::string::npos)
        << t.ScreenText();

    t.Esc();
    ASSERT_NO_FATAL_FAILURE(run.WaitForChooser());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(TrimRight(t.RowText(static_cast<int>(i) + 1, 2, 75)), entries[i]);
    }
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{1 + Session::EntryOf("Z.NWS")})
        << "the issue just read is selected again";

    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf("b.nws"), "Bravo Notes (3)"));
    t.Esc();
    ASSERT_NO_FATAL_FAILURE(run.WaitForChooser());
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    ExpectRestored(t);
}

// The issue just read is gone from the directory when the chooser comes back: the entry now
// at its place is selected, or the last entry when the list got shorter than that.
TEST(Chooser, KeepsItsPlaceWhenTheIssueReadIsGone) {
    Session run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    PtyTerminal& t = run.term;
    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf("Z.NWS"), "Zulu Notes (3)"));
    fs::remove(run.cwd / "Z.NWS");
    t.Esc();
    ASSERT_TRUE(t.WaitUntil([&] {
        return TrimRight(t.RowText(2, 2, 75)) == "b.nws" &&
               HighlightedRows(t) == std::vector<int>{2};
    })) << t.ScreenText();

    ASSERT_NO_FATAL_FAILURE(run.Open(4, "Lower Case Member"));
    for (const char* gone : {"quirec30.lzh", "QUIREC52.LZH"}) {
        fs::remove(run.cwd / gone);
    }
    t.Esc();
    ASSERT_TRUE(t.WaitUntil([&] {
        return TrimRight(t.RowText(3, 2, 75)) == "QUIREC27.LZH" &&
               TrimRight(t.RowText(4, 2, 75)).empty() && HighlightedRows(t) == std::vector<int>{3};
    })) << t.ScreenText();
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
}

void PrintTo(const Archive& a, std::ostream* os) {
    *os << a.file;
}

class ChooserArchive : public ::testing::TestWithParam<Archive> {};

TEST_P(ChooserArchive, IssueIsExtractedReadAndDeletedOnLeaving) {
    const Archive& a = GetParam();
    Session run;
    const std::set<std::string> before = Listing(run.cwd);
    ASSERT_NO_FATAL_FAILURE(run.Start());
    PtyTerminal& t = run.term;

    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf(a.file), a.section));
    EXPECT_NE(t.RowText(kRows - 2).find((run.cwd / a.extracted).string()), std::string::npos)
        << t.ScreenText();
    std::set<std::string> reading = before;
    reading.insert(a.extracted);
    EXPECT_EQ(Listing(run.cwd), reading);

    t.Esc();
    ASSERT_NO_FATAL_FAILURE(run.WaitForChooser());
    EXPECT_EQ(Listing(run.cwd), before);
    EXPECT_EQ(HighlightedRows(t), std::vector<int>{1 + Session::EntryOf(a.file)})
        << "its archive is selected again";

    // Chosen again, it is extracted again.
    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf(a.file), a.section));
    EXPECT_EQ(Listing(run.cwd), reading);
    t.Esc();
    ASSERT_NO_FATAL_FAILURE(run.WaitForChooser());
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    ExpectRestored(t);
    EXPECT_EQ(Listing(run.cwd), before);
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(TrimRight(t.RowText(row)), "") << "nothing was written over the normal screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChooserArchive, ::testing::ValuesIn(kArchives),
                         [](const ::testing::TestParamInfo<Archive>& param_info) {
                             std::string name = param_info.param.file;
                             name[name.find('.')] = '_';
                             return name;
                         });

// How the reading of an extracted issue ends: a key or a signal, in the browser or the viewer.
struct EndCase {
    const char* name;
    bool in_viewer;
    std::string_view key;  // empty: the signal
    int signal;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractedIssueEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ExtractedIssueEnd, TerminalRestoredAndIssueDeleted) {
    const EndCase& c = GetParam();
    const Archive& a = kArchives[0];
    Session run;
    const std::set<std::string> before = Listing(run.cwd);
    {
        std::optional<ScopedSignalAction> default_action;
        if (c.key.empty()) {
            default_action.emplace(c.signal, SIG_DFL);
        }
        ASSERT_NO_FATAL_FAILURE(run.Start());
    }
    PtyTerminal& t = run.term;
    ASSERT_NO_FATAL_FAILURE(run.Open(Session::EntryOf(a.file), a.section));
    ASSERT_TRUE(fs::exists(run.cwd / a.extracted));
    if (c.in_viewer) {
        // The section is the second entry.
        t.Down();
        ASSERT_TRUE(t.WaitUntil([&] { return HighlightedRows(t) == std::vector<int>{2}; }))
            << t.ScreenText();
        t.Enter();
        ASSERT_TRUE(t.WaitUntil([&] {
            return StatusRow(t).find(" total lines ") != std::string::npos;
        })) << t.ScreenText();
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        EXPECT_NE(t.RowText(0).find(std::string(" ") + a.section + " "), std::string::npos)
            << t.ScreenText();
    }

    if (c.key.empty()) {
        t.Kill(c.signal);
        EXPECT_EQ(t.WaitExit(), PtyTerminal::kSignalled) << t.ScreenText();
        EXPECT_EQ(t.TermSignal(), c.signal) << "ended by that very signal";
    } else {
        t.SendKeys(c.key);
        EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    }
    ExpectRestored(t);
    EXPECT_EQ(Listing(run.cwd), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ExtractedIssueEnd,
    ::testing::Values(EndCase{"alt_x_in_viewer", true, keys::kAltXEscape, 0},
                      EndCase{"alt_x_meta_in_browser", false, keys::kAltXMeta, 0},
                      EndCase{"f3_in_viewer", true, keys::kF3, 0},
                      EndCase{"f3_in_browser", false, keys::kF3, 0},
                      EndCase{"sigterm_in_viewer", true, {}, SIGTERM},
                      EndCase{"sigterm_in_browser", false, {}, SIGTERM},
                      EndCase{"sighup_in_viewer", true, {}, SIGHUP},
                      EndCase{"sigint_in_browser", false, {}, SIGINT},
                      EndCase{"sigquit_in_viewer", true, {}, SIGQUIT}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) { return param_info.param.name; });

// An archive of one member of size zero bytes, written without holding them: a header that
// declares them (their CRC is that of no data), then a hole that reads as zeros, the end byte
// among them.
void WriteZerosArchive(const fs::path& path, std::uint64_t size) {
    const std::string header = LzhHeader({.name = "FIDO1227.NWS", .declared_size = size});
    WriteFile(path, header);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + size + 1)), 0);
}

// The chooser on one archive in a directory of its own.
struct ArchiveSession {
    TempDir dir;
    fs::path cwd = fs::canonical(dir.path());
    PtyTerminal term;

    // With QUIREC27.LZH an archive of size zero bytes.
    void Start(std::uint64_t size) {
        ASSERT_NO_FATAL_FAILURE(WriteZerosArchive(cwd / "QUIREC27.LZH", size));
        ASSERT_TRUE(term.Start({"*"}, cwd, kRows, 80));
        ASSERT_TRUE(term.WaitUntil([&] {
            return TrimRight(term.RowText(1, 2, 75)) == "QUIREC27.LZH" &&
                   StatusRow(term) == kChooserStatus;
        })) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }
};

// A member that declares more than an issue can be is refused from its header, at once,
// with nothing written.
TEST(Chooser, RefusesAnIssueTooLargeAtOnce) {
    ArchiveSession run;
    ASSERT_NO_FATAL_FAILURE(run.Start(4200000000));
    PtyTerminal& t = run.term;
    const auto pressed = std::chrono::steady_clock::now();
    t.Enter();
    ASSERT_TRUE(t.WaitUntil([&] {
        return StatusRow(t) == " Cannot extract FIDO1227.NWS: too large (4.2 GB)";
    })) << t.ScreenText();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
    EXPECT_EQ(Listing(run.cwd), (std::set<std::string>{"QUIREC27.LZH"}));
    t.Esc();
    EXPECT_EQ(t.WaitExit(), 0);
}

class LongExtraction : public ::testing::TestWithParam<std::string_view> {};

// An extraction still running after half a second shows how far it has come; Esc stops it
// and the menu says so, F3 and Alt+X end the program; either way no file is left.
TEST_P(LongExtraction, ShowsItsProgressAndStops) {
    const std::string_view key = GetParam();
    ArchiveSession run;
    ASSERT_NO_FATAL_FAILURE(run.Start(200000000));
    PtyTerminal& t = run.term;
    {
        // On a machine slowed down, so that the extraction is still under way when the key
        // comes, whatever the build: were the key not heard, it would end and open the issue.
        SlowMachine slow(t.Pid());
        const auto pressed = std::chrono::steady_clock::now();
        t.Enter();
        ASSERT_TRUE(t.WaitUntil([&] {
            const std::string status = StatusRow(t);
            return status.starts_with(" Extracting FIDO1227.NWS: ") &&
                   status.ends_with(" of 200 MB");
        })) << t.ScreenText();
        EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(500));
        const std::string progress = StatusRow(t);
        ASSERT_TRUE(fs::exists(run.cwd / "FIDO1227.NWS")) << "under way when the key comes";
        t.SendKeys(key);
        if (key == keys::kEsc) {
            ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) == " Extraction cancelled"; }))
                << progress << "\n" << t.ScreenText();
        }
    }
    if (key == keys::kEsc) {
        EXPECT_EQ(Listing(run.cwd), (std::set<std::string>{"QUIREC27.LZH"}));
        EXPECT_EQ(TrimRight(t.RowText(1, 2, 75)), "QUIREC27.LZH") << "the menu as it was";
        t.Esc();
    }
    EXPECT_EQ(t.WaitExit(), 0) << t.ScreenText();
    ExpectRestored(t);
    EXPECT_EQ(Listing(run.cwd), (std::set<std::string>{"QUIREC27.LZH"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, LongExtraction,
                         ::testing::ValuesIn(keys::kStopKeys),
                         [](const ::testing::TestParamInfo<std::string_view>& param_info) {
                             return keys::StopKeyName(param_info.index);
                         });

}  // namespace
}  // namespace quire::testing
