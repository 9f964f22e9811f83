#include "reader/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "console/console.h"
#include "index/newsletter.h"
#include "index/query.h"
#include "platform/ascii.h"
#include "support/lines.h"
#include "support/memory_screen.h"
#include "support/recording_screen.h"
#include "support/stop_keys.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::CrLfLines;
using testing::TempDir;

const std::string R72(72, '=');

std::vector<std::string> Body(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

// One section, titled title, with the given body lines after its boxed heading; viewed by
// its index entry, as the browser opens it.
struct View {
    TempDir dir;
    Newsletter newsletter{"/n/FIDO1227.NWS"};
    testing::RecordingScreen screen;
    Outcome outcome = Outcome::kLeave;
    ViewEnd end;
    long writes_before_keys = 0;

    View(int rows, const std::string& title, const std::vector<std::string>& body,
         int columns = kScreenColumns)
        : screen(rows, columns) {
        std::vector<std::string> lines = {"masthead", R72, title, R72};
        lines.insert(lines.end(), body.begin(), body.end());
        EXPECT_TRUE(newsletter.file.Open(dir.Write("FIDO1227.NWS", CrLfLines(lines))));
        ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles, {});
        EXPECT_EQ(newsletter.sections.size(), 2u);
    }

    const Section& section() const { return newsletter.sections[1]; }

    void Run(const std::vector<unsigned>& keys, const Settings& settings = {},
             ViewOptions options = {}) {
        for (unsigned k : keys) {
            screen.PushKey(k);
        }
        DrawFrame(screen, "", "");
        end = ViewPiece(screen, newsletter, section(), settings, std::move(options));
        outcome = end.outcome;
        EXPECT_EQ(screen.pending_keys(), 0u);
    }

    std::string Row(int r) const {
        std::string text = screen.Text(r, 2, 76);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::string Status() const {
        std::string text = screen.Text(screen.Rows() - 1, 1, 79);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

std::string StatusFor(long n, long first, long last) {
    return " " + std::to_string(n) + " total lines   " + std::to_string(first) + "-" +
           std::to_string(last) + "   [P] = Print   [Esc] = return to menu.";
}

TEST(ViewPiece, MovingThroughAPiece) {
    // The section counts its title, its closing rule and the body lines.
    struct {
        const char* name;
        int rows;
        int body;
        std::vector<unsigned> keys;  // Esc is added
        long first;                  // first line shown, from 1
    } cases[] = {
        {"start", 25, 118, {}, 1},
        {"page_down_keeps_the_last_line", 25, 118, {kKeyPgDn}, 22},
        {"page_down_twice", 25, 118, {kKeyPgDn, kKeyPgDn}, 43},
        {"end_shows_the_last_line_at_the_bottom", 25, 118, {kKeyEnd}, 99},
        {"down_past_the_end_is_clamped", 25, 118, {kKeyEnd, kKeyDown, kKeyPgDn}, 99},
        {"home", 25, 118, {kKeyEnd, kKeyHome}, 1},
        {"up_at_the_start", 25, 118, {kKeyUp, kKeyPgUp}, 1},
        {"up_and_page_up", 25, 118, {kKeyEnd, kKeyUp, kKeyPgUp}, 77},
        {"down", 25, 118, {kKeyDown, kKeyDown}, 3},
        {"fifty_rows_end", 50, 118, {kKeyEnd}, 74},
        {"fifty_rows_page_down", 50, 118, {kKeyPgDn}, 47},
        {"short_piece_never_moves", 25, 3, {kKeyEnd, kKeyPgDn, kKeyDown, kKeyUp, kKeyHome}, 1},
        {"exactly_one_page", 25, 20, {kKeyEnd, kKeyPgDn}, 1},
        {"one_more_than_a_page", 25, 21, {kKeyEnd}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.rows, "Title", Body(c.body));
        std::vector<unsigned> keys = c.keys;
        keys.push_back(kKeyEsc);
        v.Run(keys);
        EXPECT_EQ(v.outcome, Outcome::kLeave);
        const long n = c.body + 2;
        ASSERT_EQ(v.section().lines, n);
        const long page = c.rows - 3;
        const long last = std::min(c.first + page - 1, n);
        EXPECT_EQ(v.Status(), StatusFor(n, c.first, last));
        // Shown line k of the piece: 1 is the title, 2 the rule, then the body.
        for (long k = c.first; k <= last; ++k) {
            const int row = static_cast<int>(k - c.first) + 1;
            const std::string expected = k == 1   ? "Title"
                                         : k == 2 ? R72
                                                  : "line " + std::to_string(k - 2);
            EXPECT_EQ(v.Row(row), expected) << "row " << row;
        }
        for (int row = static_cast<int>(last - c.first) + 2; row <= c.rows - 3; ++row) {
            EXPECT_EQ(v.Row(row), "") << "row " << row;
        }
        EXPECT_TRUE(v.screen.beeps().empty());
    }
}

// A resize lays the viewer out again: the frame at the new size, the same top line unless the
// last page would not be full, pages of the new height and lines of the new width.
TEST(ViewPiece, ResizesKeepTheTopLineAndPageByTheNewSize) {
    struct Step {
        unsigned key;  // 0: a resize to rows x columns
        int rows = 0;
        int columns = 0;
    };
    const Step pg_dn{kKeyPgDn};
    struct {
        const char* name;
        std::vector<Step> steps;  // from 25 x 80, on a piece of 120 lines
        long first;
    } cases[] = {
        {"shrink_keeps_the_top", {pg_dn, pg_dn, {0, 15, 80}}, 43},
        {"then_pages_by_the_new_height", {pg_dn, pg_dn, {0, 15, 80}, pg_dn}, 54},
        {"grow_keeps_the_top_where_it_fits", {pg_dn, {0, 50, 80}}, 22},
        {"grow_on_the_last_page_keeps_it_full", {{kKeyEnd}, {0, 50, 80}}, 74},
        {"grow_then_end", {{0, 50, 80}, {kKeyEnd}}, 74},
        {"lowest", {pg_dn, {0, 4, 80}, {kKeyDown}}, 23},
        {"wider", {pg_dn, {0, 25, 132}}, 22},
        {"wider_shows_a_whole_read", {pg_dn, {kKeyDown}, {0, 25, 85}}, 23},
        {"twice_before_a_key", {pg_dn, {0, 10, 90}, {0, 30, 100}}, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> body = Body(117);
        body[30] = std::string(79, 'w') + "Z";  // a whole read: line 33
        View v(25, std::string(78, 'T'), body);
        // The piece as shown: the 80 characters' line end is read as an empty line of its own.
        std::vector<std::string> shown = {std::string(78, 'T'), R72};
        shown.insert(shown.end(), body.begin(), body.end());
        shown.insert(shown.begin() + 2 + 31, "");
        for (const Step& step : c.steps) {
            if (step.key == 0) {
                v.screen.PushResize(step.rows, step.columns);
            } else {
                v.screen.PushKey(step.key);
            }
        }
        v.Run({kKeyEsc});
        const int rows = v.screen.Rows();
        const int columns = v.screen.Columns();
        const int width = std::min(columns - 5, 80);
        const long n = static_cast<long>(shown.size());
        ASSERT_EQ(n, 120);
        const long last = std::min(c.first + rows - 4, n);
        EXPECT_EQ(v.Status(), StatusFor(n, c.first, last));
        for (long k = c.first; k <= last; ++k) {
            const int row = static_cast<int>(k - c.first) + 1;
            const std::string& line = shown[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(v.screen.Text(row, 2, 1 + width), (line + std::string(80, ' ')).substr(0, width))
                << "row " << row;
            EXPECT_EQ(v.screen.At(row, columns - 2).ch, 0xBA) << "row " << row;
        }
        EXPECT_EQ(v.screen.At(rows - 2, 0).ch, 0xD4);
        EXPECT_EQ(v.screen.At(rows - 2, columns - 2).ch, 0xBC);
        const std::string top_title = " " + std::string(std::min(78, width - 5), 'T') + " ";
        EXPECT_EQ(v.screen.Text(0, (columns - 1 - static_cast<int>(top_title.size())) / 2,
                                (columns - 1 - static_cast<int>(top_title.size())) / 2 +
                                    static_cast<int>(top_title.size()) - 1),
                  top_title);
        EXPECT_TRUE(v.screen.beeps().empty());
    }
}

// Resized while a search is typed: the page is laid out again behind the prompt, which goes on
// on the new status line.
TEST(ViewPiece, ResizeWhileASearchIsTyped) {
    View v(25, "Title", Body(60));
    v.screen.PushKeys("/li");
    v.screen.PushResize(15, 90);
    v.screen.PushKeys("ne 30\r");
    v.Run({kKeyEsc});
    // Byte reads: "/", "l", "i", the resize (2), "n" ...
    const MemoryScreen& typing = v.screen.screen_at_key[5];
    EXPECT_EQ(typing.Rows(), 15);
    EXPECT_EQ(typing.Text(14, 0, 3), " /li");
    EXPECT_EQ(typing.Text(1, 2, 6), "Title");
    EXPECT_EQ(typing.Text(11, 2, 8), "line 9 ");
    EXPECT_EQ(typing.At(13, 0).ch, 0xD4);
    EXPECT_EQ(typing.At(5, 88).ch, 0xBA);
    EXPECT_EQ(v.Status(), StatusFor(62, 32, 43));  // "line 30" is line 32, pages of 12
    EXPECT_TRUE(v.screen.beeps().empty());

    // What the status line says until the next key stays there through a resize.
    View not_found(25, "Title", Body(60));
    not_found.screen.PushKeys("/nowhere\r");
    not_found.screen.PushResize(20, 80);
    not_found.Run({kKeyDown, kKeyEsc});
    const std::vector<std::string>& said = not_found.screen.status_at_key;
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(said[said.size() - 3], " Not found");  // when Down is read, after the resize
    EXPECT_EQ(said.back(), StatusFor(62, 2, 18));
}

TEST(ViewPiece, KeysThatLeaveThePageRedrawNothing) {
    View quiet(25, "T", Body(3));
    quiet.Run({kKeyEsc});
    View keys(25, "T", Body(3));
    keys.Run({kKeyDown, kKeyEnd, kKeyPgDn, kKeyUp, kKeyHome, 'x', kKeyEnter, kKeyEsc});
    EXPECT_EQ(keys.screen.writes(), quiet.screen.writes());
    EXPECT_EQ(keys.screen.beeps(), (std::vector<MemoryScreen::BeepRecord>{{50, 10}, {50, 10}}));
}

TEST(ViewPiece, LinesAsTheyAreShown) {
    const std::string l100 = std::string(80, 'a') + std::string(20, 'b');
    const std::vector<std::string> body = {
        "",
        "",
        "",
        "after blanks",
        "",
        "\fFidonews 12-27   Page 2",
        "",
        "one blank above",
        "form\ffeed\tinside",
        l100,
        std::string(76, 'c'),
        std::string(78, 'd'),
        "",
        "  \t ",        // only blanks after an empty line: not a line of the piece
        "   \fheader",  // a page header after leading blanks: not a line either
        "\t indented",
        "LAST",
    };
    View v(50, "Title", body);
    v.Run({kKeyEsc});
    const std::vector<std::string> shown = {
        "Title",
        R72,
        "",
        "after blanks",
        "",
        "one blank above",
        "form\ffeed\tinside",
        std::string(75, 'a'),
        std::string(20, 'b'),
        std::string(75, 'c'),
        std::string(75, 'd'),
        "",
        "\t indented",
        "LAST",
    };
    EXPECT_EQ(v.section().lines, static_cast<std::int64_t>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(v.Row(static_cast<int>(i) + 1), shown[i]) << "row " << i + 1;
    }
    EXPECT_EQ(v.Row(static_cast<int>(shown.size()) + 1), "");
    // The text keeps the attributes that the frame laid down.
    EXPECT_TRUE(v.screen.AllAttr(7, 2, 76, kFrameAttr));
    EXPECT_EQ(v.Status(), StatusFor(14, 1, 14));
}

TEST(ViewPiece, TitleInTheTopBorder) {
    // A title shows between blanks, cut to 70 characters; the file name is the caption.
    struct {
        std::string title;
        std::string top;
    } cases[] = {
        {"Editorial",
         "┌───────────────────────────────── Editorial ─────────────────────────────────╖"},
        {std::string(75, 'x'),
         "┌── xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ───╖"},
        {"", "┌─────────────────────────────────────────────────────────────────────────────╖"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        Newsletter newsletter{"/n/f"};
        ASSERT_TRUE(newsletter.file.Open(dir.Write("f", "one\r\ntwo\r\n")));
        MemoryScreen screen(25);
        screen.PushKey(kKeyEsc);
        ViewPiece(screen, newsletter, Piece{c.title, 0, 2}, {});
        const std::vector<std::string> lines = screen.Lines();
        EXPECT_EQ(lines[0], c.top);
        EXPECT_EQ(
            lines[23],
            "╘════════════════════════════════════/n/f═════════════════════════════════════╝");
    }
}

TEST(ViewPiece, NothingToShow) {
    TempDir dir;
    Newsletter newsletter{"f"};
    ASSERT_TRUE(newsletter.file.Open(dir.Write("f", "x\r\n")));
    MemoryScreen screen(25);
    EXPECT_EQ(ViewPiece(screen, newsletter, Piece{"Start", 0, 0}, {}).outcome, Outcome::kLeave);
    EXPECT_EQ(screen.writes(), 0);
}

TEST(ViewPiece, NoMemoryForTheLineIndexDrawsNothing) {
    TempDir dir;
    Newsletter newsletter{"f"};
    ASSERT_TRUE(newsletter.file.Open(dir.Write("f", "x\r\n")));
    MemoryScreen screen(25);
    const Piece start{"Start", 0, 1};
    {
        testing::FailAllocationsAfter fail(0, 1);
        EXPECT_EQ(ViewPiece(screen, newsletter, start, {}).outcome, Outcome::kNoMemory);
    }
    EXPECT_EQ(screen.writes(), 0);
}

TEST(ViewPiece, FileShorterThanTheCount) {
    // The file changed after it was indexed: the rows it no longer has stay blank.
    TempDir dir;
    Newsletter newsletter{"f"};
    ASSERT_TRUE(newsletter.file.Open(dir.Write("f", "one\r\ntwo\r\n")));
    MemoryScreen screen(25);
    screen.PushKeys("\xE0\x51\xE0\x47\x1b");  // PgDn, Home, Esc
    EXPECT_EQ(ViewPiece(screen, newsletter, Piece{"T", 0, 40}, {}).outcome, Outcome::kLeave);
    EXPECT_EQ(screen.Text(1, 2, 4), "one");
    EXPECT_EQ(screen.Text(2, 2, 4), "two");
    for (int r = 3; r <= 22; ++r) {
        EXPECT_EQ(screen.Text(r, 2, 76), std::string(75, ' ')) << r;
    }
    EXPECT_NE(screen.Text(24).find(" 40 total lines   1-22 "), std::string::npos);
}

TEST(ViewPiece, AltXAndF3EndTheProgram) {
    for (unsigned key : {kKeyAltX, kKeyF3}) {
        View v(25, "T", Body(50));
        v.Run({kKeyPgDn, key});
        EXPECT_EQ(v.outcome, Outcome::kEndProgram);
        EXPECT_EQ(v.screen.cursor_row(), 24);
        EXPECT_EQ(v.screen.cursor_column(), 0);
    }
}

TEST(LineIndex, HoldsExactlyTheCountedLines) {
    // Every piece of a newsletter with awkward lines: the line index fills exactly the
    // counted lines, and its last entry reads the piece's last line.
    std::vector<std::string> lines = {"",           "  ",
                                      "\t",         "",
                                      "\f",         "  \f x",
                                      "start text", R72,
                                      "S1",         R72,
                                      "",           " ",
                                      "\t\t",       "x",
                                      "",           "",
                                      "\f",         "",
                                      "y",          R72,
                                      "",           R72,
                                      "body",       std::string(80, 'z'),
                                      "",           std::string(81, 'q'),
                                      "  ",         "end"};
    TempDir dir;
    TextStream file;
    ASSERT_TRUE(file.Open(dir.Write("f", CrLfLines(lines))));
    std::vector<Section> sections;
    std::vector<Article> articles;
    ParseNewsletter(file, sections, articles, {});
    ASSERT_EQ(sections.size(), 3u);
    for (const Section& s : sections) {
        SCOPED_TRACE(s.title);
        LineIndex index;
        ASSERT_TRUE(index.Reserve(s.lines));
        index.Build(file, s.offset);
        EXPECT_EQ(index.found(), s.lines);
        PieceLines piece(file, index);
        ShownLine last;
        ASSERT_TRUE(piece.Read(s.lines - 1, last));
        EXPECT_STREQ(last, s.title == "Start" ? "start text" : s.title == "S1" ? "y" : "end");
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

TEST(ViewPiece, PrintKeepsThePageAndDiscardsKeysTypedMeanwhile) {
    View v(25, "Title", Body(40));
    Settings settings;
    settings.PageTop = 0;
    settings.PageMargin = 0;
    settings.printer = (v.dir.path() / "printed").string();
    v.screen.PushKey(kKeyPgDn);
    v.screen.PushKey('p');
    v.screen.PushKeys("xyz");  // typed while the job runs
    v.screen.PushPause();
    v.screen.PushKey(kKeyEsc);
    v.Run({}, settings);
    std::string expected = "Title\n" + R72 + "\n";
    for (const std::string& line : Body(40)) {
        expected += line + "\n";
    }
    EXPECT_EQ(testing::ReadFile(settings.printer), expected + "\f");
    EXPECT_EQ(v.Status(), StatusFor(42, 21, 42));  // the page down stopped at the last page
    EXPECT_EQ(v.Row(1), "line 19");
    EXPECT_TRUE(v.screen.beeps().empty()) << "the keys typed meanwhile were never read";
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// What a print job says stays on the status line until the next key; Alt+X during a job ends
// the program from the viewer.
TEST(ViewPiece, PrintJobEnds) {
    struct {
        const char* name;
        std::string printer;
        bool pause_then_alt_x;
        Outcome outcome;
        std::string said;
    } cases[] = {
        {"failed", "/dev/full", false, Outcome::kLeave, " Print failed: No space left on device"},
        // 40 lines, a masthead and a blank after it, and 6 top lines.
        {"done", "/dev/null", false, Outcome::kLeave, " Printed 48 lines to /dev/null"},
        {"ended_during_the_job", "|sleep 30", true, Outcome::kEndProgram, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "Title", Body(40));
        Settings settings;
        settings.printer = c.printer;
        v.screen.PushKey('P');
        v.screen.PushPause();  // the keys after it come while the job runs, or after it
        if (c.pause_then_alt_x) {
            v.screen.PushKey(kKeyAltX);
            v.Run({}, settings);
            EXPECT_EQ(v.screen.cursor_row(), 24);
        } else {
            v.Run({'x', kKeyEsc}, settings);
            ASSERT_EQ(v.screen.status_at_key.size(), 3u);
            EXPECT_EQ(v.screen.status_at_key[1], c.said);
            EXPECT_EQ(v.screen.status_at_key[2], StatusFor(42, 1, 22));
            EXPECT_EQ(v.screen.beeps().size(), 1u);
        }
        EXPECT_EQ(v.outcome, c.outcome);
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// A piece of 62 shown lines (the title, the rule, 60 body lines) with a few lines that a search
// finds. Body line b is shown line b + 2, from 1.
std::vector<std::string> SearchBody() {
    std::vector<std::string> body = Body(60);
    body[9] = "The Needle in the hay";                     // shown line 12
    body[29] = "another NEEDLE here and needle there";     // shown line 32
    body[57] = "needle near the end";                      // shown line 60
    body[58] = "one more needle";                          // shown line 61
    return body;
}

// Whether column c of a shown text is inside a case-blind match of marked.
std::vector<bool> MarkedColumns(const std::string& text, const std::string& marked) {
    std::vector<bool> marks(text.size(), false);
    const std::string lowered = AsciiLowered(text);
    const std::string needle = AsciiLowered(marked);
    for (std::size_t at = lowered.find(needle); !needle.empty() && at != std::string::npos;
         at = lowered.find(needle, at + needle.size())) {
        for (std::size_t c = at; c < at + needle.size(); ++c) {
            marks[c] = true;
        }
    }
    return marks;
}

// Every text cell of the page carries the highlight where the marked text matches and the
// frame's attribute elsewhere.
void ExpectMarks(const MemoryScreen& screen, const std::string& marked) {
    for (int row = 1; row <= screen.Rows() - 3; ++row) {
        const std::string text = screen.Text(row, 2, 76);
        const std::vector<bool> marks = MarkedColumns(text, marked);
        for (int c = 0; c < 75; ++c) {
            EXPECT_EQ(screen.At(row, c + 2).attr, marks[c] ? kHighlightAttr : kFrameAttr)
                << "row " << row << " column " << c + 2 << " of \"" << text << "\"";
        }
    }
}

// Esc during a long search stops it with the view as it was and says so until the next key;
// Alt+X and F3 stop it and end the program. The keys are typed before the search has ended:
// the search takes time by the lines it reads, a millisecond for each look at the clock, so
// that it is still under way when it first looks at the keyboard, however fast the build.
TEST(ViewPiece, KeysStopALongSearch) {
    View v(25, "Title", Body(300000));
    v.screen.time_per_look = std::chrono::milliseconds(1);
    for (const testing::StopKey& c : testing::kStopKeys) {
        SCOPED_TRACE(c.name);
        v.screen.status_at_key.clear();
        v.screen.PushKeys("/nowhere\r");
        v.screen.PushKey(c.key);
        v.Run(c.ends_program ? std::vector<unsigned>{} : std::vector<unsigned>{kKeyEsc});
        EXPECT_EQ(v.outcome, c.ends_program ? Outcome::kEndProgram : Outcome::kLeave);
        EXPECT_TRUE(v.screen.beeps().empty()) << "a stopped search is no failed one";
        if (!c.ends_program) {
            EXPECT_EQ(v.screen.status_at_key.back(), " Search cancelled");
            EXPECT_EQ(v.Row(1), "Title");
        } else {
            EXPECT_EQ(v.screen.cursor_row(), 24);
        }
    }
}

TEST(ViewPiece, SearchInAPiece) {
    const std::string found = " Not found";
    struct {
        const char* name;
        std::string typed;   // keys as typed; Esc is added
        long first;          // first line shown, from 1
        std::string said;    // the status line as the last key was read; empty: the position
        int beeps;
        std::string marked;  // the text marked on the page
    } cases[] = {
        {"found_line_becomes_the_top_line", "/needle\r", 12, "", 0, "needle"},
        {"letters_of_either_case", "/nEEdLE\r", 12, "", 0, "nEEdLE"},
        {"n_goes_on_from_the_line_after", "/needle\rn", 32, "", 0, "needle"},
        {"found_near_the_end_is_clamped_as_end_is", "/needle\rnn", 41, "", 0, "needle"},
        {"n_goes_on_below_a_clamped_top", "/needle\rnnn", 41, "", 0, "needle"},
        {"nothing_after_the_last_match", "/needle\rnnnn", 41, found, 1, "needle"},
        {"the_top_line_itself_is_not_looked_at", "/title\r", 1, found, 1, ""},
        {"no_wrap_to_the_start", "/hay\rN", 12, found, 1, "hay"},
        {"n_before_any_search", "n", 1, found, 1, ""},
        {"not_found_keeps_the_page", "/zzz\r", 1, found, 1, ""},
        {"esc_cancels", "/needle\x1b", 1, "", 0, ""},
        {"backspace_takes_back", "/needlx\be\r", 12, "", 0, "needle"},
        {"backspace_on_nothing_beeps", "/\bhay\r", 12, "", 1, "hay"},
        {"empty_text_looks_again", "/needle\r/\r", 32, "", 0, "needle"},
        {"empty_text_before_any_search_does_nothing", "/\r", 1, "", 0, ""},
        {"a_new_text_replaces_the_marks", "/needle\r/line 2\r", 22, "", 0, "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "Title", SearchBody());
        HideCursor(v.screen);  // as the program has it; typing shows it meanwhile
        v.screen.PushKeys(c.typed);
        v.Run({kKeyEsc});
        EXPECT_EQ(v.outcome, Outcome::kLeave);
        ASSERT_EQ(v.section().lines, 62);
        EXPECT_EQ(v.Status(), StatusFor(62, c.first, std::min(c.first + 21, 62L)));
        EXPECT_EQ(v.screen.status_at_key.back(),
                  c.said.empty() ? StatusFor(62, c.first, std::min(c.first + 21, 62L)) : c.said);
        EXPECT_EQ(v.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        const std::vector<std::string> body = SearchBody();
        EXPECT_EQ(v.Row(1), c.first == 1 ? "Title" : body[static_cast<std::size_t>(c.first - 3)]);
        ExpectMarks(v.screen, c.marked);
        EXPECT_FALSE(v.screen.cursor_visible());
    }
}

TEST(ViewPiece, SearchReadsLinesAsShownAndMarksOnlyTheShownWidth) {
    std::vector<std::string> body = Body(40);
    body[4] = std::string(72, 'x') + "needle";      // shown line 7: 78 characters
    body[9] = std::string(76, 'y') + "zq";          // shown line 12: found, but not shown
    // A read of 80 (its line end is read as an empty line after it): the shown line is the
    // whole read, though only 75 of it fit on 80 columns.
    body[14] = std::string(78, 'w') + "kv";
    View v(25, "T", body);
    v.screen.PushKeys("/needle\r");
    v.screen.PushKey(kKeyHome);
    v.screen.PushKeys("/zq\r");
    v.screen.PushKey(kKeyHome);
    v.screen.PushKeys("/kv\r");
    v.Run({kKeyEsc});
    const auto& at = v.screen.screen_at_key;
    // The screen as the key after each search was read.
    const std::size_t after_needle = std::string("/needle\r").size();
    const MemoryScreen& needle = at[after_needle];
    EXPECT_EQ(needle.Text(1, 2, 76), std::string(72, 'x') + "nee");
    EXPECT_TRUE(needle.AllAttr(1, 2, 73, kFrameAttr));
    EXPECT_TRUE(needle.AllAttr(1, 74, 76, kHighlightAttr));
    const MemoryScreen& zq = at[after_needle + 2 + 4];
    EXPECT_EQ(zq.Text(24, 1, 79).substr(0, StatusFor(43, 12, 33).size()), StatusFor(43, 12, 33));
    EXPECT_EQ(zq.Text(1, 2, 76), std::string(75, 'y'));
    EXPECT_TRUE(zq.AllAttr(1, 2, 76, kFrameAttr));
    EXPECT_EQ(v.screen.status_at_key.back(), StatusFor(43, 17, 38));
    EXPECT_EQ(v.Row(1), std::string(75, 'w'));
    EXPECT_TRUE(v.screen.AllAttr(1, 2, 76, kFrameAttr));
    EXPECT_TRUE(v.screen.beeps().empty());
}

TEST(ViewPiece, OpenedAtAFoundLine) {
    View v(25, "Title", SearchBody());
    ViewOptions options;
    options.top_line = 31;  // shown line 32, as a search from the list finds it
    options.search = "NEEDLE";
    options.marked = true;
    v.screen.PushKeys("n");
    v.Run({kKeyEsc}, {}, options);
    const MemoryScreen& first = v.screen.screen_at_key.front();
    EXPECT_EQ(first.Text(24, 1, 24), " 62 total lines   32-53 ");
    ExpectMarks(first, "needle");
    EXPECT_EQ(v.Status(), StatusFor(62, 41, 62));
    EXPECT_EQ(v.end.search, "NEEDLE");
}

// A piece of 62 shown lines for the library's search: body line b is shown line b + 2, from 0.
std::vector<std::string> QueryBody() {
    std::vector<std::string> body = Body(60);
    body[9] = "Needles and pins";                       // line 11
    body[14] = "a haystack, a hay";                     // line 16
    body[15] = "stack and a NEEDLE";                    // line 17
    body[28] = "the last word is zone";                 // line 30
    body[29] = "FIDONEWS 12-27   Page 3   3 Jul 1995";  // line 31: a page footer
    body[30] = "two begins here";                       // line 32
    body[50] = "needle at the end";                     // line 52
    return body;
}

// Every text cell of the page is in the highlight exactly where marks has a span (line from 0,
// columns of the shown text), in the frame's attribute elsewhere.
void ExpectMarksAt(const MemoryScreen& screen, long top, const std::vector<MatchSpan>& marks) {
    for (int row = 1; row <= screen.Rows() - 3; ++row) {
        const long line = top + row - 1;
        for (int c = 0; c < 75; ++c) {
            const bool marked = std::any_of(marks.begin(), marks.end(), [&](const MatchSpan& m) {
                return m.line == line && static_cast<std::size_t>(c) >= m.begin &&
                       static_cast<std::size_t>(c) < m.end;
            });
            EXPECT_EQ(screen.At(row, c + 2).attr, marked ? kHighlightAttr : kFrameAttr)
                << "line " << line << " column " << c;
        }
    }
}

// Opened from the library's search, the piece shows from the first line where the query
// matches, marks every match on the page (never a NOT term), and N goes on to the next match.
TEST(ViewPiece, OpenedAtTheFirstMatchOfAQuery) {
    const std::string not_found = " Not found";
    struct {
        const char* name;
        std::string query;
        std::string keys;  // typed before Esc
        long top;          // the top line at the end, from 0
        std::vector<MatchSpan> marks;
        std::string said;  // the status line as Esc was read; empty: the position
        int beeps;
    } cases[] = {
        {"a_whole_word_in_any_case", "needle", "", 17, {{17, 12, 18}}, "", 0},
        {"n_goes_to_the_next_match_clamped_as_end_is", "needle", "n", 40, {{52, 0, 6}}, "", 0},
        {"n_after_the_last_match_leaves_the_view", "needle", "nn", 40, {{52, 0, 6}}, not_found,
         1},
        {"a_phrase_across_a_line_end_begins_on_its_first_line", "\"hay stack\"", "", 16,
         {{16, 14, 17}, {17, 0, 5}}, "", 0},
        {"a_phrase_across_a_page_footer", "\"zone two\"", "", 30, {{30, 17, 21}, {32, 0, 3}},
         "", 0},
        {"a_not_term_is_never_marked", "needle NOT hay", "", 17, {{17, 12, 18}}, "", 0},
        {"a_prefix", "pin*", "", 11, {{11, 12, 16}}, "", 0},
        {"either_of_or", "zone OR hay", "", 16, {{16, 14, 17}, {30, 17, 21}}, "", 0},
        {"a_typed_search_takes_over", "needle", "/line 2\r", 21,
         {{21, 0, 6}, {22, 0, 6}, {23, 0, 6}, {24, 0, 6}, {25, 0, 6}, {26, 0, 6}, {27, 0, 6},
          {28, 0, 6}, {29, 0, 6}},
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "Title", QueryBody());
        const ParsedQuery query = ParseQuery(c.query);
        ASSERT_EQ(query.error, QueryError::kNone);
        ViewOptions options;
        options.query = &query.root;
        v.screen.PushKeys(c.keys);
        v.Run({kKeyEsc}, {}, options);
        ASSERT_EQ(v.section().lines, 62);
        EXPECT_EQ(v.Status(), StatusFor(62, c.top + 1, c.top + 22));
        EXPECT_EQ(v.screen.status_at_key.back(),
                  c.said.empty() ? StatusFor(62, c.top + 1, c.top + 22) : c.said);
        EXPECT_EQ(v.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        ExpectMarksAt(v.screen, c.top, c.marks);
    }
}

TEST(ViewPiece, NewKeysMoveAsTheOldOnes) {
    struct {
        const char* name;
        std::string keys;
        long first;
    } cases[] = {
        {"space_pages_down", " ", 22},
        {"b_pages_up", "  b", 22},
        {"j_moves_down", "jJ", 3},
        {"k_moves_up", "jjjk", 3},
        {"k_at_the_start", "k", 1},
        {"g_goes_to_the_first_line", "  g", 1},
        {"capital_g_goes_to_the_last_page", "G", 99},
        {"ctrl_f_pages_down", "\x06", 22},
        {"ctrl_b_pages_up", "\x06\x06\x02", 22},
        {"ctrl_d_goes_down_half_a_page", "\x04\x04", 23},
        {"ctrl_u_goes_up_half_a_page", "G\x15", 88},
        {"ctrl_u_at_the_start", "\x15", 1},
        {"ctrl_l_draws_again_and_moves_nothing", " \x0c", 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "T", Body(118));
        v.screen.PushKeys(c.keys);
        v.Run({'q'});
        EXPECT_EQ(v.outcome, Outcome::kLeave);
        EXPECT_EQ(v.Status(), StatusFor(120, c.first, c.first + 21));
        EXPECT_TRUE(v.screen.beeps().empty());
        EXPECT_EQ(v.screen.repaints(), std::count(c.keys.begin(), c.keys.end(), '\x0c'));
    }
}

// Where the text is narrower than a read of 80, Right shows every line from the column that
// brings a whole read's last character on screen and Left from the first again; where a whole
// read fits, both beep. The status line stays as it is.
TEST(ViewPiece, RightAndLeftShowTheLastColumnsWhereTheScreenIsNarrow) {
    constexpr unsigned kWider = 0;  // a resize to 25 x 100 among the keys
    struct {
        const char* name;
        int columns;
        std::vector<unsigned> keys;  // Esc is added
        std::size_t first;           // the first character shown of each line
        int beeps;
    } cases[] = {
        {"right", 80, {kKeyRight}, 5},
        {"right_again_stays", 80, {kKeyRight, kKeyRight}, 5},
        {"left_returns", 80, {kKeyRight, kKeyLeft}, 0},
        {"left_at_the_first_column", 80, {kKeyLeft}, 0},
        {"kept_across_pages", 80, {kKeyRight, kKeyPgDn, kKeyHome}, 5},
        {"one_column_short", 84, {kKeyRight}, 1},
        {"a_whole_read_fits", 85, {kKeyRight, kKeyLeft}, 0, 2},
        {"wide", 132, {kKeyRight}, 0, 1},
        {"a_resize_that_fits_shows_from_the_first", 80, {kKeyRight, kWider}, 0},
    };
    std::string read;  // a whole read: 80 characters, each told apart
    for (int k = 0; k < 80; ++k) {
        read += static_cast<char>(k % 10 == 9 ? '0' + (k + 1) / 10 % 10 : 'a' + k % 10);
    }
    std::vector<std::string> body = Body(40);
    body[0] = read.substr(0, 79) + "Z";  // shown line 3; its line end is an empty line 4
    body[1] = "abc";                     // shown line 5: shorter than what is left out
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "Title", body, c.columns);
        for (unsigned key : c.keys) {
            if (key == kWider) {
                v.screen.PushResize(25, 100);
            } else {
                v.screen.PushKey(key);
            }
        }
        v.Run({kKeyEsc});
        const int columns = v.screen.Columns();
        const int width = std::min(columns - 5, 80);
        const std::string line = body[0] + std::string(80, ' ');
        EXPECT_EQ(v.screen.Text(3, 2, 1 + width), line.substr(c.first, width));
        const std::string short_line = body[1].substr(std::min(c.first, body[1].size()));
        EXPECT_EQ(v.screen.Text(5, 2, 1 + width), (short_line + std::string(80, ' ')).substr(0, width));
        EXPECT_EQ(v.screen.At(3, columns - 2).ch, 0xBA);  // the frame stays whole
        EXPECT_EQ(v.Status(), StatusFor(43, 1, 22));
        EXPECT_EQ(v.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
    }

    // A match cut by the left edge is marked as far as it shows.
    std::vector<std::string> marked_body = Body(60);
    marked_body[20] = "ab" + std::string("needle") + std::string(71, 'z') + "Z";
    View marked(25, "Title", marked_body);
    marked.screen.PushKeys("/needle\r");
    marked.screen.PushKey(kKeyRight);
    marked.Run({kKeyEsc});
    EXPECT_EQ(marked.screen.Text(1, 2, 76), "dle" + std::string(71, 'z') + "Z");
    EXPECT_TRUE(marked.screen.AllAttr(1, 2, 4, kHighlightAttr));
    EXPECT_TRUE(marked.screen.AllAttr(1, 5, 76, kFrameAttr));
}

TEST(ViewPiece, BracketsLeaveForTheNextOrPreviousEntry) {
    struct {
        const char* name;
        bool has_previous, has_next;
        unsigned key;
        PieceStep step;
        int beeps;
    } cases[] = {
        {"next", false, true, ']', PieceStep::kNext, 0},
        {"previous", true, false, '[', PieceStep::kPrevious, 0},
        {"no_next_beeps", true, false, ']', PieceStep::kNone, 1},
        {"no_previous_beeps", false, true, '[', PieceStep::kNone, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View v(25, "T", Body(3));
        ViewOptions options;
        options.has_previous = c.has_previous;
        options.has_next = c.has_next;
        std::vector<unsigned> keys = {c.key};
        if (c.step == PieceStep::kNone) {
            keys.push_back(kKeyEsc);  // the viewer stayed
        }
        v.Run(keys, {}, options);
        EXPECT_EQ(v.outcome, Outcome::kLeave);
        EXPECT_EQ(v.end.step, c.step);
        EXPECT_EQ(v.screen.beeps().size(), static_cast<std::size_t>(c.beeps));
    }
}

TEST(ViewPiece, HelpListsTheKeysAndPagesThem) {
    View v(11, "Title", Body(30));  // eight rows of keys at a time
    v.screen.PushKey(kKeyF1);
    v.screen.PushKey(kKeyPgDn);
    v.screen.PushKey(kKeyPgDn);
    v.screen.PushKey(kKeyPgDn);  // no more: beeps
    v.screen.PushKey(kKeyPgUp);
    v.screen.PushKey('x');  // any other key returns
    v.screen.PushKeys("?");
    v.screen.PushKey(kKeyAltX);
    v.Run({});
    EXPECT_EQ(v.outcome, Outcome::kEndProgram);
    const auto& at = v.screen.screen_at_key;
    // Byte reads: F1 (2), PgDn (2), PgDn (2), PgDn (2), PgUp (2), x, ?, Alt+X.
    const MemoryScreen& before = at[0];
    const MemoryScreen& first = at[2];
    const MemoryScreen& second = at[4];
    const MemoryScreen& third = at[6];
    const MemoryScreen& back = at[10];
    const MemoryScreen& returned = at[11];
    const MemoryScreen& again = at[12];
    // The names in a column as wide as the widest ("PgDn, Space, Ctrl+F") and three blanks.
    const auto line = [](std::string names, const std::string& description) {
        names.resize(22, ' ');
        std::string shown = names + description;
        shown.resize(std::max<std::size_t>(shown.size(), 75), ' ');  // longer: it was cut
        return shown;
    };
    EXPECT_EQ(first.Text(0, 36, 41), " Keys ");
    EXPECT_EQ(first.Text(1, 2, 76), line("P", "print this piece"));
    EXPECT_EQ(first.Text(2, 2, 76), line("Esc, Q", "return to the list"));
    EXPECT_EQ(first.Text(3, 2, 76), line("Home, g", "go to the first line"));
    EXPECT_EQ(first.Text(4, 2, 76), line("Up, K", "go up one line"));
    EXPECT_EQ(first.Text(5, 2, 76), line("PgUp, B, Ctrl+B", "go up one page"));
    EXPECT_EQ(first.Text(6, 2, 76), line("End, G", "go to the last page"));
    EXPECT_EQ(first.Text(8, 2, 76), line("PgDn, Space, Ctrl+F", "go down one page"));
    EXPECT_EQ(second.Text(1, 2, 76), line("Ctrl+U", "go up half a page"));
    EXPECT_EQ(second.Text(2, 2, 76), line("Ctrl+D", "go down half a page"));
    EXPECT_EQ(second.Text(3, 2, 76), line("Right", "show the ends of lines too long for the screen"));
    EXPECT_EQ(second.Text(4, 2, 76), line("Left", "show the lines from their first column"));
    EXPECT_EQ(second.Text(6, 2, 76), line("N", "go to the next match of the last search"));
    EXPECT_EQ(third.Text(1, 2, 76), line("}", "open the next issue"));
    EXPECT_EQ(third.Text(2, 2, 76), line("{", "open the previous issue"));
    EXPECT_EQ(third.Text(4, 2, 76), line("Wheel up", "go up three lines"));
    EXPECT_EQ(third.Text(6, 2, 76), line("Alt+X, F3", "end the program"));
    EXPECT_EQ(third.Text(7, 2, 76),
              line("Ctrl+L", "draw the screen again, when something wrote over it"));
    for (const MemoryScreen* page : {&first, &second, &third}) {
        EXPECT_EQ(RowsRunningToTheFrame(*page), std::vector<int>{}) << "every description whole";
    }
    EXPECT_EQ(back.Text(1, 2, 76), second.Text(1, 2, 76));
    for (int r = 0; r < 11; ++r) {
        EXPECT_EQ(returned.Text(r), before.Text(r)) << "row " << r;
        EXPECT_EQ(again.Text(r), first.Text(r)) << "row " << r;
    }
    EXPECT_EQ(v.screen.beeps().size(), 1u);
}

}  // namespace
}  // namespace quire
