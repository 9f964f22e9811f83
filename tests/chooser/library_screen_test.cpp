#include "chooser/library_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chooser/results_screen.h"
#include "console/console.h"
#include "support/recording_screen.h"

namespace quire {
namespace {

// Builds an entry without a file behind it. An empty optional stands for a part that is not known.
CatalogueEntry Entry(std::optional<int> volume, std::optional<int> number,
                     std::optional<IssueDate> date, std::optional<int> articles,
                     const std::string& where, int hidden = 0) {
    CatalogueEntry entry;
    entry.volume = volume;
    entry.number = number;
    entry.date = date;
    entry.articles = articles;
    entry.hidden = hidden;
    entry.where = where;
    // The identity is made up from the path: its length, and a hash that tells paths of equal
    // length apart. LibraryRun relies on the length to decide which issues count as opened.
    entry.bytes = IssueBytes{where.size(), std::hash<std::string>{}(where)};
    return entry;
}

// N marks an issue never opened. The volume is padded with a blank and the number with a zero, so
// 6 and 10 give " 6-10" and 1 and 1 give " 1-01". An unknown article count shows as ?, which is
// not the same as 0. Control bytes in a path are written out as \x1b or \x0a, so that a file name
// cannot steer the terminal.
TEST(LibraryLine, EachPartInItsColumns) {
    // The question marks are escaped because two of them followed by a dash form a trigraph, which
    // some language modes replace with a tilde.
    struct {
        const char* name;
        CatalogueEntry entry;
        bool opened;
        std::string line;
    } cases[] = {
        {"never_opened", Entry(12, 27, IssueDate{1995, 7, 3}, 14, "1995/FIDO1227.NWS"), false,
         "N 12-27  1995-07-03   14 articles  1995/FIDO1227.NWS"},
        {"opened_member", Entry(15, 42, IssueDate{1998, 10, 19}, 9, "1998.zip:FIDO1542.TXT"), true,
         "  15-42  1998-10-19    9 articles  1998.zip:FIDO1542.TXT"},
        {"no_date_and_hidden", Entry(6, 10, std::nullopt, 2, "old/fido610.nws", 1), false,
         "N  6-10  \?\?\?\?-\?\?-\?\?    2 articles, 1 hidden  old/fido610.nws"},
        {"one_article", Entry(1, 1, IssueDate{1984, 12, 1}, 1, "FIDO0101.NWS"), true,
         "   1-01  1984-12-01    1 article  FIDO0101.NWS"},
        {"unknown_number", Entry(std::nullopt, std::nullopt, std::nullopt, 0, "notes.txt"), true,
         "  \?\?-\?\?  \?\?\?\?-\?\?-\?\?    0 articles  notes.txt"},
        {"not_indexed_yet", Entry(13, 3, std::nullopt, std::nullopt, "FIDO1303.NWS"), false,
         "N 13-03  \?\?\?\?-\?\?-\?\?    ? articles  FIDO1303.NWS"},
        {"control_bytes_escaped", Entry(9, 20, std::nullopt, 3, "x.zip:a\x1b[2Jb\n.nws"), true,
         "   9-20  \?\?\?\?-\?\?-\?\?    3 articles  x.zip:a\\x1b[2Jb\\x0a.nws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryLine(c.entry, c.opened), c.line);
    }
}

// A library in library order, with a repeated number and an issue dated in the year before
// its volume's others, as real issues are.
std::vector<CatalogueEntry> Shelf() {
    return {
        Entry(1, 1, IssueDate{1984, 12, 1}, 3, "FIDO0101.NWS"),
        Entry(9, 27, IssueDate{1992, 7, 6}, 5, "FIDO0927.NWS"),
        Entry(12, 27, IssueDate{1995, 7, 3}, 14, "1995/FIDO1227.NWS"),
        Entry(12, 27, IssueDate{1995, 7, 10}, 2, "1995/again.nws"),
        Entry(13, 1, IssueDate{1995, 12, 31}, 4, "FIDO1301.NWS"),
        Entry(19, 5, IssueDate{2002, 2, 4}, 4, "2002.zip:FIDO1905.TXT"),
        Entry(20, 1, IssueDate{2003, 1, 6}, 4, "2003.zip:FIDO2001.TXT"),
        Entry(std::nullopt, std::nullopt, std::nullopt, 1, "misc/notes.txt"),
    };
}

// Four digits from 1984 on are tried as a year: 1995 finds entry 2 by its date, not volume 19,
// number 95. Otherwise the last two digits are the number, so 927 is volume 9, number 27. A date
// finds the first issue on or after it: 1995-07-04 gives the one of 1995-07-10, and 1995-08 the
// one of 1995-12-31. Nothing is dated after 2003, so 2004-01 finds nothing. A month needs two
// digits, and stray characters spoil the whole text.
TEST(FindIssue, EveryFormOfGoTo) {
    const std::vector<CatalogueEntry> shelf = Shelf();
    struct {
        const char* text;
        std::optional<std::size_t> found;
    } cases[] = {
        {"1227", 2},         // the first of a repeated number
        {"927", 1},          {"0927", 1},     {"12-27", 2},     {"12/27", 2},
        {"1-1", 0},          {"101", 0},      {"19-05", 5},     {"20/01", 6},
        {"1995", 2},         // a year: its first issue in library order
        {"1984", 0},         {"2003", 6},     {"1996", std::nullopt},
        {"1983", std::nullopt},  // below 1984: volume 19, number 83
        {"1995-07", 2},      {"1995-07-04", 3}, {"1995-08", 4}, {"1995-07-03", 2},
        {"2004-01", std::nullopt},
        {"12-28", std::nullopt}, {"27", std::nullopt}, {"", std::nullopt},
        {"12-", std::nullopt},   {"x12", std::nullopt}, {"12-2a", std::nullopt},
        {"1995-7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindIssue(shelf, c.text), c.found);
    }
}

// One run of the library screen with what goes in and what comes out. Tests change the view before
// Run and read the screen, the view and the choice after it.
struct LibraryRun {
    testing::RecordingScreen screen{25};
    std::vector<CatalogueEntry> entries = Shelf();
    LibraryView view;
    LibraryChoice choice;

    LibraryRun() {
        view.caption = "fidonews";
        // Paths of 12 characters count as opened, since Entry uses the path's length as the length
        // of the issue. On the shelf these are entries 0, 1 and 4, so both kinds of line appear.
        view.opened = [](const IssueBytes& bytes) { return bytes.length == 12; };
    }
    void Run(const std::string& keys, std::size_t selected = 0) {
        screen.PushKeys(keys);
        choice = ChooseFromLibrary(screen, entries, view, selected);
        // Every byte of the script has to be read, or the screen ended before the test meant it
        // to.
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
    // Takes the screen as an argument so that it works on a recorded picture as well as on the
    // final one. It returns 0 when no list row is highlighted.
    int HighlightedRow(const MemoryScreen& shown) const {
        for (int r = 1; r <= 22; ++r) {
            if (shown.At(r, 2).attr == kHighlightAttr) {
                return r;
            }
        }
        return 0;
    }
};

// A text of blanks alone becomes empty, because npos + 1 wraps to 0.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(LibraryScreen, FrameLinesAndStatus) {
    LibraryRun run;
    run.Run("\r");
    // The picture as Enter was read, which is the first one drawn, before any key had an effect.
    const MemoryScreen& shown = run.screen.screen_at_key[0];
    EXPECT_NE(shown.Text(0).find(" Library "), std::string::npos);
    EXPECT_NE(shown.Text(23).find("fidonews"), std::string::npos) << shown.Text(23);
    EXPECT_EQ(run.screen.status_at_key[0],
              " [Enter] = Open   [0-9] = Go to   [/] = Search   [F1] = Keys   [Esc] = Exit");
    for (std::size_t i = 0; i < run.entries.size(); ++i) {
        // The same rule as the view's opened function, worked out from the path.
        const bool opened = run.entries[i].where.size() == 12;
        EXPECT_EQ(Trimmed(shown.Text(static_cast<int>(i) + 1, 2, 76)),
                  LibraryLine(run.entries[i], opened));
    }
    EXPECT_EQ(Trimmed(shown.Text(1, 2, 76)), "   1-01  1984-12-01    3 articles  FIDO0101.NWS");
    EXPECT_EQ(run.HighlightedRow(shown), 1);
    EXPECT_EQ(run.choice.outcome, Outcome::kLeave);
    EXPECT_EQ(run.choice.entry, std::optional<std::size_t>(0));
}

// Leaving without a choice and opening an issue both give kLeave; only the entry tells them apart.
// The keys that end the program give no entry.
TEST(LibraryScreen, KeysThatEndItOrOpenAnIssue) {
    // Special keys arrive as two bytes, a lead byte of E0 or 0 and then a code. Those that start
    // with 0 are built with a length of 2, since a plain C string would end at the zero byte.
    const std::string down = "\xE0\x50";
    struct {
        const char* name;
        std::string keys;
        std::size_t selected;
        Outcome outcome;
        std::optional<std::size_t> entry;
    } cases[] = {
        {"enter_opens_the_selected", down + down + "\r", 0, Outcome::kLeave, 2},
        {"starts_where_asked", "\r", 5, Outcome::kLeave, 5},
        {"esc_leaves", "\x1b", 0, Outcome::kLeave, std::nullopt},
        {"q_leaves", "q", 0, Outcome::kLeave, std::nullopt},
        {"alt_x_ends", std::string("\0\x2d", 2), 0, Outcome::kEndProgram, std::nullopt},
        {"f3_ends", std::string("\0\x3d", 2), 0, Outcome::kEndProgram, std::nullopt},
        {"end_then_enter", "\xE0\x4F\r", 0, Outcome::kLeave, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRun run;
        run.Run(c.keys, c.selected);
        EXPECT_EQ(run.choice.outcome, c.outcome);
        EXPECT_EQ(run.choice.entry, c.entry);
        EXPECT_TRUE(run.screen.beeps().empty());
    }
}

// The first character typed opens the prompt and is already part of its text. One Enter goes to
// the issue and the next opens it, so the entry returned shows where the selection landed. Two
// backspaces empty 13 without closing the prompt, and 2003 then finds entry 6. After Esc or a
// failed search the selection stays on entry 0.
TEST(LibraryScreen, GoToIssue) {
    struct {
        const char* name;
        std::string keys;  // ending in Enter on the issue gone to
        std::string prompt;  // the status line at the second key
        std::optional<std::size_t> entry;
        int beeps;
    } cases[] = {
        {"a_number", "1227\r\r", " Go to issue: 1", 2, 0},
        {"a_volume_and_number", "20/01\r\r", " Go to issue: 2", 6, 0},
        {"a_year", "1995\r\r", " Go to issue: 1", 2, 0},
        {"a_date", "1995-07-04\r\r", " Go to issue: 1", 3, 0},
        {"backspace_and_again", "13\b\b2003\r\r", " Go to issue: 1", 6, 0},
        {"esc_cancels", "12\x1b\r", " Go to issue: 1", 0, 0},
        {"not_found_stays", "1996\r\r", " Go to issue: 1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRun run;
        run.Run(c.keys);
        // Index 1 is the moment after the first character was taken, so the prompt shows just that
        // one.
        EXPECT_EQ(run.screen.status_at_key[1], c.prompt);
        EXPECT_EQ(run.choice.entry, c.entry);
        EXPECT_EQ(run.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        if (c.beeps > 0) {
            EXPECT_EQ(run.screen.beeps()[0], (MemoryScreen::BeepRecord{50, 10}));
            // The message is still there when the last Enter is read, since no other key has come
            // in between.
            EXPECT_EQ(run.screen.status_at_key.back(), " Not found");
        }
    }
}

TEST(LibraryScreen, NoticesOneAfterTheOtherAndTheLeftOutAfterTheKeys) {
    LibraryRun run;
    const std::string left_out = " 3 files left out: 2 damaged, 1 unsupported method";
    run.view.left_out = left_out;
    run.view.notices = {left_out, " Places are not saved: file is not a database"};
    const std::string down = "\xE0\x50";
    // The bytes are Down at 0 and 1, Down at 2 and 3, F1 at 4 and 5, the x that closes the keys
    // list at 6, and Esc at 7. The indexes below follow from this.
    run.Run(down + down + "\xE0\x3B" "x\x1b");
    const auto& status = run.screen.status_at_key;
    // Each key press uses up one notice: the first shows until the first Down, the second until
    // the next, and then the usual status line returns.
    EXPECT_EQ(status[0], left_out);
    EXPECT_EQ(status[2], " Places are not saved: file is not a database");
    EXPECT_EQ(status[4], kLibraryStatus);
    // The keys list: the screen's keys, the list's, and what was left out at its end.
    const MemoryScreen& keys = run.screen.screen_at_key[6];
    EXPECT_NE(keys.Text(0).find(" Keys "), std::string::npos);
    EXPECT_EQ(Trimmed(keys.Text(1, 2, 76)).substr(0, 5), "Enter");
    EXPECT_EQ(Trimmed(keys.Text(2, 2, 76)).substr(0, 3), "0-9");
    bool found = false;
    for (int r = 1; r <= 22; ++r) {
        // The leading blank belongs to the status line, so it is dropped before looking for the
        // text in the list.
        found = found || keys.Text(r).find(left_out.substr(1)) != std::string::npos;
    }
    EXPECT_TRUE(found) << keys.Picture();
    // The screen takes the notices out of the caller's view, so opening the library again with the
    // same view does not repeat them.
    EXPECT_TRUE(run.view.notices.empty()) << "said once";
    // Both Downs moved the selection from row 1 to row 3, so a notice does not swallow the key
    // that clears it.
    EXPECT_EQ(run.HighlightedRow(run.screen), 3);
}

// Stands in for the program's search: what each text finds, as the test says.
class ShelfSearcher : public LibrarySearcher {
  public:
    // Notes each text in order and gives the same answer to all of them, so a test can see both
    // what was searched for and how often.
    Found Find(std::string_view text, JobProgress&) override {
        asked.emplace_back(text);
        return answer;
    }
    LibraryFindings BestFirst(JobProgress&) override { return {}; }
    std::string LineOf(const FoundPiece&) override { return "NEWS (9)"; }
    // With open_issue set, the results end by asking the library to open that issue; without it
    // they name none.
    ResultEnd Open(const std::vector<FoundPiece>&, std::size_t at) override {
        return ResultEnd{Outcome::kLeave, at, open_issue, ""};
    }
    bool Incomplete() const override { return false; }

    Found answer;
    std::optional<std::size_t> open_issue;
    std::vector<std::string> asked;
};

TEST(LibraryScreen, SearchAllIssues) {
    // One piece found, in entry 2 of the shelf.
    const LibraryFindings one{LibraryFindings::End::kDone, {{2, 40}}};
    struct {
        const char* name;
        std::string keys;  // the library is left with Esc after them
        LibrarySearcher::Found answer;
        std::vector<std::string> asked;
        std::string said;  // the status line as the last key was read
        int beeps;
    } cases[] = {
        {"nothing_found", "/zone\r", {}, {"zone"}, " Not found", 1},
        {"a_bad_query_says_why", "/\"zone\r", {" Bad search: unclosed quote", {}}, {"\"zone"},
         " Bad search: unclosed quote", 0},
        {"cancelled", "/zone\r", {"", {LibraryFindings::End::kStopped, {}}}, {"zone"},
         " Search cancelled", 0},
        {"esc_in_the_prompt_searches_nothing", "/zone\x1b", {}, {}, "", 0},
        {"an_empty_text_searches_the_last_again", "/zone\r/\r", {}, {"zone", "zone"},
         " Not found", 2},
        {"an_empty_text_before_any_search", "/\r", {}, {}, "", 0},
        {"the_results_and_back", "/news\r\x1b", {"", one}, {"news"}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRun run;
        ShelfSearcher searcher;
        searcher.answer = c.answer;
        // The view keeps only a pointer, so the searcher has to live until Run has returned.
        run.view.searcher = &searcher;
        // The added Esc leaves the library. In the case that shows results, the Esc in its own
        // keys closes those first.
        run.Run(c.keys + "\x1b");
        EXPECT_EQ(searcher.asked, c.asked);
        // An empty text in the table means that the usual status line is back.
        EXPECT_EQ(run.screen.status_at_key.back(), c.said.empty() ? kLibraryStatus : c.said);
        EXPECT_EQ(run.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        // Index 1 is the byte after the slash, when the prompt is open and still empty. An Enter
        // there repeats the last search, or does nothing when there was none.
        EXPECT_EQ(run.screen.status_at_key[1], " Search all issues:");  // trimmed
        EXPECT_EQ(run.choice.entry, std::nullopt);
    }

    // The results list their pieces; } from a piece read there opens the next issue.
    LibraryRun run;
    ShelfSearcher searcher;
    searcher.answer = {"", one};
    searcher.open_issue = 3;
    run.view.searcher = &searcher;
    run.Run("/news\r\r");
    // The slash, the four letters and the first Enter are bytes 0 to 5, so byte 6 is the second
    // Enter, read while the results are shown.
    const MemoryScreen& results = run.screen.screen_at_key[6];
    EXPECT_EQ(Trimmed(results.Text(1, 2, 76)),
              IssueNumberText(run.entries[2]) + "  " + IssueDateText(run.entries[2]) +
                  "  NEWS (9)");
    EXPECT_NE(results.Text(0).find(" Found: news "), std::string::npos);
    EXPECT_EQ(run.choice.outcome, Outcome::kLeave);
    // The issue comes from the searcher's open_issue, not from entry 2, where the piece was found.
    EXPECT_EQ(run.choice.entry, std::optional<std::size_t>(3));
}

// A text longer than the status line scrolls so that its end shows; past 1,000 characters each
// one more beeps, and a paste of 10,000 is read to its end.
TEST(LibraryScreen, ASearchTextLongerThanTheLine) {
    LibraryRun run;
    ShelfSearcher searcher;
    run.view.searcher = &searcher;
    std::string pasted;
    for (int i = 0; i < 10000; ++i) {
        // Neighbouring letters differ, so a text shown one place too far left or right fails the
        // comparison. There are no blanks, which trimming the recorded line could remove.
        pasted += static_cast<char>('a' + i % 26);
    }
    run.Run("/" + pasted + "\r\x1b");
    ASSERT_EQ(searcher.asked.size(), 1u);
    EXPECT_EQ(searcher.asked[0], pasted.substr(0, 1000));
    // The first 1,000 characters are taken and the other 9,000 beep once each.
    EXPECT_EQ(run.screen.beeps().size(), 9000u + 1u);  // and the one of Not found
    // As the Enter was read: the prompt and the text's last characters, up to the cursor.
    const std::string& typing = run.screen.status_at_key[10001];
    const std::string prompt = " Search all issues: ";
    ASSERT_EQ(typing.substr(0, prompt.size()), prompt);
    const std::size_t shown = typing.size() - prompt.size();
    // The line has 79 columns. The prompt takes 20 and the cursor one, which leaves 58 for the
    // text: characters 942 to 999 of the 1,000 kept.
    EXPECT_EQ(shown, 79u - 1u - prompt.size());
    EXPECT_EQ(typing.substr(prompt.size()), pasted.substr(1000 - shown, shown));
}

// The first pair of numbers is the count in words, the second drives a bar of 40 cells. 50 of 100
// fills 20 cells, although 1,234 of 2,000 issues would fill more. A total of 0 gives an empty bar
// and must not be divided by.
TEST(IndexingBox, SaysHowFarItHasGone) {
    struct {
        IndexProgress progress;
        std::string count;
        int done_cells;
    } cases[] = {
        {{1234, 2000, 50, 100}, "1,234 of 2,000 issues", 20},
        {{0, 7, 0, 0}, "0 of 7 issues", 0},
        {{7, 7, 300, 300}, "7 of 7 issues", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MemoryScreen screen(25);
        DrawIndexingBox(screen, c.progress);
        std::string all;
        int full = 0;
        int empty = 0;
        for (int r = 0; r < 25; ++r) {
            all += screen.Text(r) + "\n";
            for (int col = 0; col < 80; ++col) {
                // 0xDB is the full block and 0xB0 the light shade of code page 437: the done and
                // the open part of the bar. Counting both over the whole screen finds the bar
                // wherever the box is placed.
                full += screen.At(r, col).ch == 0xDB ? 1 : 0;
                empty += screen.At(r, col).ch == 0xB0 ? 1 : 0;
            }
        }
        EXPECT_NE(all.find(" Indexing the library "), std::string::npos) << all;
        EXPECT_NE(all.find(c.count), std::string::npos) << all;
        EXPECT_EQ(full, c.done_cells);
        EXPECT_EQ(full + empty, 40);
    }
    // The second pair is 0 here, because the notice uses only the issue counts.
    EXPECT_EQ(IndexingStoppedNotice({1234, 2000, 0, 0}), " Indexing stopped: 1,234 of 2,000 issues");
}

}  // namespace
}  // namespace quire
