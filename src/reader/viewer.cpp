#include "reader/viewer.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/job_watch.h"
#include "console/key_loop.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/prompt.h"
#include "index/text.h"
#include "platform/ends.h"
#include "reader/print.h"

namespace quire {

namespace {

enum class Action {
    kPrint,
    kLeave,
    kHome,
    kUp,
    kPageUp,
    kEnd,
    kDown,
    kPageDown,
    kHalfPageUp,
    kHalfPageDown,
    kRight,
    kLeft,
    kSearch,
    kSearchAgain,
    kNextEntry,
    kPreviousEntry,
    kNextIssue,
    kPreviousIssue,
    kHelp,
    kWheelUp,
    kWheelDown,
    kEndProgram
};

// The status line names the first two, in this order, after the line numbers.
constexpr KeyBinding<Action> kBindings[] = {
    {{'P'}, Action::kPrint, {"P", "print this piece", "[P] = Print"}},
    {{kKeyEsc, 'Q'}, Action::kLeave, {"Esc, Q", "return to the list", "[Esc] = return to menu."}},
    {{kKeyHome, kKeyLowerG}, Action::kHome, {"Home, g", "go to the first line", ""}},
    {{kKeyUp, 'K'}, Action::kUp, {"Up, K", "go up one line", ""}},
    {{kKeyPgUp, 'B', kKeyCtrlB}, Action::kPageUp, {"PgUp, B, Ctrl+B", "go up one page", ""}},
    {{kKeyEnd, 'G'}, Action::kEnd, {"End, G", "go to the last page", ""}},
    {{kKeyDown, 'J'}, Action::kDown, {"Down, J", "go down one line", ""}},
    {{kKeyPgDn, ' ', kKeyCtrlF},
     Action::kPageDown,
     {"PgDn, Space, Ctrl+F", "go down one page", ""}},
    {{kKeyCtrlU}, Action::kHalfPageUp, {"Ctrl+U", "go up half a page", ""}},
    {{kKeyCtrlD}, Action::kHalfPageDown, {"Ctrl+D", "go down half a page", ""}},
    {{kKeyRight}, Action::kRight, {"Right", "show the ends of lines too long for the screen", ""}},
    {{kKeyLeft}, Action::kLeft, {"Left", "show the lines from their first column", ""}},
    {{'/'}, Action::kSearch, {"/", "search on from the line after the top line", ""}},
    {{'N'}, Action::kSearchAgain, {"N", "go to the next match of the last search", ""}},
    {{']'}, Action::kNextEntry, {"]", "read the next entry of the list", ""}},
    {{'['}, Action::kPreviousEntry, {"[", "read the previous entry of the list", ""}},
    {{'}'}, Action::kNextIssue, {"}", "open the next issue", ""}},
    {{'{'}, Action::kPreviousIssue, {"{", "open the previous issue", ""}},
    {{kKeyF1, '?'}, Action::kHelp, {"F1, ?", "list these keys", ""}},
    {{kKeyWheelUp}, Action::kWheelUp, {"Wheel up", "go up three lines", ""}},
    {{kKeyWheelDown}, Action::kWheelDown, {"Wheel down", "go down three lines", ""}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kScreenKeys));
const std::string kKeyHelp = kKeys.StatusHelp();

// The piece's title on the top border: cut to fit with a blank either side, or nothing.
std::string TopTitle(const std::string& title, int columns) {
    std::string top_title;
    if (!title.empty()) {
        const std::size_t width = static_cast<std::size_t>(PieceTitleWidth(columns));
        top_title.append(1, ' ').append(title, 0, width).append(1, ' ');
    }
    return top_title;
}

// A stretch of a shown line drawn in the highlight: characters begin to end - 1.
struct Mark {
    std::size_t begin;
    std::size_t end;
};

class Viewer {
  public:
    Viewer(Screen& screen, Newsletter& newsletter, const Piece& piece, const LineIndex& index,
           const Settings& settings, ViewOptions options)
        : screen_(screen),
          file_name_(newsletter.path),
          title_(piece.title),
          top_title_(TopTitle(piece.title, screen.Columns())),
          file_(newsletter.file),
          index_(index),
          piece_(newsletter.file, index),
          lines_(index.lines()),
          settings_(settings),
          page_(ContentRows(screen.Rows())),
          text_width_(static_cast<std::size_t>(ContentWidth(screen.Columns()))),
          options_(std::move(options)),
          search_(options_.search),
          query_(options_.query) {
        top_ = options_.top_line;
        if (options_.marked && !search_.empty()) {
            marked_ = search_;
            found_ = options_.found_line >= 0 ? options_.found_line : top_;
        }
        said_ = options_.notice;
        Clamp();
        kept_top_ = options_.places != nullptr ? options_.place.top_line : top_;
        moved_top_ = top_;
    }

    ViewEnd Run() {
        if (query_ != nullptr && OpenAtFirstMatch() == Outcome::kEndProgram) {
            return ViewEnd{EndProgram(), step_, search_, top_, found_};
        }
        loop_.Run(*this);
        return ViewEnd{outcome_, step_, search_, top_, found_};
    }

  private:
    friend class KeyLoop<Action>;
    using Clock = std::chrono::steady_clock;

    // A top line that moved is kept once it has stood still for kTopLineSettleMs, unless a
    // key comes first; a signal that ends the program meanwhile has it kept first.
    void WaitForTopLineToSettle() {
        if (options_.places == nullptr || top_ == kept_top_) {
            return;
        }
        const auto settled = moved_at_ + std::chrono::milliseconds(kTopLineSettleMs);
        // Rounded up: a wait cut short by a fraction of a millisecond would never keep it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(settled - Clock::now());
        const EndSignalsHeld ends;
        if (left.count() > 0 &&
            screen_.WaitKeyOrReady(ends.fd(), POLLIN, static_cast<int>(left.count())) ==
                Wakeup::kKey) {
            return;
        }
        KeepTopLine();
    }

    void KeepTopLine() {
        if (options_.places == nullptr || top_ == kept_top_) {
            return;
        }
        ReadingPlace place = options_.place;
        place.top_line = top_;
        options_.places->Keep(place);
        kept_top_ = top_;
    }

    // The screen has another size: the frame again, pages of its new height, lines of its
    // new width, and the same top line unless the last page would then not be full.
    void LayOut() {
        page_ = ContentRows(screen_.Rows());
        text_width_ = static_cast<std::size_t>(ContentWidth(screen_.Columns()));
        top_title_ = TopTitle(title_, screen_.Columns());
        DrawFrame(screen_, file_name_, top_title_);
        Clamp();
        drawn_top_ = -1;
    }

    // The screen laid out and drawn again at its new size while a prompt or a job has the
    // status line, which it then draws over.
    void LayOutUnderJob() {
        loop_.LayOut(*this);
        DrawPage();
        drawn_top_ = top_;
    }

    // The last page ends with the piece's last line; a short piece shows from its first.
    void Clamp() { top_ = std::max<std::int64_t>(std::min(top_, lines_ - page_), 0); }

    void Draw() {
        if (top_ != drawn_top_) {
            DrawPage();
            drawn_top_ = top_;
        }
    }

    void BeforeKey() { WaitForTopLineToSettle(); }

    void ClearMessage() {
        if (!said_.empty()) {
            said_.clear();
            ShowPosition();
        }
    }

    KeyNext Act(Action action) {
        if (const std::optional<Outcome> outcome = Do(action)) {
            KeepTopLine();
            outcome_ = *outcome;
            return KeyNext::kDone;
        }
        Clamp();
        if (top_ != moved_top_) {
            moved_top_ = top_;
            moved_at_ = Clock::now();
        }
        return KeyNext::kDraw;
    }

    // How the viewer is left, or nothing when it goes on.
    std::optional<Outcome> Do(Action action) {
        switch (action) {
            case Action::kLeave:
                return Outcome::kLeave;
            case Action::kPrint:
                if (Print() == Outcome::kEndProgram) {
                    return EndProgram();
                }
                break;
            case Action::kEndProgram:
                return EndProgram();
            case Action::kHome:
                top_ = 0;
                break;
            case Action::kUp:
                --top_;
                break;
            case Action::kPageUp:
                top_ -= page_ - 1;
                break;
            case Action::kEnd:
                top_ = std::numeric_limits<std::int32_t>::max();
                break;
            case Action::kDown:
                ++top_;
                break;
            case Action::kPageDown:
                top_ += page_ - 1;
                break;
            case Action::kHalfPageUp:
                top_ -= HalfPage();
                break;
            case Action::kHalfPageDown:
                top_ += HalfPage();
                break;
            case Action::kRight:
                Shift(true);
                break;
            case Action::kLeft:
                Shift(false);
                break;
            case Action::kSearch:
                return SearchTyped();
            case Action::kSearchAgain:
                if (query_ != nullptr) {
                    return NextMatch();
                }
                return Search(AgainFrom(), options_.search_on);
            case Action::kNextEntry:
                return Step(PieceStep::kNext, options_.has_next);
            case Action::kPreviousEntry:
                return Step(PieceStep::kPrevious, options_.has_previous);
            case Action::kNextIssue:
                return ToIssue(Outcome::kNextIssue, options_.has_next_issue);
            case Action::kPreviousIssue:
                return ToIssue(Outcome::kPreviousIssue, options_.has_previous_issue);
            case Action::kHelp:
                return Help();
            case Action::kWheelUp:
                top_ -= kWheelStep;
                break;
            case Action::kWheelDown:
                top_ += kWheelStep;
                break;
        }
        return std::nullopt;
    }

    Outcome EndProgram() {
        screen_.SetCursorPos(screen_.Rows() - 1, 0);
        return Outcome::kEndProgram;
    }

    // Leaves for the entry after or before this one, or beeps at the end of the list.
    std::optional<Outcome> Step(PieceStep step, bool possible) {
        if (!possible) {
            Beep(screen_, kIgnoredKeyBeep);
            return std::nullopt;
        }
        step_ = step;
        return Outcome::kLeave;
    }

    // Half the rows of text, rounded down, but at least one.
    std::int64_t HalfPage() const { return std::max<std::int64_t>(page_ / 2, 1); }

    // Where the screen is narrower than a read, the lines shown from the column that brings
    // their last character on screen, or from their first again; elsewhere there is nothing to
    // shift and the key beeps.
    void Shift(bool right) {
        if (text_width_ >= static_cast<std::size_t>(kLineChars)) {
            Beep(screen_, kIgnoredKeyBeep);
            return;
        }
        if (shifted_ != right) {
            shifted_ = right;
            drawn_top_ = -1;
        }
    }

    // How many of each line's first characters the page leaves out.
    std::size_t FirstShown() const {
        const std::size_t read = static_cast<std::size_t>(kLineChars);
        return shifted_ && text_width_ < read ? read - text_width_ : 0;
    }

    // Leaves for another issue of the list the newsletter was opened from, or beeps at either
    // end of it.
    std::optional<Outcome> ToIssue(Outcome outcome, bool possible) {
        if (!possible) {
            Beep(screen_, kIgnoredKeyBeep);
            return std::nullopt;
        }
        return outcome;
    }

    // The piece opened from a library search: its first line that matches the query becomes
    // the top line. A long look is watched as every search is; Esc leaves the top line as
    // it was asked.
    std::optional<Outcome> OpenAtFirstMatch() {
        JobWatch watch(screen_, kSearchingLabel, [this] { LayOutUnderJob(); });
        const std::int64_t found = FindMatch(0, watch);
        if (watch.verdict() == JobVerdict::kEndProgram) {
            return Outcome::kEndProgram;
        }
        if (watch.verdict() == JobVerdict::kCancel) {
            said_ = kSearchCancelledStatus;
        } else if (found >= 0) {
            top_ = found;
            found_ = found;
        }
        Clamp();
        drawn_top_ = -1;
        return std::nullopt;
    }

    // The lines of the piece as the query's matcher reads them, each read told to watch.
    PieceLineSource Lines(JobProgress* watch) {
        return [this, watch](std::int64_t k, std::string& text) {
            ShownLine buf;
            std::int64_t at = 0;
            if (!piece_.Read(k, buf, &at)) {
                return false;
            }
            text.assign(buf);
            const std::int64_t start = index_.start();
            return watch == nullptr ||
                   watch->Advance(static_cast<std::uint64_t>(std::max<std::int64_t>(at - start, 0)),
                                  static_cast<std::uint64_t>(index_.end() - start));
        };
    }

    // The first line from line from on where a match of the query begins; -1 when none does.
    std::int64_t FindMatch(std::int64_t from, JobWatch& watch) {
        if (from >= lines_) {
            return -1;
        }
        const PieceLineSource lines = Lines(&watch);
        // Read from line from on, a phrase that began above it is not met again.
        const std::int64_t found = FirstMatchLine(
            *query_, lines_ - from,
            [&](std::int64_t k, std::string& text) { return lines(from + k, text); });
        return found < 0 ? -1 : from + found;
    }

    // N in a piece found by a library search: the next line that matches becomes the top line,
    // or the beep and Not found leave the view as it was.
    std::optional<Outcome> NextMatch() {
        JobWatch watch(screen_, kSearchingLabel, [this] { LayOutUnderJob(); });
        const std::int64_t found = FindMatch(AgainFrom(), watch);
        if (watch.verdict() == JobVerdict::kEndProgram) {
            return EndProgram();
        }
        if (watch.verdict() == JobVerdict::kCancel) {
            Say(kSearchCancelledStatus);
        } else if (found < 0) {
            Beep(screen_, kIgnoredKeyBeep);
            Say(kNotFoundStatus);
        } else {
            top_ = found;
            found_ = found;
            drawn_top_ = -1;
        }
        return std::nullopt;
    }

    // Reads a text on the status line and looks for it from the line after the top line; an
    // empty text looks for the last one again, as N does.
    std::optional<Outcome> SearchTyped() {
        const TypedText typed = ReadTypedText(screen_, "/", [this] { LayOutUnderJob(); });
        if (typed.end == TypedText::End::kEndProgram) {
            return EndProgram();
        }
        if (typed.end == TypedText::End::kCancel ||
            (typed.text.empty() && search_.empty() && query_ == nullptr)) {
            ShowPosition();
            return std::nullopt;
        }
        if (typed.text.empty()) {
            return query_ != nullptr ? NextMatch() : Search(AgainFrom());
        }
        search_ = typed.text;
        query_ = nullptr;  // the text typed is what is marked and looked for from now on
        return Search(top_ + 1);
    }

    // Where N looks from: the line after the top line, or after the line found last while it
    // is on the page below the top line, so that on the last page, where the line found cannot
    // become the top line, N still goes on.
    std::int64_t AgainFrom() const {
        return found_ >= top_ && found_ < top_ + page_ ? found_ + 1 : top_ + 1;
    }

    // Makes the first line from line from on that holds the search text the top line and
    // marks the text, or beeps and says so until the next key; with on_to_next, a piece that
    // holds it no more is left for the browser to search on. Esc stops a long search with the
    // view as it was; Alt+X and F3 end the program.
    std::optional<Outcome> Search(std::int64_t from, bool on_to_next = false) {
        JobWatch watch(screen_, kSearchingLabel, [this] { LayOutUnderJob(); });
        const std::int64_t found = search_.empty() ? -1 : piece_.Find(from, search_, &watch);
        if (watch.verdict() == JobVerdict::kEndProgram) {
            return EndProgram();
        }
        if (watch.verdict() == JobVerdict::kCancel) {
            Say(kSearchCancelledStatus);
            return std::nullopt;
        }
        if (found < 0 && on_to_next && !search_.empty()) {
            step_ = PieceStep::kSearchOn;
            return Outcome::kLeave;
        }
        if (found < 0) {
            Beep(screen_, kIgnoredKeyBeep);
            Say(kNotFoundStatus);
            return std::nullopt;
        }
        top_ = found;
        found_ = found;
        marked_ = search_;
        drawn_top_ = -1;  // the marks are drawn even where the page stays
        return std::nullopt;
    }

    std::optional<Outcome> Help() {
        if (loop_.ShowHelp(file_name_) == Outcome::kEndProgram) {
            return EndProgram();
        }
        DrawFrame(screen_, file_name_, top_title_);
        drawn_top_ = -1;
        return std::nullopt;
    }

    // Prints the piece; what the job has to say stays on the status line until the next key.
    Outcome Print() {
        const JobEnd end =
            PrintPiece(file_, index_, screen_, settings_, [this] { LayOutUnderJob(); });
        if (end.message.empty()) {
            ShowPosition();
        } else {
            Say(" " + end.message);
        }
        return end.outcome;
    }

    void DrawPage() {
        const std::int64_t end = std::min(lines_, top_ + page_);
        if (query_ != nullptr) {
            page_matches_ = MatchesOnLines(*query_, lines_, top_, end, Lines(nullptr));
        }
        std::int64_t i = top_;
        for (; i < end; ++i) {
            ShownLine buf;
            if (!piece_.Read(i, buf)) {
                break;
            }
            WriteRow(i, buf);
        }
        // The file ended before the piece did: what would have been there stays blank.
        for (; i < end; ++i) {
            WriteRow(i, "");
        }
        ShowPosition();
    }

    void WriteRow(std::int64_t i, std::string_view text) {
        const int row = static_cast<int>(i - top_) + kFirstContentRow;
        const std::size_t from = std::min(FirstShown(), text.size());
        const std::size_t w = std::min(text.size() - from, text_width_);
        if (query_ != nullptr || !marked_.empty()) {
            return WriteMarkedRow(row, text, from, w, MarksOn(i, text));
        }
        if (w > 0) {
            screen_.WriteChars(text.substr(from, w), row, kContentColumn);
        }
        screen_.WriteNChars(' ', static_cast<int>(text_width_ - w), row,
                            kContentColumn + static_cast<int>(w));
    }

    // Where line i, whose shown text is text, is marked, in order: the query's matches on it,
    // or every place of the text found last.
    std::vector<Mark> MarksOn(std::int64_t i, std::string_view text) const {
        std::vector<Mark> marks;
        if (query_ != nullptr) {
            for (const MatchSpan& span : page_matches_) {
                if (span.line == i) {
                    marks.push_back(Mark{span.begin, span.end});
                }
            }
            return marks;
        }
        for (std::size_t at = FindNoCase(text, marked_); at != std::string_view::npos;) {
            marks.push_back(Mark{at, at + marked_.size()});
            const std::size_t next = FindNoCase(text.substr(at + marked_.size()), marked_);
            at = next == std::string_view::npos ? next : at + marked_.size() + next;
        }
        return marks;
    }

    // Once a search has found something, rows carry their attributes: the marks within the
    // shown part (w characters from first) in the highlight, the rest as the frame has it, so
    // that no mark stays behind where the text moved on. Marks are found in the whole line, so
    // that one cut by the left edge is marked as far as it shows.
    void WriteMarkedRow(int row, std::string_view text, std::size_t first, std::size_t w,
                        const std::vector<Mark>& marks) {
        const std::size_t last = first + w;
        const auto write = [&](std::size_t from, std::size_t to, Attribute attr) {
            if (to > from) {
                screen_.WriteCharsAttr(text.substr(from, to - from), row,
                                       kContentColumn + static_cast<int>(from - first), attr);
            }
        };
        std::size_t done = first;
        for (const Mark& mark : marks) {
            const std::size_t start = std::max({mark.begin, first, done});
            const std::size_t end = std::min(mark.end, last);
            if (end > start) {
                write(done, start, kFrameAttr);
                write(start, end, kHighlightAttr);
                done = end;
            }
        }
        write(done, last, kFrameAttr);
        screen_.WriteCells(Cell{' ', kFrameAttr}, static_cast<int>(text_width_ - w), row,
                           kContentColumn + static_cast<int>(w));
    }

    // Says text on the status line until the next key, also when the page is drawn again
    // meanwhile.
    void Say(std::string text) {
        said_ = std::move(text);
        ShowStatus(screen_, said_);
    }

    // The line numbers shown, or what is said until the next key.
    void ShowPosition() {
        if (!said_.empty()) {
            ShowStatus(screen_, said_);
            return;
        }
        ShowStatus(screen_, " " + std::to_string(lines_) + " total lines   " +
                                std::to_string(top_ + 1) + "-" +
                                std::to_string(std::min(top_ + page_, lines_)) + "   " + kKeyHelp);
    }

    Screen& screen_;
    const std::string& file_name_;
    const std::string& title_;
    std::string top_title_;
    TextStream& file_;
    const LineIndex& index_;
    PieceLines piece_;
    const std::int64_t lines_;
    const Settings& settings_;
    std::int64_t page_;  // rows of text
    std::size_t text_width_;
    const ViewOptions options_;
    // The top line as last kept, and as it was when it last moved.
    std::int64_t kept_top_ = 0;
    std::int64_t moved_top_ = 0;
    Clock::time_point moved_at_ = Clock::now();
    std::int64_t top_ = 0;
    std::int64_t drawn_top_ = -1;
    bool shifted_ = false;    // Right: the lines shown from the column that shows their ends
    std::string said_;        // what the status line says until the next key
    std::string search_;      // what N looks for
    std::string marked_;      // what the page marks: the text last found
    std::int64_t found_ = -1; // the line last found
    const QueryNode* query_;  // what marks and N follow in a piece found by a library search
    std::vector<MatchSpan> page_matches_;  // the query's matches on the page drawn
    PieceStep step_ = PieceStep::kNone;
    Outcome outcome_ = Outcome::kLeave;
    KeyLoop<Action> loop_{screen_, kKeys};
};

}  // namespace

ViewEnd ViewPiece(Screen& screen, Newsletter& newsletter, const Piece& piece,
                  const Settings& settings, ViewOptions options) {
    if (piece.lines <= 0) {
        return ViewEnd{Outcome::kLeave, PieceStep::kNone, std::move(options.search),
                       options.top_line, options.found_line};
    }
    // Without room for the piece's line index there is nothing to show.
    LineIndex index;
    if (!index.Reserve(piece.lines, piece.checkpoints)) {
        return ViewEnd{Outcome::kNoMemory, PieceStep::kNone, std::move(options.search),
                       options.top_line, options.found_line};
    }
    const std::size_t title_width = static_cast<std::size_t>(PieceTitleWidth(screen.Columns()));
    DrawFrame(screen, newsletter.path, TopTitle(piece.title, screen.Columns()));
    ShowStatus(screen, std::string(" Loading ").append(piece.title, 0, title_width));
    screen.Refresh();
    index.Build(newsletter.file, piece.offset);
    return Viewer(screen, newsletter, piece, index, settings, std::move(options)).Run();
}

}  // namespace quire
