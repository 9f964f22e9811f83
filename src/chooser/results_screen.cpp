/*
 * Shows the pieces a library search found as a framed, scrolling list and reports how the user
 * left it. ShowResults builds a ResultsScreen and runs its key loop, which calls back into the
 * class to lay out, draw, clear messages and act on keys. The pieces are held in library order
 * and, once asked for, in a second ranked list; one flag picks which of the two the rows, the
 * caption and opening a piece go by. Searching, ranking and reading pieces are left to the
 * LibrarySearcher, and the outcome is gathered in one ResultsChoice.
 */
#include "chooser/results_screen.h"

#include <algorithm>
#include <utility>

#include "chooser/library_screen.h"
#include "console/console.h"
#include "console/job_watch.h"
#include "console/key_loop.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/scroll_list.h"
#include "platform/decimal.h"

namespace quire {

namespace {

constexpr char kTitleStart[] = " Found: ";
constexpr char kRanking[] = " Ranking";

enum class Action { kOpen, kOrder, kHelp, kLeave, kEndProgram };

// The status line names the first four, in this order.
constexpr KeyBinding<Action> kBindings[] = {
    {{kKeyEnter, kKeyLineFeed}, Action::kOpen, {"Enter", "read the selected piece", "[Enter] = Read"}},
    {{'R'},
     Action::kOrder,
     {"R", "list the best matches first, or in library order again", "[R] = Order"}},
    {{kKeyF1, '?'}, Action::kHelp, {"F1, ?", "list these keys", "[F1] = Keys"}},
    {{kKeyEsc, 'Q'}, Action::kLeave, {"Esc, Q", "return to the library", "[Esc] = Library"}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
// A new binding that repeats a key, or takes one that the list or every screen already uses, stops
// the build here.
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kListKeys) &&
              !kKeys.SharesAKeyWith(kScreenKeys));
const std::string kStatus = " " + kKeys.StatusHelp();

// "1 piece", "1,234 pieces".
std::string Counted(std::size_t n, const char* one, const char* many) {
    // Zero takes the plural too: "0 pieces".
    return Grouped(n) + " " + (n == 1 ? one : many);
}

// A job of the results (ranking) watched on the status line.
JobWatch::Show StatusShow(Screen& screen, const char* label) {
    // The two progress numbers are ignored, so the label stands alone. The screen is captured by
    // reference and the label as a bare pointer, so both must outlive the watch.
    return [&screen, label](std::uint64_t, std::uint64_t) { ShowStatus(screen, label); };
}

// Keeps references to the screen, the entries and the searcher, which must outlive it, but its own
// copies of the text and the pieces.
class ResultsScreen {
  public:
    // Members are initialised in the order they are declared: in_order_ has to stay before issues_
    // and list_, which are computed from it after found has been moved away.
    ResultsScreen(Screen& screen, const std::vector<CatalogueEntry>& entries,
                  std::string_view text, std::vector<FoundPiece> found,
                  LibrarySearcher& searcher)
        : screen_(screen),
          entries_(entries),
          text_(text),
          in_order_(std::move(found)),
          issues_(IssuesOf(in_order_)),
          searcher_(searcher),
          list_(static_cast<long>(in_order_.size()), ContentRows(screen.Rows())) {}

    ResultsChoice Run() {
        DrawScreen();
        loop_.Run(*this);
        return choice_;
    }

    // The key loop's parts.
    void LayOut() {
        list_.Resize(ContentRows(screen_.Rows()));
        DrawScreen();
    }

    void Draw() {
        const std::vector<FoundPiece>& shown = Shown();
        list_.Draw(screen_, [&](long i) {
            // A row number is an index into the order shown, and piece.entry an index into the
            // library's entries.
            const FoundPiece& piece = shown[static_cast<std::size_t>(i)];
            return ResultLine(entries_[piece.entry], searcher_.LineOf(piece));
        });
    }

    void ClearMessage() {
        if (!notice_.empty()) {
            notice_.clear();
            ShowStatus(screen_, kStatus);
        }
    }

    KeyNext Act(Action action) {
        switch (action) {
            case Action::kOpen:
                return Open();
            case Action::kOrder:
                return Reorder();
            case Action::kHelp:
                return Help();
            case Action::kLeave:
                // choice_ keeps its defaults here, kLeave and no issue, which mean back to the
                // library.
                return KeyNext::kDone;
            case Action::kEndProgram:
                return EndProgram();
        }
        return KeyNext::kReadKey;
    }

  private:
    const std::vector<FoundPiece>& Shown() const { return best_first_ ? ranked_ : in_order_; }

    KeyNext EndProgram() {
        screen_.SetCursorPos(screen_.Rows() - 1, 0);
        choice_.outcome = Outcome::kEndProgram;
        return KeyNext::kDone;
    }

    // Reads the selected piece; back from it, the piece read last is selected.
    KeyNext Open() {
        const long at = list_.selected();
        // Guards the index before it is cast to an unsigned type; with an empty list no row
        // passes.
        if (at < 0 || at >= list_.count()) {
            Beep(screen_, kNothingToOpenBeep);
            return KeyNext::kReadKey;
        }
        ResultEnd end = searcher_.Open(Shown(), static_cast<std::size_t>(at));
        if (end.outcome == Outcome::kEndProgram) {
            choice_.outcome = Outcome::kEndProgram;
            return KeyNext::kDone;
        }
        if (end.issue) {
            choice_.issue = end.issue;
            return KeyNext::kDone;
        }
        // end.at counts in the order that was handed to Open, which is still the one shown, so it
        // is a row number as it stands.
        list_.Select(static_cast<long>(end.at));
        // Set before the layout, since DrawScreen puts a waiting notice on the status line in
        // place of the key help.
        notice_ = std::move(end.notice);
        loop_.LayOut(*this);  // the viewer may have seen the screen take another size
        return KeyNext::kDraw;
    }

    // Best first, or library order again, the same piece selected. The ranking is asked for
    // once, and watched as every long job is.
    KeyNext Reorder() {
        if (!best_first_ && !ranked_ready_) {
            // While the ranking runs best_first_ is still false, so a redraw from here shows
            // library order.
            JobWatch watch(screen_, StatusShow(screen_, kRanking), [this] {
                loop_.LayOut(*this);
                Draw();
            });
            LibraryFindings ranked = searcher_.BestFirst(watch);
            if (watch.verdict() == JobVerdict::kEndProgram) {
                return EndProgram();
            }
            // A stopped or failed ranking leaves ranked_ready_ and the order untouched, so the
            // next R asks for it again.
            if (ranked.end != LibraryFindings::End::kDone) {
                Say(ranked.end == LibraryFindings::End::kStopped ? kSearchCancelled
                                                                  : kSearchFailed);
                return KeyNext::kReadKey;
            }
            ranked_ = std::move(ranked.pieces);
            ranked_ready_ = true;
        }
        const long at = list_.selected();
        // Copied out before the flag flips, because afterwards the same row number means another
        // piece.
        const std::optional<FoundPiece> selected =
            at >= 0 && at < list_.count() ? std::optional(Shown()[static_cast<std::size_t>(at)])
                                          : std::nullopt;
        best_first_ = !best_first_;
        const std::vector<FoundPiece>& shown = Shown();
        list_.Recount(static_cast<long>(shown.size()), 0);
        if (selected) {
            // The piece is found again by equality: one at row 5 in library order that ranks first
            // is selected at row 0. A piece that is missing from the new order also gives row 0.
            const auto same = std::find(shown.begin(), shown.end(), *selected);
            list_.Select(same == shown.end() ? 0 : static_cast<long>(same - shown.begin()));
        }
        // The caption names the order, so the frame is drawn again and not just the rows.
        DrawScreen();
        return KeyNext::kDraw;
    }

    KeyNext Help() {
        if (loop_.ShowHelp(Caption()) == Outcome::kEndProgram) {
            return EndProgram();
        }
        DrawScreen();
        return KeyNext::kDraw;
    }

    void Say(std::string text) {
        // Kept as well as shown, so that a redraw repeats it and ClearMessage knows there is
        // something to clear.
        notice_ = std::move(text);
        ShowStatus(screen_, notice_);
    }

    std::string Caption() const {
        return ResultsCaption(Shown().size(), issues_, best_first_, searcher_.Incomplete());
    }

    void DrawScreen() {
        DrawFrame(screen_, Caption(), ResultsTitle(text_, screen_.Columns()));
        ShowStatus(screen_, notice_.empty() ? kStatus : notice_);
    }

    Screen& screen_;
    const std::vector<CatalogueEntry>& entries_;
    const std::string text_;
    const std::vector<FoundPiece> in_order_;
    // Empty until a ranking succeeds; best_first_ turns true only after that.
    std::vector<FoundPiece> ranked_;
    bool ranked_ready_ = false;
    bool best_first_ = false;
    const std::size_t issues_;
    LibrarySearcher& searcher_;
    ScrollList list_;
    std::string notice_;  // said instead of the status text until the next key
    ResultsChoice choice_;  // how the screen was left
    // Is given the address of list_ in this same object, so a ResultsScreen should not be copied
    // or moved.
    KeyLoop<Action> loop_{screen_, kKeys, &list_, Action::kOpen};
};

}  // namespace

std::string ResultLine(const CatalogueEntry& entry, std::string_view line) {
    return IssueNumberText(entry) + "  " + IssueDateText(entry) + "  " + std::string(line);
}

std::string ResultsTitle(std::string_view text, int columns) {
    const std::size_t width = static_cast<std::size_t>(std::max(BorderTextWidth(columns), 0));
    // sizeof counts the closing NUL, hence the - 1: 9 - 1 + 1 = 9 columns.
    const std::size_t frame = sizeof kTitleStart - 1 + 1;  // " Found: " and the closing blank
    // The test keeps the unsigned subtraction from wrapping on a narrow border: a width of 76
    // leaves 67 characters for the text, a width of 5 leaves none.
    const std::size_t room = width > frame ? width - frame : 0;
    return std::string(kTitleStart).append(text.substr(0, room)).append(" ");
}

std::string ResultsCaption(std::size_t pieces, std::size_t issues, bool best_first,
                           bool incomplete) {
    // 1234 pieces in 1 issue, ranked, with indexing stopped, give " 1,234 pieces in 1 issue, best
    // first, index incomplete ".
    return " " + Counted(pieces, "piece", "pieces") + " in " + Counted(issues, "issue", "issues") +
           (best_first ? ", best first" : ", in order") + (incomplete ? ", index incomplete" : "") +
           " ";
}

ResultsChoice ShowResults(Screen& screen, const std::vector<CatalogueEntry>& entries,
                          std::string_view text, std::vector<FoundPiece> found,
                          LibrarySearcher& searcher) {
    // The temporary lives until Run has returned its choice by value.
    return ResultsScreen(screen, entries, text, std::move(found), searcher).Run();
}

}  // namespace quire
