/*
 * Checks the list of found pieces: the text of a line, the bottom caption and the title as plain
 * functions first, then the whole screen driven by scripted keys. A Results fixture holds four
 * pieces in three issues and a FakeSearcher that answers for the program. Keys are queued on the
 * recording screen before ShowResults starts, since it runs until a key or an opened piece ends
 * it. The screen keeps a copy for each key read, and the tests look at those copies as well as at
 * the final state.
 */
#include "chooser/results_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/recording_screen.h"

namespace quire {
namespace {

// Each argument may be std::nullopt, which leaves that part of the entry unknown.
CatalogueEntry Issue(std::optional<int> volume, std::optional<int> number,
                     std::optional<IssueDate> date) {
    CatalogueEntry entry;
    entry.volume = volume;
    entry.number = number;
    entry.date = date;
    return entry;
}

TEST(ResultsScreen, LinesAndBorders) {
    const std::string piece = "COORDINATORS CORNER (58)";
    // Volume is padded with a blank to two places and number with a zero, so volume 6, number 1
    // reads " 6-01". Unknown parts keep their width in question marks, which keeps the titles in
    // one column. The marks are split over several literals because two question marks before a
    // hyphen form a trigraph that can turn into a tilde.
    struct {
        const char* name;
        CatalogueEntry entry;
        std::string line;
    } lines[] = {
        {"known", Issue(12, 27, IssueDate{1995, 7, 3}), "12-27  1995-07-03  COORDINATORS CORNER (58)"},
        {"volume_below_ten", Issue(6, 1, IssueDate{1989, 1, 2}), " 6-01  1989-01-02  COORDINATORS CORNER (58)"},
        {"unknown", Issue(std::nullopt, std::nullopt, std::nullopt),
         "?" "?-?" "?  ?" "?" "?" "?-?" "?-?" "?  COORDINATORS CORNER (58)"},
        {"number_without_date", Issue(9, 20, std::nullopt), " 9-20  ?" "?" "?" "?-?" "?-?" "?  COORDINATORS CORNER (58)"},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultLine(c.entry, piece), c.line);
    }

    // Counts take a comma at each thousand, so 999 has none and 1,000 has one, and a count of 1
    // takes the singular. The note on the index comes after the order.
    struct {
        std::size_t pieces, issues;
        bool best_first, incomplete;
        std::string caption;
    } captions[] = {
        {37, 21, false, false, " 37 pieces in 21 issues, in order "},
        {1, 1, false, false, " 1 piece in 1 issue, in order "},
        {61234, 2000, true, false, " 61,234 pieces in 2,000 issues, best first "},
        {3, 1, false, true, " 3 pieces in 1 issue, in order, index incomplete "},
        {1000, 999, true, true, " 1,000 pieces in 999 issues, best first, index incomplete "},
    };
    for (const auto& c : captions) {
        EXPECT_EQ(ResultsCaption(c.pieces, c.issues, c.best_first, c.incomplete), c.caption);
    }

    // The whole title fits the border: 75 characters on 80 columns, more on a wider screen.
    EXPECT_EQ(ResultsTitle("zone 2", 80), " Found: zone 2 ");
    // At 80 columns the limit of 75 leaves 66 characters of text after the 8 of " Found: " and
    // before the closing blank. At 100 columns the title has 80, so 71 of the text fit.
    const std::string long_text(200, 'x');
    EXPECT_EQ(ResultsTitle(long_text, 80), " Found: " + std::string(66, 'x') + " ");
    EXPECT_EQ(ResultsTitle(long_text, 100).size(), 80u);
    EXPECT_EQ(ResultsTitle(std::string(66, 'y'), 80), " Found: " + std::string(66, 'y') + " ");
}

// Stands in for the program: the pieces' lines and the best-first order it was given, and a
// note of each piece opened, answered as the test says.
class FakeSearcher : public LibrarySearcher {
  public:
    // Looks a piece up by its offset alone, so offsets must differ between issues too. An unlisted
    // offset makes at() throw, which fails the test.
    std::string LineOf(const FoundPiece& piece) override { return lines.at(piece.offset); }
    Found Find(std::string_view, JobProgress&) override { return {}; }
    LibraryFindings BestFirst(JobProgress&) override {
        // Counted so that a test can tell a ranking that is kept from one asked for again.
        ++ranked;
        return LibraryFindings{LibraryFindings::End::kDone, best_first};
    }
    ResultEnd Open(const std::vector<FoundPiece>& pieces, std::size_t at) override {
        // Notes the piece and not its index, as the index depends on the order being shown.
        opened.push_back(pieces[at]);
        ResultEnd end = answer;
        // Unless the test chose a place, reading is said to have ended on the piece it began with.
        // end is a copy, so answer stays as the test set it.
        if (!answer_at) {
            end.at = at;
        }
        return end;
    }
    bool Incomplete() const override { return incomplete; }

    std::map<std::int64_t, std::string> lines;
    std::vector<FoundPiece> best_first;
    std::vector<FoundPiece> opened;
    ResultEnd answer;
    bool answer_at = false;  // answer's at, not the piece opened
    bool incomplete = false;
    int ranked = 0;
};

struct Results {
    std::vector<CatalogueEntry> entries = {Issue(12, 27, IssueDate{1995, 7, 3}),
                                           Issue(12, 30, IssueDate{1995, 7, 24}),
                                           Issue(15, 42, IssueDate{1998, 10, 19})};
    // The first number of each piece is the index of its issue in entries, the second its offset,
    // which is the key into searcher.lines. The first two pieces share an issue, hence 4 pieces in
    // 3 issues.
    std::vector<FoundPiece> found = {{0, 10}, {0, 900}, {1, 40}, {2, 70}};
    testing::RecordingScreen screen;
    FakeSearcher searcher;
    ResultsChoice choice;

    Results() {
        searcher.lines = {{10, "COORDINATORS CORNER (58)"},
                          {900, "\"Zone 2\" by Jan Smit (120)"},
                          {40, "NEWS (9)"},
                          {70, "COORDINATORS CORNER (12)"}};
        // No piece has the same place here as in found, so a selection kept by index instead of by
        // piece would show.
        searcher.best_first = {found[2], found[0], found[3], found[1]};
    }

    // Adds keys after those a test has already pushed. The last one must end ShowResults: a key
    // left over means that the screen ended sooner than the test expected.
    void Run(std::string_view keys) {
        screen.PushKeys(keys);
        choice = ShowResults(screen, entries, "coordinators OR zone", found, searcher);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
    std::string Row(int r) const {
        std::string text = screen.Text(r, 2, 76);
        // A wholly blank row gives npos, and npos + 1 wraps to 0, so the erase empties the text.
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    // The bottom border's text, without the border's own characters.
    std::string Caption() const {
        std::string text = screen.Text(screen.Rows() - 2, 1, 77);
        // The first and last blank are those that enclose the caption, and both are kept in the
        // result. The row must hold a blank, or substr throws.
        const std::size_t first = text.find(' ');
        const std::size_t last = text.rfind(' ');
        return text.substr(first, last - first + 1);
    }
    // Gives the index in the order shown, from 0, so list row 1 is index 0. A row counts only when
    // the highlight covers all of columns 2 to 76; -1 means that none of the four does.
    int Selected() const {
        for (int r = 1; r <= 4; ++r) {
            if (screen.AllAttr(r, 2, 76, kHighlightAttr)) {
                return r - 1;
            }
        }
        return -1;
    }
};

TEST(ResultsScreen, ListsThePiecesInLibraryOrderAndRSwitchesToBestFirstAndBack) {
    Results r;
    // The keys read are R, Down, R and Esc in that order, as Run adds its own after these.
    r.screen.PushKeys("R");
    r.screen.PushKey(kKeyDown);  // the same piece stays selected across R
    r.Run("R\x1b");
    // The first copy is the screen as it stood when the first R was read, the next one the screen
    // that this R made.
    const MemoryScreen& first = r.screen.screen_at_key.front();
    EXPECT_EQ(first.Text(1, 2, 44), "12-27  1995-07-03  COORDINATORS CORNER (58)");
    EXPECT_EQ(first.Text(2, 2, 46), "12-27  1995-07-03  \"Zone 2\" by Jan Smit (120)");
    EXPECT_EQ(first.Text(3, 2, 28), "12-30  1995-07-24  NEWS (9)");
    EXPECT_EQ(first.Text(4, 2, 44), "15-42  1998-10-19  COORDINATORS CORNER (12)");
    EXPECT_NE(first.Text(0).find(" Found: coordinators OR zone "), std::string::npos);
    EXPECT_NE(first.Text(23).find(" 4 pieces in 3 issues, in order "), std::string::npos);

    const MemoryScreen& ranked = r.screen.screen_at_key[1];
    EXPECT_EQ(ranked.Text(1, 2, 28), "12-30  1995-07-24  NEWS (9)");
    EXPECT_EQ(ranked.Text(2, 2, 44), "12-27  1995-07-03  COORDINATORS CORNER (58)");
    EXPECT_NE(ranked.Text(23).find(" 4 pieces in 3 issues, best first "), std::string::npos);
    EXPECT_TRUE(ranked.AllAttr(2, 2, 76, kHighlightAttr)) << "the first piece stays selected";

    // Down selected the third of best first, COORDINATORS CORNER (12); back in order it is the
    // fourth. The ranking was asked for once.
    EXPECT_EQ(r.Caption(), " 4 pieces in 3 issues, in order ");
    EXPECT_EQ(r.Selected(), 3);
    EXPECT_EQ(r.searcher.ranked, 1);
    EXPECT_EQ(r.choice.outcome, Outcome::kLeave);
    EXPECT_FALSE(r.choice.issue);
}

TEST(ResultsScreen, EnterReadsThePieceAndComesBackOnTheOneReadLast) {
    // A ResultEnd lists outcome, at, issue and notice in that order. An issue in it or kEndProgram
    // ends the results and is handed on in the choice; otherwise the list comes back with the
    // piece at selected.
    struct {
        const char* name;
        std::string keys;
        ResultEnd answer;
        bool answer_at;
        int selected;                    // after the keys, -1: the screen was left
        Outcome outcome;
        std::optional<std::size_t> issue;
    } cases[] = {
        {"back_on_the_same", "\r", {}, false, 1, Outcome::kLeave, {}},
        {"brackets_went_on_to_another", "\r", {Outcome::kLeave, 3, {}, ""}, true, 3,
         Outcome::kLeave, {}},
        {"an_issue_read_instead", "\r", {Outcome::kLeave, 0, 2, ""}, false, -1,
         Outcome::kLeave, 2},
        {"end_program", "\r", {Outcome::kEndProgram, 0, {}, ""}, false, -1,
         Outcome::kEndProgram, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Results r;
        r.searcher.answer = c.answer;
        r.searcher.answer_at = c.answer_at;
        r.screen.PushKey(kKeyDown);
        // Esc is added only where the list comes back, as it is needed to leave it there. In the
        // other cases it would stay unread and fail Run's check on pending keys.
        r.Run(c.selected >= 0 ? c.keys + "\x1b" : c.keys);
        ASSERT_EQ(r.searcher.opened.size(), std::string(c.keys).find('\r') == 0 ? 1u : 0u);
        if (!r.searcher.opened.empty()) {
            // Down came before Enter, so the second piece is the one opened, whatever answer says.
            EXPECT_EQ(r.searcher.opened.front(), r.found[1]);
        }
        if (c.selected >= 0) {
            // The last copy was taken as Esc was read, after the return from the piece. List rows
            // start at 1, below the border, hence the + 1.
            const MemoryScreen& back = r.screen.screen_at_key.back();
            EXPECT_TRUE(back.AllAttr(c.selected + 1, 2, 76, kHighlightAttr));
        }
        EXPECT_EQ(r.choice.outcome, c.outcome);
        EXPECT_EQ(r.choice.issue, c.issue);
    }
}

TEST(ResultsScreen, APieceThatCannotOpenIsSaidUntilTheNextKeyAndTheResultsStay) {
    Results r;
    r.searcher.answer.notice = " Can't open 1995/FIDO1227.NWS: No such file or directory";
    r.searcher.incomplete = true;
    r.screen.PushKeys("\r");
    r.screen.PushKey(kKeyDown);
    r.Run("\x1b");
    ASSERT_EQ(r.searcher.opened.size(), 1u);
    const std::vector<std::string>& said = r.screen.status_at_key;
    // One status line is kept for each key read: Enter, Down and Esc. Index 1 is therefore the
    // line shown after the failed opening, and the last one the line after Down.
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[1], " Can't open 1995/FIDO1227.NWS: No such file or directory");
    EXPECT_EQ(said.back(), said.front()) << "the status line once a key was read";
    EXPECT_EQ(r.Row(1), "12-27  1995-07-03  COORDINATORS CORNER (58)");
    // Down still moved the selection, so the key that cleared the notice was also acted on.
    EXPECT_EQ(r.Selected(), 1);
    EXPECT_EQ(r.Caption(), " 4 pieces in 3 issues, in order, index incomplete ");
}

}  // namespace
}  // namespace quire
