/*
 * Shows the catalogue as a list and returns the index of the issue to open, or an outcome without
 * one when the user leaves or ends the program. A key loop turns keys into actions; each handler
 * returns a finished choice, or nothing to stay in the menu. Go to issue only moves the selection,
 * while a search hands its findings to the results screen, which may name the issue to open.
 * Notices queue up in the status line, and the last query is kept in the caller's view, so it
 * outlasts the menu. A separate part builds the catalogue and draws a progress box once that takes
 * long enough.
 */
#include "chooser/library_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include "chooser/results_screen.h"
#include "console/console.h"
#include "console/job_watch.h"
#include "console/key_help.h"
#include "console/key_loop.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/prompt.h"
#include "console/scroll_list.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/escape.h"

namespace quire {

namespace {

constexpr char kTitle[] = " Library ";
constexpr char kGoToPrompt[] = " Go to issue: ";
constexpr char kSearchPrompt[] = " Search all issues: ";
constexpr char kSearchingStatus[] = " Searching all issues";
// The longest query text; one typed or pasted beyond it beeps at each character more.
constexpr std::size_t kLongestSearch = 1000;
constexpr char kNotFound[] = " Not found";
// The question marks are escaped because two of them before a minus form a trigraph, which older
// language modes turn into a tilde. The text has the five characters of "12-27", so the columns
// after it stay aligned; the unknown date likewise has the ten of "1995-07-03".
constexpr char kUnknownNumber[] = "\?\?-\?\?";
constexpr char kUnknownDate[] = "\?\?\?\?-\?\?-\?\?";
// Four plain digits from this year on are a year; below it, a volume and a number.
constexpr int kFirstYear = 1984;

enum class Action { kOpen, kGoTo, kSearch, kHelp, kLeave, kEndProgram };

// The status line names the first four, in this order. Digits start Go to issue: they are
// looked at before the table, which lists them for the keys list only.
constexpr KeyBinding<Action> kBindings[] = {
    {{kKeyEnter, kKeyLineFeed}, Action::kOpen, {"Enter", "read the selected issue", "[Enter] = Open"}},
    {{},
     Action::kGoTo,
     {"0-9", "go to an issue: 1227, 12/27, a year 1995, a date 1995-07",
      "[0-9] = Go to"}},
    {{'/'},
     Action::kSearch,
     {"/", "search all issues: words, \"a phrase\", word*, OR, NOT, ( )", "[/] = Search"}},
    {{kKeyF1, '?'}, Action::kHelp, {"F1, ?", "list these keys", "[F1] = Keys"}},
    {{kKeyEsc, 'Q'}, Action::kLeave, {"Esc, Q", "end the program", "[Esc] = Exit"}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
// The digits are missing from the table, so this check does not cover them: OtherKey tests for
// them itself, and a digit bound here as well would have two meanings.
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kListKeys));

// Empty text counts as no digits, which is how "12/" and "/27" are turned down in FindIssue.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// Expects digits only and checks neither that nor overflow. The callers test the characters and
// pass at most four at a time; empty text would give 0.
int Number(std::string_view digits) {
    int n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    return n;
}

// The index of the first match in list order, so when several entries match, the one nearest the
// top wins.
template <typename Matches>
std::optional<std::size_t> FirstThat(const std::vector<CatalogueEntry>& entries, Matches matches) {
    const auto found = std::find_if(entries.begin(), entries.end(), matches);
    if (found == entries.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - entries.begin());
}

std::optional<std::size_t> FindNumber(const std::vector<CatalogueEntry>& entries, int volume,
                                      int number) {
    // A volume or number that is not known compares unequal to every int, so such entries are
    // passed over.
    return FirstThat(entries, [&](const CatalogueEntry& e) {
        return e.volume == volume && e.number == number;
    });
}

// "1995-07" or "1995-07-03": the first issue dated on or after it.
std::optional<std::size_t> FindDate(const std::vector<CatalogueEntry>& entries,
                                    std::string_view text) {
    // The length is tested before any fixed position is read, here and for text[4] below, so short
    // text is never indexed past its end. The year's digits are not tested here: FindIssue has
    // done that before it calls.
    const bool with_day = text.size() == 10 && text[7] == '-';
    if ((text.size() != 7 && !with_day) || text[4] != '-' || !AllDigits(text.substr(5, 2)) ||
        (with_day && !AllDigits(text.substr(8, 2)))) {
        return std::nullopt;
    }
    // A month alone counts from its first day: "1995-07" becomes {1995, 7, 1}, so an issue of 3
    // July 1995 matches. Entries without a date are skipped.
    const IssueDate from{Number(text.substr(0, 4)), Number(text.substr(5, 2)),
                         with_day ? Number(text.substr(8, 2)) : 1};
    return FirstThat(entries,
                     [&](const CatalogueEntry& e) { return e.date && *e.date >= from; });
}

class LibraryScreen {
  public:
    // The entries and the view are kept by reference and must outlive the screen. The waiting
    // notices move from the view into the screen's own queue, so a later menu on the same view
    // starts without them.
    LibraryScreen(Screen& screen, const std::vector<CatalogueEntry>& entries, LibraryView& view,
                  std::size_t selected)
        : screen_(screen),
          entries_(entries),
          view_(view),
          list_(static_cast<long>(entries.size()), ContentRows(screen.Rows())) {
        list_.Select(static_cast<long>(selected));
        notices_.assign(view.notices.begin(), view.notices.end());
        view.notices.clear();  // said once
    }

    LibraryChoice Run() {
        DrawScreen();
        loop_.Run(*this);
        return choice_;
    }

  private:
    friend class KeyLoop<Action>;

    KeyNext Act(Action action) {
        switch (action) {
            case Action::kOpen:
                return Done(Open());
            case Action::kHelp:
                return Help() == Outcome::kEndProgram ? Done(EndProgram()) : KeyNext::kDraw;
            case Action::kLeave:
                return Done(LibraryChoice{});
            case Action::kEndProgram:
                return Done(EndProgram());
            case Action::kSearch:
                return Done(Search());
            // No key in the table leads here, since kGoTo is bound to none; its row exists for the
            // status line and the keys list.
            case Action::kGoTo:
                break;
        }
        return KeyNext::kReadKey;
    }

    // A digit starts Go to issue; any other key that no table binds beeps.
    KeyNext OtherKey(KeyCode key) {
        if (key >= '0' && key <= '9') {
            return Done(GoTo(static_cast<char>(key)));
        }
        Beep(screen_, kIgnoredKeyBeep);
        return KeyNext::kReadKey;
    }

    // The next notice, or the status line, once a key was read.
    void ClearMessage() {
        // One key removes one notice. With two waiting, the first key brings up the second and the
        // next key brings back the key help.
        if (!notices_.empty()) {
            notices_.pop_front();
            ShowStatus(screen_, Status());
        }
    }

    // Ends the loop with the choice made, or draws again.
    KeyNext Done(std::optional<LibraryChoice> choice) {
        // Open, GoTo and Search return nothing when the menu should stay, and only a real choice
        // ends the loop.
        if (!choice) {
            return KeyNext::kDraw;
        }
        choice_ = *choice;
        return KeyNext::kDone;
    }

    std::optional<LibraryChoice> Open() const {
        // With an empty list there is no valid index to return, so Enter beeps and the menu stays.
        if (list_.selected() < 0 || list_.selected() >= list_.count()) {
            Beep(screen_, kNothingToOpenBeep);
            return std::nullopt;
        }
        return LibraryChoice{Outcome::kLeave, static_cast<std::size_t>(list_.selected())};
    }

    LibraryChoice EndProgram() const {
        screen_.SetCursorPos(screen_.Rows() - 1, 0);
        return LibraryChoice{Outcome::kEndProgram, std::nullopt};
    }

    // Reads the rest of a Go to issue text after its first digit and selects the issue it
    // names, or beeps and says so until the next key.
    std::optional<LibraryChoice> GoTo(char first) {
        // The digit that started the prompt has already been read, so it is passed in as the
        // text's beginning. The callback redraws frame and list if the layout changes while the
        // prompt is open.
        const TypedText typed = ReadTypedText(
            screen_, kGoToPrompt,
            [this] {
                loop_.LayOut(*this);
                Draw();
            },
            std::string(1, first));
        if (typed.end == TypedText::End::kEndProgram) {
            return EndProgram();
        }
        if (typed.end == TypedText::End::kEnter) {
            if (const std::optional<std::size_t> found = FindIssue(entries_, typed.text)) {
                list_.Select(static_cast<long>(*found));
            } else {
                Beep(screen_, kIgnoredKeyBeep);
                // Placed in front so that it is seen at once; notices still waiting follow it as
                // further keys are read.
                notices_.push_front(kNotFound);
            }
        }
        // The prompt used the status line, so it is restored on each path that stays in the menu,
        // including a cancelled prompt, which leaves the selection alone.
        ShowStatus(screen_, Status());
        return std::nullopt;
    }

    // Reads a query and shows what it finds, or says why there is nothing to show until the
    // next key; an empty text searches for the last one again. Keys are heard while it runs.
    std::optional<LibraryChoice> Search() {
        if (view_.searcher == nullptr) {
            Beep(screen_, kIgnoredKeyBeep);
            return std::nullopt;
        }
        const auto lay_out = [this] {
            loop_.LayOut(*this);
            Draw();
        };
        const TypedText typed =
            ReadTypedText(screen_, kSearchPrompt, lay_out, {}, kLongestSearch);
        if (typed.end == TypedText::End::kEndProgram) {
            return EndProgram();
        }
        if (typed.end == TypedText::End::kEnter && !typed.text.empty()) {
            // Enter on empty text leaves the earlier query in place, and that one is then searched
            // for. If there has been none, the test below returns without searching.
            view_.last_search = typed.text;
        }
        if (typed.end == TypedText::End::kCancel || view_.last_search.empty()) {
            ShowStatus(screen_, Status());
            return std::nullopt;
        }
        LibrarySearcher::Found found;
        {
            // The watch lives only in this block, so it is gone before a notice or the results are
            // drawn. Its verdict must therefore be read inside, while the findings are declared
            // outside to survive it.
            JobWatch watch(screen_, [this](std::uint64_t, std::uint64_t) {
                ShowStatus(screen_, kSearchingStatus);
            }, lay_out);
            found = view_.searcher->Find(view_.last_search, watch);
            if (watch.verdict() == JobVerdict::kEndProgram) {
                return EndProgram();
            }
        }
        const LibraryFindings& findings = found.findings;
        // The order matters: an error, a stop or a failure is reported before the pieces are
        // looked at, so an interrupted search is not mistaken for one that found nothing, and its
        // partial findings are not shown.
        if (!found.error.empty()) {
            notices_.push_front(found.error);
        } else if (findings.end == LibraryFindings::End::kStopped) {
            notices_.push_front(kSearchCancelled);
        } else if (findings.end == LibraryFindings::End::kFailed) {
            notices_.push_front(kSearchFailed);
        } else if (findings.pieces.empty()) {
            Beep(screen_, kIgnoredKeyBeep);
            notices_.push_front(kNotFound);
        } else {
            // The pieces are moved out here, so findings must not be read for them afterwards.
            const ResultsChoice choice = ShowResults(screen_, entries_, view_.last_search,
                                                     std::move(found.findings.pieces),
                                                     *view_.searcher);
            if (choice.outcome == Outcome::kEndProgram) {
                return LibraryChoice{Outcome::kEndProgram, std::nullopt};
            }
            if (choice.issue) {
                return LibraryChoice{Outcome::kLeave, choice.issue};
            }
            // The results screen has drawn over the menu, so the frame is drawn again as well as
            // the status line; the loop then redraws the list.
            DrawScreen();
            return std::nullopt;
        }
        ShowStatus(screen_, Status());
        return std::nullopt;
    }

    // The keys, with what was left out of the library after them.
    Outcome Help() {
        // The rows come from the same tables that bind the keys, so a changed binding shows up
        // here by itself. The text on what was left out goes in as a row without a key.
        std::vector<KeyHelp> keys;
        kKeys.AppendHelp(keys);
        kListKeys.AppendHelp(keys);
        kScreenKeys.AppendHelp(keys);
        if (!view_.left_out.empty()) {
            keys.push_back(KeyHelp{"", view_.left_out, ""});
        }
        const Outcome outcome = ShowKeyList(screen_, view_.caption, keys);
        if (outcome != Outcome::kEndProgram) {
            DrawScreen();
        }
        return outcome;
    }

    void LayOut() {
        // The list gets its new height before anything is drawn. The entries themselves are drawn
        // by Draw, which the prompt callbacks call right after the loop's layout.
        list_.Resize(ContentRows(screen_.Rows()));
        DrawScreen();
    }

    void DrawScreen() {
        DrawFrame(screen_, view_.caption, kTitle);
        ShowStatus(screen_, Status());
    }

    void Draw() {
        list_.Draw(screen_, [this](long i) {
            const CatalogueEntry& entry = entries_[static_cast<std::size_t>(i)];
            // The opened callback may be unset; then every line is marked as not yet opened.
            return LibraryLine(entry, view_.opened && view_.opened(entry.bytes));
        });
    }

    std::string Status() const { return notices_.empty() ? kLibraryStatus : notices_.front(); }

    Screen& screen_;
    const std::vector<CatalogueEntry>& entries_;
    LibraryView& view_;
    ScrollList list_;
    std::deque<std::string> notices_;  // the first is said until the next key
    LibraryChoice choice_;
    // Declared after screen_ and list_, because members are initialised in order of declaration
    // and this one uses both.
    KeyLoop<Action> loop_{screen_, kKeys, &list_, Action::kOpen};
};

constexpr int kBoxWidth = 50;
constexpr int kBarWidth = 40;
constexpr char kBoxTitle[] = " Indexing the library ";

}  // namespace

// Built at start-up from the key table, so the static initialisers of other files cannot count on
// it being ready.
const std::string kLibraryStatus = " " + kKeys.StatusHelp();

std::string IssueNumberText(const CatalogueEntry& entry) {
    // Both parts must be known, or neither is shown. Volume 9, number 7 gives " 9-07", padded to
    // the width of "12-27".
    if (!entry.volume || !entry.number) {
        return kUnknownNumber;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%2d-%02d", *entry.volume, *entry.number);
    return number;
}

std::string IssueDateText(const CatalogueEntry& entry) {
    if (!entry.date) {
        return kUnknownDate;
    }
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", entry.date->year, entry.date->month,
                  entry.date->day);
    return date;
}

std::string LibraryLine(const CatalogueEntry& entry, bool opened) {
    char count[32];
    if (entry.articles) {
        std::snprintf(count, sizeof count, "%3d", *entry.articles);
    } else {
        std::snprintf(count, sizeof count, "  ?");
    }
    // "N " marks an issue not yet opened. Volume 12, number 27 of 3 July 1995 with one article and
    // two hidden gives "N 12-27  1995-07-03    1 article, 2 hidden", then two spaces and the
    // escaped name. An unknown count reads "  ? articles", since an unset value does not equal 1.
    std::string line = opened ? "  " : "N ";
    line.append(IssueNumberText(entry)).append("  ").append(IssueDateText(entry));
    line.append("  ").append(count);
    line += entry.articles == 1 ? " article" : " articles";
    if (entry.hidden > 0) {
        line += ", " + std::to_string(entry.hidden) + " hidden";
    }
    return line + "  " + EscapeName(entry.where, false);
}

std::optional<std::size_t> FindIssue(const std::vector<CatalogueEntry>& entries,
                                     std::string_view text) {
    if (AllDigits(text)) {
        // The year test comes first, so "1995" finds the first issue of that year, while "1227"
        // lies below 1984 and falls through to volume 12, number 27.
        if (text.size() == 4 && Number(text) >= kFirstYear) {
            const int year = Number(text);
            return FirstThat(entries,
                             [&](const CatalogueEntry& e) { return e.date && e.date->year == year; });
        }
        // The last two digits are the number and the rest the volume, so three is the least: "127"
        // is volume 1, number 27. Six allows a volume of four digits, the same limit as in the
        // form with a separator.
        if (text.size() < 3 || text.size() > 6) {
            return std::nullopt;
        }
        return FindNumber(entries, Number(text.substr(0, text.size() - 2)),
                          Number(text.substr(text.size() - 2)));
    }
    const std::size_t separator = text.find_first_of("-/");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view before = text.substr(0, separator);
    const std::string_view after = text.substr(separator + 1);
    // Only a minus after a year starts a date. "12-27" goes on to volume and number, and so does
    // "1995/07", which asks for volume 1995.
    if (text[separator] == '-' && before.size() == 4 && AllDigits(before) &&
        Number(before) >= kFirstYear) {
        return FindDate(entries, text);
    }
    // The length limits also keep Number from overflowing. A second separator, as in "12-27-1",
    // fails the digit test.
    if (!AllDigits(before) || !AllDigits(after) || before.size() > 4 || after.size() > 2) {
        return std::nullopt;
    }
    return FindNumber(entries, Number(before), Number(after));
}

LibraryChoice ChooseFromLibrary(Screen& screen, const std::vector<CatalogueEntry>& entries,
                                LibraryView& view, std::size_t selected) {
    return LibraryScreen(screen, entries, view, selected).Run();
}

std::string IndexingStoppedNotice(const IndexProgress& progress) {
    return " Indexing stopped: " + Grouped(progress.issues_done) + " of " +
           Grouped(progress.issues_total) + " issues";
}

void DrawIndexingBox(Screen& screen, const IndexProgress& progress) {
    // On 25 rows and 80 columns the box covers rows 10 to 14 and columns 15 to 64. A screen with
    // fewer than five rows gets a lower box, and below four only the border and title are drawn.
    const int rows = std::min(screen.Rows(), 5);
    const int top = (screen.Rows() - rows) / 2;
    const int left = (screen.Columns() - kBoxWidth) / 2;
    const int right = left + kBoxWidth - 1;
    const int bottom = top + rows - 1;
    screen.FillRect(top, left, bottom, right, Cell{' ', kFrameAttr});
    const auto centred = [&](std::string_view text, int row, Attribute attr) {
        const int at = left + (kBoxWidth - static_cast<int>(text.size())) / 2;
        screen.WriteCharsAttr(text, row, at, attr);
    };
    // A single line round the box, as CP437 draws one.
    screen.WriteCells(Cell{0xC4, kBorderAttr}, kBoxWidth - 2, top, left + 1);
    screen.WriteCells(Cell{0xC4, kBorderAttr}, kBoxWidth - 2, bottom, left + 1);
    for (int row = top + 1; row < bottom; ++row) {
        screen.WriteCells(Cell{0xB3, kBorderAttr}, 1, row, left);
        screen.WriteCells(Cell{0xB3, kBorderAttr}, 1, row, right);
    }
    screen.WriteCells(Cell{0xDA, kBorderAttr}, 1, top, left);
    screen.WriteCells(Cell{0xBF, kBorderAttr}, 1, top, right);
    screen.WriteCells(Cell{0xC0, kBorderAttr}, 1, bottom, left);
    screen.WriteCells(Cell{0xD9, kBorderAttr}, 1, bottom, right);
    // Written after the border because it replaces part of the top line.
    centred(kBoxTitle, top, kShadowAttr);
    if (rows >= 4) {
        centred(Grouped(progress.issues_done) + " of " + Grouped(progress.issues_total) +
                    " issues",
                top + 1, kFrameAttr);
        // At least 1, so that an empty job does not divide by zero. Capping the bytes done at the
        // total keeps the bar within its 40 cells: 500 of 2000 bytes fill 10 and leave 30 light.
        const std::uint64_t total = std::max<std::uint64_t>(progress.bytes_total, 1);
        const int done = static_cast<int>(
            std::min<std::uint64_t>(progress.bytes_done, total) * kBarWidth / total);
        const int bar_row = top + rows - 2;
        const int bar_left = left + (kBoxWidth - kBarWidth) / 2;
        screen.WriteCells(Cell{0xDB, kFrameAttr}, done, bar_row, bar_left);
        screen.WriteCells(Cell{0xB0, kFrameAttr}, kBarWidth - done, bar_row, bar_left + done);
    }
}

IndexedLibrary IndexLibrary(const std::function<Screen*()>& take_screen,
                            const std::function<std::chrono::steady_clock::time_point()>& now,
                            const WalkResult& found, CatalogueOptions options) {
    const auto started = now();
    IndexProgress last;
    Screen* screen = nullptr;
    bool unwatched = false;  // no screen could be had
    std::optional<JobWatch> watch;
    // The callback refers to locals of this function, so it may only run while BuildCatalogue
    // does. It stores each report in last before anything else, because the box is drawn from
    // there.
    options.progress = [&](const IndexProgress& progress) {
        last = progress;
        if (!watch) {
            // Until the delay has passed no screen is taken, so a quick job leaves the terminal
            // alone. take_screen gets one try: a null result sets unwatched, and indexing then
            // goes on without a box or keys.
            if (unwatched ||
                now() - started < std::chrono::milliseconds(JobWatch::kShowAfterMs)) {
                return true;
            }
            screen = take_screen();
            if (screen == nullptr) {
                unwatched = true;
                return true;
            }
            // Nothing lies under the box but the cleared screen. The watch goes on from the
            // start, already on the screen's clock (now tells its time).
            watch.emplace(
                *screen, [&](std::uint64_t, std::uint64_t) { DrawIndexingBox(*screen, last); },
                [&] { ClearScreen(*screen); }, started);
        }
        return watch->Advance(progress.bytes_done, progress.bytes_total);
    };
    IndexedLibrary indexed;
    indexed.catalogue = BuildCatalogue(found, options);
    // Only the end-program verdict changes the outcome; after a cancel the catalogue is returned
    // as BuildCatalogue left it, with the default outcome.
    if (watch && watch->verdict() == JobVerdict::kEndProgram) {
        screen->SetCursorPos(screen->Rows() - 1, 0);
        indexed.outcome = Outcome::kEndProgram;
    }
    return indexed;
}

}  // namespace quire
