// The program's ways into a library, run in-process on the in-memory screen.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chooser/library_screen.h"
#include "control/program.h"
#include "library/places.h"
#include "library/search_index.h"
#include "support/archive_writer.h"
#include "support/in_directory.h"
#include "support/lzh_writer.h"
#include "support/recording_screen.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A recording screen that can change the files while the program waits for a key.
class HookedScreen : public testing::RecordingScreen {
  public:
    using RecordingScreen::RecordingScreen;
    unsigned char ReadKeyByte() override {
        if (on_key) {
            on_key(status_at_key.size());  // the key's index
        }
        return RecordingScreen::ReadKeyByte();
    }
    std::function<void(std::size_t)> on_key;
};

class RecordingScreens : public ScreenProvider {
  public:
    Screen* Open(std::string&) override {
        ++opened;
        return &screen;
    }
    void Release() override {}
    // The screen's own time, asked for before the screen is opened as well.
    std::chrono::steady_clock::time_point Now() override { return screen.Now(); }
    HookedScreen screen{25};
    int opened = 0;
};

// An issue whose masthead gives its volume, number and date, with two articles, the second of
// 60 lines so that its viewer can scroll.
std::string IssueText(const std::string& masthead) {
    const std::string section_rule(72, '=');
    std::string text = masthead + "\r\n\r\n" + section_rule + "\r\nArticles\r\n" + section_rule +
                       "\r\nFIRST\r\nby Ann\r\nshort\r\n" + std::string(70, '-') +
                       "\r\nSECOND\r\nby Bob\r\n";
    for (int i = 1; i <= 60; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

const std::string kDown = "\xE0\x50";

// A collection as users keep one: a yearly folder, a ZIP of a year and an old LZH archive
// (whose level-0 member names read in lower case), and the user's own folders for the state
// and the cache.
struct Collection {
    TempDir dir;
    fs::path lib;
    UserEnvironment env;

    Collection() : lib(dir.path() / "lib") {
        fs::create_directories(lib / "1995");
        fs::create_directories(lib / "old");
        testing::WriteFile(lib / "1995" / "FIDO1227.NWS",
                           IssueText("Volume 12, Number 27                  3 Jul 1995"));
        testing::WriteFile(
            lib / "1998.zip",
            testing::WriteArchive(testing::ArchiveFormat::kZipDeflate,
                                  {{"FIDO1542.TXT",
                                    IssueText("Volume 15, Number 42    19 Oct 1998"), false,
                                    ""}}));
        testing::LzhMember member;
        member.name = "FIDO0610.NWS";
        member.data = IssueText("Volume 6, Number 10    10 Mar 1989");
        testing::WriteFile(lib / "old" / "fido610.lzh", testing::LzhArchive({member}));
        env.home = (dir.path() / "home").string();
        env.state_home = (dir.path() / "state").string();
        env.cache_home = (dir.path() / "cache").string();
        env.config_home = (dir.path() / "config").string();
    }

    fs::path PlacesFile() const { return dir.path() / "state" / "quire" / "places.db"; }
};

struct LibraryRun {
    RecordingScreens screens;
    std::string out;
    int status = -1;

    void In(const fs::path& cwd, const UserEnvironment& env, const std::vector<std::string>& args,
            const std::string& keys) {
        screens.screen.PushKeys(keys);
        out += testing::OutputInDirectory(cwd, [&](std::FILE* file) {
            status = RunProgram(args, env, screens, file, stderr);
        });
        EXPECT_EQ(screens.screen.pending_keys(), 0u);
    }
    const MemoryScreen& At(std::size_t key) const { return screens.screen.screen_at_key.at(key); }
};

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The library's rows as shown, and the row highlighted.
std::vector<std::string> Rows(const MemoryScreen& screen, int count) {
    std::vector<std::string> rows;
    for (int r = 1; r <= count; ++r) {
        rows.push_back(Trimmed(screen.Text(r, 2, 76)));
    }
    return rows;
}

int Highlighted(const MemoryScreen& screen) {
    for (int r = 1; r <= 22; ++r) {
        if (screen.At(r, 2).attr == kHighlightAttr) {
            return r;
        }
    }
    return 0;
}

bool Shows(const MemoryScreen& screen, int row, const std::string& text) {
    return screen.Text(row).find(text) != std::string::npos;
}

TEST(Library, FoldersAndArchivesInVolumeOrder) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"quire", "-l", "lib"}, {"quire", "--library", "lib"}}) {
        Collection c;
        LibraryRun run;
        run.In(c.dir.path(), c.env, args, "\x1b");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        const MemoryScreen& shown = run.At(0);
        EXPECT_TRUE(Shows(shown, 0, " Library "));
        EXPECT_TRUE(Shows(shown, 23, "lib"));
        const std::vector<std::string> expected = {
            "N  6-10  1989-03-10    2 articles  old/fido610.lzh:fido0610.nws",
            "N 12-27  1995-07-03    2 articles  1995/FIDO1227.NWS",
            "N 15-42  1998-10-19    2 articles  1998.zip:FIDO1542.TXT",
            "",
        };
        EXPECT_EQ(Rows(shown, 4), expected);
        EXPECT_EQ(run.screens.screen.status_at_key[0], kLibraryStatus);
        EXPECT_EQ(run.screens.screen.cursor_row(), 24);
    }
}

// } and { go through the library's order, into and out of archive members; at either end they
// beep; Esc brings the library back with the issue read last selected and marked read.
TEST(Library, FromIssueToIssueAndBack) {
    Collection c;
    LibraryRun run;
    // Go to 12-27, open it, } to the ZIP's member, } (the last: a beep), { { to the LZH's,
    // { (the first: a beep), Enter and } in its viewer, to 12-27's browser; Esc back to the
    // library, and Esc to end.
    run.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "1227\r\r}}{{{\r}\x1b\x1b");
    EXPECT_EQ(run.status, 0);
    const std::size_t open = 6;  // the key read first in the browser: after 1227, Enter, Enter
    const std::vector<std::string> captions = {"1995/FIDO1227.NWS", "1998.zip:FIDO1542.TXT",
                                               "1998.zip:FIDO1542.TXT", "1995/FIDO1227.NWS",
                                               "old/fido610.lzh:fido0610.nws",
                                               "old/fido610.lzh:fido0610.nws"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        EXPECT_TRUE(Shows(run.At(open + i), 23, captions[i]))
            << i << ": " << run.At(open + i).Text(23);
        EXPECT_TRUE(Shows(run.At(open + i), 0, " Sections "));
    }
    // Enter in the first section's viewer, } from there to 12-27's browser.
    EXPECT_TRUE(Shows(run.At(open + 7), 23, "1995/FIDO1227.NWS"));
    const MemoryScreen& back = run.At(open + 8);
    EXPECT_TRUE(Shows(back, 0, " Library "));
    EXPECT_EQ(Highlighted(back), 2);
    const std::vector<std::string> marks = {
        "   6-10  1989-03-10    2 articles  old/fido610.lzh:fido0610.nws",
        "  12-27  1995-07-03    2 articles  1995/FIDO1227.NWS",
        "  15-42  1998-10-19    2 articles  1998.zip:FIDO1542.TXT"};
    EXPECT_EQ(Rows(back, 3), marks);
    const std::vector<MemoryScreen::BeepRecord> beeps = {{50, 10}, {50, 10}};
    EXPECT_EQ(run.screens.screen.beeps(), beeps);
}

// Each issue opens where the reader left it in an earlier run: the list, the piece, the top
// line; a copy of the same bytes elsewhere shares the place.
TEST(Library, PlacesAreKeptFromRunToRun) {
    Collection c;
    {
        LibraryRun first;
        // 12-27: the Articles list, the second article, five lines down, then out.
        first.In(c.dir.path(), c.env, {"quire", "-l", "lib"},
                 kDown + "\ra" + kDown + "\r" + kDown + kDown + kDown + kDown + kDown +
                     "\x1b\x1b\x1b");
        EXPECT_EQ(first.status, 0);
    }
    fs::copy_file(c.lib / "1995" / "FIDO1227.NWS", c.lib / "copy.nws");
    LibraryRun again;
    // The keys come once the library shows, not while the rest is indexed: each pause holds
    // them back from the indexing's watch for a while, and the library passes over them.
    for (int i = 0; i < 50; ++i) {
        again.screens.screen.PushPause();
    }
    again.In(c.dir.path(), c.env, {"quire", "-l", "lib/1995"}, "\r\r\x1b\x1b\x1b");
    const MemoryScreen& browser = again.At(1);
    EXPECT_TRUE(Shows(browser, 0, " Articles ")) << browser.Text(0);
    EXPECT_EQ(Highlighted(browser), 2);
    EXPECT_EQ(again.screens.screen.status_at_key[2].substr(0, 26), " 62 total lines   6-27   [")
        << again.screens.screen.status_at_key[2];
    EXPECT_EQ(Trimmed(again.At(0).Text(1, 2, 76)),
              "  12-27  1995-07-03    2 articles  FIDO1227.NWS");
}

// An issue changed on disk while its library shows: Enter reads what the file holds now, its
// line says so once back, and its place is kept for those bytes, so the next start (which
// indexes it again) finds it opened.
TEST(Library, AnIssueChangedWhileTheLibraryShows) {
    Collection c;
    const fs::path issue = c.lib / "1995" / "FIDO1227.NWS";
    {
        LibraryRun run;
        run.screens.screen.on_key = [&](std::size_t key) {
            if (key == 0) {
                testing::WriteFile(issue, IssueText("Volume 12, Number 27   3 Jul 1995") +
                                              std::string(70, '-') + "\r\nTHIRD\r\nby Cy\r\n");
            }
        };
        // 12-27, its articles, then out.
        run.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, kDown + "\ra\x1b\x1b");
        EXPECT_EQ(run.status, 0);
        const MemoryScreen& articles = run.At(4);
        EXPECT_TRUE(Shows(articles, 0, " Articles ")) << articles.Picture();
        EXPECT_TRUE(Shows(articles, 3, "THIRD")) << articles.Picture();
        EXPECT_EQ(Rows(run.At(5), 3)[1], "  12-27  1995-07-03    3 articles  1995/FIDO1227.NWS")
            << "indexed again";
    }
    LibraryRun again;
    again.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "\x1b");
    EXPECT_EQ(Rows(again.At(0), 3)[1], "  12-27  1995-07-03    3 articles  1995/FIDO1227.NWS");
}

TEST(Library, ADamagedPlacesFileIsSaidAndLeftAsItWas) {
    Collection c;
    fs::create_directories(c.PlacesFile().parent_path());
    const std::string junk(3000, 'j');
    testing::WriteFile(c.PlacesFile(), junk);
    LibraryRun run;
    run.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "\r\x1b" "x\x1b");
    EXPECT_EQ(run.screens.screen.status_at_key[0], " Places are not saved: file is not a database");
    EXPECT_EQ(run.screens.screen.status_at_key[2], kLibraryStatus) << "said once";
    EXPECT_EQ(testing::ReadFile(c.PlacesFile()), junk);
    EXPECT_TRUE(Shows(run.At(2), 1, "N  6-10")) << "nothing kept, nothing marked";
}

TEST(Library, NamesAndArchivesGiven) {
    TempDir dir;
    UserEnvironment env;
    env.state_home = (dir.path() / "state").string();
    env.cache_home = (dir.path() / "cache").string();
    const fs::path here = dir.path() / "here";
    fs::create_directories(here);
    for (const char* name : {"A.NWS", "B.NWS", "C.NWS"}) {
        testing::WriteFile(here / name, IssueText(std::string("Issue ") + name));
    }
    const auto zip = [&](const std::string& name, const std::vector<std::string>& members) {
        std::vector<testing::ArchiveFile> files;
        for (const std::string& member : members) {
            files.push_back({member, IssueText("Volume 13, Number " + member.substr(6, 2)),
                             false, ""});
        }
        testing::WriteFile(here / name,
                           testing::WriteArchive(testing::ArchiveFormat::kZipDeflate, files));
    };
    zip("ONE.ZIP", {"FIDO1301.NWS"});
    zip("TWO.ZIP", {"FIDO1302.NWS", "FIDO1303.NWS"});
    zip("NONE.ZIP", {"README.DOC"});
    testing::WriteFile(here / "NOTES.NWS", "no masthead here\r\n");
    const std::string cwd = fs::canonical(here).string();

    struct {
        const char* name;
        std::vector<std::string> args;
        std::string keys;
        std::string title;    // of the first screen
        std::string caption;  // its bottom border
        int listed;           // rows of the library; -1: none shown
        int status;
        std::string out;
    } cases[] = {
        {"three_names", {"A.NWS", "B.NWS", "C.NWS"}, "\x1b", " Library ", cwd, 3, 0, ""},
        {"names_skipped", {"A.NWS", "MISSING.NWS"}, "\x1b", " Sections ", "A.NWS", -1, 0, ""},
        {"an_archive_of_one", {"ONE.ZIP"}, "\x1b", " Sections ", "ONE.ZIP:FIDO1301.NWS", -1, 0,
         ""},
        {"an_archive_of_two", {"TWO.ZIP"}, "\x1b", " Library ", "TWO.ZIP", 2, 0, ""},
        {"an_archive_of_none", {"NONE.ZIP"}, "", "", "", -1, 1,
         "quire: no newsletters in NONE.ZIP\n"},
        {"no_issue_among_the_names", {"MISSING.NWS", "ALSO.NWS"}, "", "", "", -1, 0,
         "quire: no newsletters in " + cwd + "\n"},
        {"a_named_file_counts_whatever_it_holds", {"NOTES.NWS", "ONE.ZIP"}, "\x1b", " Library ",
         cwd, 2, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"quire"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        LibraryRun run;
        run.In(here, env, args, c.keys);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        if (c.keys.empty()) {
            if (c.status == 0) {
                EXPECT_EQ(run.screens.opened, 0) << "no file to read: the display is never taken";
            }
            continue;
        }
        const MemoryScreen& shown = run.At(0);
        EXPECT_TRUE(Shows(shown, 0, c.title)) << shown.Text(0);
        EXPECT_TRUE(Shows(shown, 23, c.caption)) << shown.Text(23);
        if (c.listed > 0) {
            EXPECT_NE(Trimmed(shown.Text(c.listed, 2, 76)), "");
            EXPECT_EQ(Trimmed(shown.Text(c.listed + 1, 2, 76)), "");
        }
    }
}

TEST(Library, NothingToList) {
    TempDir dir;
    fs::create_directories(dir.path() / "empty" / "sub");
    testing::WriteFile(dir.path() / "empty" / "sub" / "notes.txt", "no masthead\r\n");
    UserEnvironment env;
    env.cache_home = (dir.path() / "cache").string();
    LibraryRun run;
    run.In(dir.path(), env, {"quire", "-l", "empty"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "quire: no newsletters in empty\n");
    // Files that only look like issues, below a folder the chooser finds nothing in: the
    // display is never taken.
    EXPECT_EQ(run.screens.opened, 0);
    LibraryRun chooser;
    chooser.In(dir.path(), env, {"quire", "empty"}, "");
    EXPECT_EQ(chooser.status, 0);
    EXPECT_EQ(chooser.out, "quire: no newsletters here\n");
    EXPECT_EQ(chooser.screens.opened, 0);
    LibraryRun missing;
    missing.In(dir.path(), env, {"quire", "-l", "nowhere"}, "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "quire: cannot enter \"nowhere\": No such file or directory\n");
    EXPECT_EQ(missing.screens.opened, 0);
}

// quire DIR, where the chooser has nothing to offer but the folders below hold issues.
TEST(Library, ADirectoryWithIssuesOnlyBelowIt) {
    Collection c;
    LibraryRun run;
    run.In(c.dir.path(), c.env, {"quire", "lib"}, "\x1b");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Shows(run.At(0), 0, " Library "));
    EXPECT_EQ(Rows(run.At(0), 3)[1], "N 12-27  1995-07-03    2 articles  1995/FIDO1227.NWS");
}

// The library's first open fills the search index in the cache, archive members too.
TEST(Library, TheFirstOpenFillsTheSearchIndex) {
    Collection c;
    LibraryRun run;
    run.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "\x1b");
    ASSERT_EQ(run.status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((c.dir.path() / "cache" / "quire" / "library.db").c_str(), &db),
              SQLITE_OK);
    {
        std::optional<SearchIndex> index = SearchIndex::Open(db, nullptr);
        ASSERT_TRUE(index);
        // "short" is the first article's only line in each of the three issues.
        const auto hits = index->Find(ParseQuery("short").root, HitOrder::kIssueThenOffset);
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->size(), 3u);
        const auto none = index->Find(ParseQuery("\"short second\"").root,
                                      HitOrder::kIssueThenOffset);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());  // an article rule lies between: another piece
    }
    sqlite3_close(db);
}

// The search of the library, Enter on a piece found, ] to the next, N past its last match,
// Esc back to the results with that piece selected, Esc to the library, Esc to end.
TEST(Library, SearchReadAPieceFoundAndBack) {
    Collection c;
    LibraryRun run;
    const std::string query = "\"line 12\"";
    run.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "/" + query + "\r\r]n\x1b\x1b\x1b");
    EXPECT_EQ(run.status, 0);
    const std::size_t results = 1 + query.size() + 1;  // the first key read in the results
    const MemoryScreen& found = run.At(results);
    EXPECT_TRUE(Shows(found, 0, " Found: \"line 12\" "));
    EXPECT_TRUE(Shows(found, 23, " 3 pieces in 3 issues, in order "));
    const std::vector<std::string> rows = {
        " 6-10  1989-03-10  \"SECOND\" by Bob (62)",
        "12-27  1995-07-03  \"SECOND\" by Bob (62)",
        "15-42  1998-10-19  \"SECOND\" by Bob (62)",
        "",
    };
    EXPECT_EQ(Rows(found, 4), rows);
    // Each piece opens with the line that holds the phrase on top, the phrase marked.
    const std::vector<std::string> captions = {"old/fido610.lzh:fido0610.nws", "1995/FIDO1227.NWS"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const MemoryScreen& viewer = run.At(results + 1 + i);
        EXPECT_TRUE(Shows(viewer, 23, captions[i])) << viewer.Text(23);
        EXPECT_EQ(Trimmed(viewer.Text(1, 2, 76)), "line 12");
        EXPECT_TRUE(viewer.AllAttr(1, 2, 8, kHighlightAttr));
        EXPECT_TRUE(viewer.AllAttr(1, 9, 76, kFrameAttr));
        EXPECT_TRUE(viewer.AllAttr(2, 2, 76, kFrameAttr)) << "line 13 holds no match";
    }
    EXPECT_EQ(run.screens.screen.status_at_key.at(results + 3), " Not found");
    const MemoryScreen& back = run.At(results + 4);
    EXPECT_TRUE(Shows(back, 0, " Found: "));
    EXPECT_EQ(Highlighted(back), 2);
    EXPECT_TRUE(Shows(run.At(results + 5), 0, " Library "));
    const std::vector<MemoryScreen::BeepRecord> beeps = {{50, 10}};
    EXPECT_EQ(run.screens.screen.beeps(), beeps);
}

// } and { in a piece found open the next and previous issue of the library in its browser, as
// from the library; Esc there returns to the library with that issue selected.
TEST(Library, BracesFromAPieceFoundOpenTheNeighbouringIssues) {
    struct {
        const char* name;
        std::string keys;  // in the viewer of 12-27's piece found
        std::string caption;
        int selected;  // back in the library
    } cases[] = {
        {"next", "}", "1998.zip:FIDO1542.TXT", 3},
        {"previous", "{", "old/fido610.lzh:fido0610.nws", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collection lib;
        LibraryRun run;
        run.In(lib.dir.path(), lib.env, {"quire", "-l", "lib"},
               "/bob\r" + kDown + "\r" + c.keys + "\x1b\x1b");
        const std::size_t browser = 1 + 3 + 1 + 2 + 1 + 1;  // /bob, Enter, Down, Enter, the brace
        EXPECT_TRUE(Shows(run.At(browser), 0, " Sections "));
        EXPECT_TRUE(Shows(run.At(browser), 23, c.caption)) << run.At(browser).Text(23);
        EXPECT_TRUE(Shows(run.At(browser + 1), 0, " Library "));
        EXPECT_EQ(Highlighted(run.At(browser + 1)), c.selected);
    }
}

// An issue changed or deleted between the search and Enter: why it cannot open is said until
// the next key, and the results stay as they were.
TEST(Library, AnIssueChangedAfterTheSearchIsNotOpened) {
    struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string said;
    } cases[] = {
        {"deleted", [](const fs::path& file) { fs::remove(file); },
         " Can't open 1995/FIDO1227.NWS: No such file or directory"},
        {"changed_and_moved_on",
         [](const fs::path& file) {
             testing::WriteFile(file, IssueText("Volume 12, Number 27      4 Jul 1995"));
         },
         " Can't open 1995/FIDO1227.NWS: it changed since the search"},
        {"changed_with_its_pieces_where_they_were",
         [](const fs::path& file) {
             testing::WriteFile(file,
                                IssueText("Volume 12, Number 27                  4 Jul 1995"));
         },
         " Can't open 1995/FIDO1227.NWS: it changed since the search"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collection lib;
        LibraryRun run;
        const std::size_t results = 1 + std::string("line").size() + 1;
        run.screens.screen.on_key = [&](std::size_t key) {
            if (key == results) {
                c.change(lib.lib / "1995" / "FIDO1227.NWS");
            }
        };
        // Down to 12-27's piece, Enter, then a key that clears the message.
        run.In(lib.dir.path(), lib.env, {"quire", "-l", "lib"},
               "/line\r" + kDown + "\r" + kDown + "\x1b\x1b");
        const std::vector<std::string>& said = run.screens.screen.status_at_key;
        const std::size_t after_enter = results + 2 + 1;
        EXPECT_EQ(said.at(after_enter), c.said);
        EXPECT_NE(said.at(after_enter + 2), c.said);
        const MemoryScreen& stayed = run.At(after_enter);
        EXPECT_TRUE(Shows(stayed, 0, " Found: line "));
        EXPECT_EQ(Highlighted(stayed), 2);
        EXPECT_EQ(run.screens.screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 100}}));
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Esc while a library is indexed stops it: the library lists what was read and the rest by
// name, says how far it got, and the next start goes on from there. An issue listed by name
// and opened shows as opened once back. The indexing hears keys only once its box is due,
// half a second in: the collection is large enough to take longer than that here.
TEST(Library, IndexingStoppedAndGoneOnWith) {
    Collection c;
    constexpr int kIssues = 1000;
    for (int i = 0; i < kIssues; ++i) {
        testing::WriteFile(c.lib / "1995" / ("ISSUE" + std::to_string(i) + ".NWS"),
                           IssueText("Volume 12, Number 27                  3 Jul 1995"));
    }
    LibraryRun stopped;
    // The indexing takes time by its steps, a millisecond for each look at the clock, so that
    // its box is up and under way when the Esc is read, however fast the build.
    stopped.screens.screen.time_per_look = std::chrono::milliseconds(1);
    // Esc, then End (an issue listed by name), Enter, Esc back, Esc.
    stopped.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "\x1b\xE0\x4F\r\x1b\x1b");
    // The first key read is the Esc that the indexing hears; the library's comes next.
    const std::string& said = stopped.screens.screen.status_at_key.at(1);
    ASSERT_EQ(said.substr(0, 19), " Indexing stopped: ") << said;
    EXPECT_TRUE(said.ends_with(" of 1,003 issues")) << said;
    bool by_name = false;
    for (int r = 1; r <= 22; ++r) {
        by_name = by_name || stopped.At(1).Text(r).find("  ? articles") != std::string::npos;
    }
    EXPECT_TRUE(by_name) << stopped.At(1).Picture();
    // Each byte read counts: End is two.
    const MemoryScreen& before = stopped.At(3);  // after End: the last, listed by name
    const int last = Highlighted(before);
    ASSERT_GT(last, 0) << before.Picture();
    EXPECT_EQ(before.Text(last, 2, 14), "N ?" "?-?" "?  ?" "???") << before.Picture();
    EXPECT_NE(before.Text(last).find("  ? articles"), std::string::npos) << before.Picture();
    const MemoryScreen& back = stopped.At(5);  // after Esc from its browser
    EXPECT_TRUE(Shows(back, 0, " Library ")) << back.Picture();
    EXPECT_EQ(Highlighted(back), last);
    EXPECT_EQ(back.Text(last, 2, 3), "  ") << back.Picture();

    LibraryRun again;
    // The keys come once the library shows, not while the rest is indexed: each pause holds
    // them back from the indexing's watch for a while, and the library passes over them.
    for (int i = 0; i < 50; ++i) {
        again.screens.screen.PushPause();
    }
    again.In(c.dir.path(), c.env, {"quire", "-l", "lib"}, "\xE0\x4F\x1b");  // End, Esc
    EXPECT_EQ(again.screens.screen.status_at_key.at(0), kLibraryStatus);
    for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(again.At(2).Text(r).find("  ? articles"), std::string::npos) << r;
    }
}

}  // namespace
}  // namespace quire
