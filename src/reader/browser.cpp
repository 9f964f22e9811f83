#include "reader/browser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/job_watch.h"
#include "console/key_loop.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/prompt.h"
#include "console/scroll_list.h"
#include "index/newsletter.h"
#include "platform/command.h"
#include "reader/print.h"
#include "reader/viewer.h"

namespace quire {

namespace {

constexpr char kSectionsTitle[] = " Sections ";
constexpr char kArticlesTitle[] = " Articles ";
constexpr char kNoArticles[] = " No articles in this newsletter";
constexpr char kNotIndexedAgain[] = " The newsletter could not be indexed again";
constexpr char kUnknownAuthor[] = "**Unknown";
constexpr char kHiddenMark[] = "(hidden) ";
constexpr char kNoAuthorToHide[] = " No author to hide";
constexpr char kAlreadyHidden[] = " Already hidden";
constexpr char kNotYours[] = " QUIRE.INI is not yours: nothing changed";

enum class Mode { kSections, kArticles };

enum class Action {
    kSections,
    kArticles,
    kConfig,
    kPrint,
    kLeave,
    kOpen,
    kSearch,
    kShowHidden,
    kHideAuthor,
    kNextIssue,
    kPreviousIssue,
    kHelp,
    kEndProgram
};

// The status line names the first five, in this order. The list's own keys move the selection.
constexpr KeyBinding<Action> kBindings[] = {
    {{'S'}, Action::kSections, {"S", "show the list of sections", "[S] = Sections"}},
    {{'A'}, Action::kArticles, {"A", "show the list of articles", "[A] = Articles"}},
    {{'C'}, Action::kConfig, {"C", "edit QUIRE.INI", "[C] = Config"}},
    {{'P'}, Action::kPrint, {"P", "print the whole newsletter", "[P] = Print"}},
    {{kKeyEsc, 'Q'}, Action::kLeave, {"Esc, Q", "leave this newsletter", "[Esc] = Exit"}},
    {{kKeyEnter, kKeyLineFeed}, Action::kOpen, {"Enter", "read the selected entry", ""}},
    {{'/'},
     Action::kSearch,
     {"/", "read the first piece holding a text, from the selected one", ""}},
    {{'H'}, Action::kShowHidden, {"H", "articles: show the hidden ones too, or no more", ""}},
    {{'X'},
     Action::kHideAuthor,
     {"X", "articles: hide every article by the selected one's author", ""}},
    {{'}'}, Action::kNextIssue, {"}", "open the next issue", ""}},
    {{'{'}, Action::kPreviousIssue, {"{", "open the previous issue", ""}},
    {{kKeyF1, '?'}, Action::kHelp, {"F1, ?", "list these keys", ""}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kListKeys) &&
              !kKeys.SharesAKeyWith(kScreenKeys));

// An entry of one of the two lists.
struct Stop {
    Mode mode;
    long index;
};

class Browser {
  public:
    Browser(Screen& screen, Newsletter& newsletter, Config& config, const ConfigFile& config_file,
            const BrowseOptions& options)
        : screen_(screen),
          newsletter_(newsletter),
          file_name_(newsletter.path),
          file_(newsletter.file),
          sections_(newsletter.sections),
          articles_(newsletter.articles),
          config_(config),
          config_file_(config_file),
          options_(options),
          list_(static_cast<long>(newsletter.sections.size()), ContentRows(screen.Rows())) {
        ListArticles();
        if (options_.places != nullptr) {
            Resume(options_.places->Recall());
        }
    }

    Outcome Run() {
        DrawFrame(screen_, file_name_, Title());
        loop_.Run(*this);
        return outcome_;
    }

  private:
    friend class KeyLoop<Action>;

    // What the browser does after an action.
    enum class Next { kRedraw, kReadKey, kLeave, kNextIssue, kPreviousIssue, kEndProgram };

    // Opens where the reader stood: that list, with that piece selected where it is listed.
    void Resume(const ReadingPlace& place) {
        place_ = place;
        mode_ = place.list == ReadingPlace::List::kArticles ? Mode::kArticles : Mode::kSections;
        list_.Reset(Count());
        if (place.piece) {
            list_.Select(PositionOf(*place.piece).value_or(0));
        }
    }

    // Hands a changed place to the keeper.
    void KeepPlace() {
        place_.list =
            mode_ == Mode::kArticles ? ReadingPlace::List::kArticles : ReadingPlace::List::kSections;
        if (options_.places != nullptr) {
            options_.places->Keep(place_);
        }
    }

    // The top line the piece at offset opens at: the one kept for it, when it was the piece
    // opened last.
    std::int64_t KeptTopLine(std::int64_t offset) const {
        return options_.places != nullptr && place_.piece == offset ? place_.top_line : 0;
    }

    // Leaves for another issue of the list this one was opened from, or beeps at either end.
    Next ToIssue(Next next, bool possible) {
        if (!possible) {
            Beep(screen_, kIgnoredKeyBeep);
            return Next::kReadKey;
        }
        return next;
    }

    long Count() const {
        return static_cast<long>(mode_ == Mode::kSections ? sections_.size() : listed_.size());
    }
    // Entry i of the Articles list.
    const Article& ArticleAt(long i) const { return articles_[listed_[static_cast<std::size_t>(i)]]; }
    std::string LineOf(long i) const {
        if (mode_ == Mode::kSections) {
            return SectionLine(sections_[static_cast<std::size_t>(i)]);
        }
        const Article& article = ArticleAt(i);
        return (article.hidden ? kHiddenMark : "") + ArticleLine(article);
    }
    // The Articles title tells how many articles the filters hide.
    std::string Title() const {
        if (mode_ == Mode::kSections) {
            return kSectionsTitle;
        }
        const std::size_t hidden = articles_.size() - shown_;
        return hidden == 0 ? std::string(kArticlesTitle)
                           : " Articles (" + std::to_string(hidden) + " hidden) ";
    }

    // The articles the Articles list shows: those the filters do not hide, or with H all.
    void ListArticles() {
        listed_.clear();
        shown_ = 0;
        for (std::size_t i = 0; i < articles_.size(); ++i) {
            if (!articles_[i].hidden) {
                ++shown_;
            }
            if (!articles_[i].hidden || show_hidden_) {
                listed_.push_back(i);
            }
        }
    }

    // Entry i's piece.
    Piece PieceAt(long i) const {
        const std::size_t at = static_cast<std::size_t>(i);
        if (mode_ == Mode::kSections) {
            return sections_[at];
        }
        return AsPiece(ArticleAt(i));
    }

    // The screen has another size: the frame again, and the list on as many rows as it now
    // has.
    void LayOut() {
        list_.Resize(ContentRows(screen_.Rows()));
        DrawFrame(screen_, file_name_, Title());
    }

    // The screen laid out and drawn again at its new size while a prompt or a job has the
    // status line, which it then draws over.
    void LayOutUnderJob() {
        loop_.LayOut(*this);
        Draw();
    }

    void Draw() {
        ShowStatus(screen_, notice_.empty() ? std::string_view(kBrowserStatus) : notice_);
        list_.Draw(screen_, [this](long i) { return LineOf(i); });
        if (mode_ == Mode::kArticles && Count() == 0) {
            SayEmpty();
        }
    }

    // An empty list says so in its first row, its blank at the frame's inner edge so that the
    // words stand where an entry's would.
    void SayEmpty() {
        const std::string_view text = kNoArticles;
        const std::size_t width = static_cast<std::size_t>(ContentWidth(screen_.Columns())) + 1;
        const std::size_t n = std::min(text.size(), width);
        const int column = kContentColumn - 1;
        screen_.WriteCharsAttr(text.substr(0, n), kFirstContentRow, column, kFrameAttr);
        screen_.WriteCells(Cell{' ', kFrameAttr}, static_cast<int>(width - n), kFirstContentRow,
                           column + static_cast<int>(n));
    }

    void ClearMessage() {
        if (!notice_.empty()) {
            notice_.clear();
            ShowStatus(screen_, kBrowserStatus);
        }
    }

    KeyNext Act(Action action) {
        switch (Do(action)) {
            case Next::kRedraw:
                return KeyNext::kDraw;
            case Next::kReadKey:
                return KeyNext::kReadKey;
            case Next::kLeave:
                return Done(Outcome::kLeave);
            case Next::kNextIssue:
                return Done(Outcome::kNextIssue);
            case Next::kPreviousIssue:
                return Done(Outcome::kPreviousIssue);
            case Next::kEndProgram:
                screen_.SetCursorPos(screen_.Rows() - 1, 0);
                return Done(Outcome::kEndProgram);
        }
        return KeyNext::kReadKey;
    }

    KeyNext Done(Outcome outcome) {
        outcome_ = outcome;
        return KeyNext::kDone;
    }

    Next Do(Action action) {
        switch (action) {
            case Action::kOpen:
                return NextAfter(Open());
            case Action::kSearch:
                return Search();
            case Action::kShowHidden:
                return ShowHidden();
            case Action::kHideAuthor:
                return HideAuthor();
            case Action::kHelp:
                return Help();
            case Action::kSections:
                return Switch(Mode::kSections);
            case Action::kArticles:
                return Switch(Mode::kArticles);
            case Action::kConfig:
                Edit();
                return Next::kRedraw;
            case Action::kPrint:
                return Say(PrintNewsletter(file_, screen_, config_.settings,
                                           [this] { LayOutUnderJob(); }));
            case Action::kLeave:
                return Next::kLeave;
            case Action::kNextIssue:
                return ToIssue(Next::kNextIssue, options_.has_next_issue);
            case Action::kPreviousIssue:
                return ToIssue(Next::kPreviousIssue, options_.has_previous_issue);
            case Action::kEndProgram:
                return Next::kEndProgram;
        }
        return Next::kReadKey;
    }

    // What follows a piece's viewer: the list again, or the viewer's way out.
    static Next NextAfter(Outcome outcome) {
        switch (outcome) {
            case Outcome::kEndProgram:
                return Next::kEndProgram;
            case Outcome::kNextIssue:
                return Next::kNextIssue;
            case Outcome::kPreviousIssue:
                return Next::kPreviousIssue;
            case Outcome::kLeave:
            case Outcome::kNoMemory:
                break;
        }
        return Next::kRedraw;
    }

    // Opens the highlighted entry in the viewer, or beeps when there is none. ] and [ in the
    // viewer go on to the entry after or before it, which the list then selects, without the
    // list being drawn in between; N past a found piece's last match goes on to the next piece
    // the search finds.
    Outcome Open(ViewOptions options = {}) {
        Outcome outcome = Outcome::kLeave;
        if (list_.selected() >= 0 && list_.selected() < list_.count()) {
            for (;;) {
                const long i = list_.selected();
                const Piece piece = PieceAt(i);
                options.search = search_;
                options.has_previous = i > 0;
                options.has_next = i + 1 < list_.count();
                options.has_previous_issue = options_.has_previous_issue;
                options.has_next_issue = options_.has_next_issue;
                if (!options.marked) {
                    options.top_line = KeptTopLine(piece.offset);
                }
                place_.piece = piece.offset;
                place_.top_line = options.top_line;
                KeepPlace();
                options.places = options_.places;
                options.place = place_;
                ViewEnd end = ViewPiece(screen_, newsletter_, piece, config_.settings,
                                        std::move(options));
                search_ = std::move(end.search);
                outcome = end.outcome;
                if (options_.places != nullptr) {
                    place_ = options_.places->Recall();
                }
                if (outcome != Outcome::kLeave || end.step == PieceStep::kNone) {
                    break;
                }
                options = ViewOptions{};
                if (end.step == PieceStep::kSearchOn) {
                    if (!SearchOn(end, options)) {
                        outcome = Outcome::kEndProgram;
                        break;
                    }
                    continue;
                }
                list_.Select(end.step == PieceStep::kNext ? i + 1 : i - 1);
            }
        } else {
            Beep(screen_, kNothingToOpenBeep);
        }
        if (outcome == Outcome::kNoMemory) {
            // The list comes back, with the frame of an entry opened before by ] or [ gone.
            notice_ = kNoMemoryStatus;
            outcome = Outcome::kLeave;
        }
        if (outcome != Outcome::kEndProgram) {
            DrawFrame(screen_, file_name_, Title());
        }
        return outcome;
    }

    // The whole newsletter, in the order a search reads it: the list shown from the selected
    // entry to its end, the other list, then the list shown from its first entry to the one
    // before the selected.
    void OrderSearch() {
        order_.clear();
        const Mode shown = mode_;
        const Mode other = shown == Mode::kSections ? Mode::kArticles : Mode::kSections;
        const long count = Count();
        const long first = std::clamp(list_.selected(), 0L, count);
        for (long i = first; i < count; ++i) {
            order_.push_back(Stop{shown, i});
        }
        order_past_end_ = order_.size();
        for (long i = 0; i < CountOf(other); ++i) {
            order_.push_back(Stop{other, i});
        }
        for (long i = 0; i < first; ++i) {
            order_.push_back(Stop{shown, i});
        }
    }

    long CountOf(Mode mode) const {
        return static_cast<long>(mode == Mode::kSections ? sections_.size() : listed_.size());
    }
    Piece PieceOf(const Stop& stop) const {
        if (stop.mode == Mode::kSections) {
            return sections_[static_cast<std::size_t>(stop.index)];
        }
        return AsPiece(articles_[listed_[static_cast<std::size_t>(stop.index)]]);
    }

    // Where the search text is found next in the search's order after the stop at position
    // from (none: from the order's start), going round to the stop before until: the position
    // and the line, or nothing. Esc stops it; the verdict says so.
    struct Found {
        std::size_t at = 0;
        std::int64_t line = -1;
    };
    std::optional<Found> FindInOrder(std::optional<std::size_t> from, std::size_t until,
                                     JobWatch& watch) {
        const std::size_t n = order_.size();
        std::uint64_t done = 0;
        const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::int64_t>(file_.SizeNow(), 0));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = from ? (*from + 1 + k) % n : k;
            if (from && at == until) {
                break;
            }
            const Piece piece = PieceOf(order_[at]);
            const SearchProgress progress{&watch, piece.offset - static_cast<std::int64_t>(done),
                                          total};
            const std::int64_t line =
                FindInPiece(file_, piece.offset, piece.lines, search_, progress);
            if (watch.verdict() != JobVerdict::kGoOn) {
                return std::nullopt;
            }
            if (line >= 0) {
                return Found{at, line};
            }
            done += static_cast<std::uint64_t>(std::max<std::int64_t>(file_.Tell() - piece.offset, 0));
        }
        return std::nullopt;
    }

    // Whether going on through the order from position from to position to, round its end if
    // need be, passed the end of the list that was shown when the search began.
    bool PassesEnd(std::size_t from, std::size_t to) const {
        const std::size_t end = order_past_end_;
        if (end >= order_.size()) {
            return to <= from;  // the whole order is that list: only going round passes its end
        }
        return from < to ? from < end && end <= to : end > from || end <= to;
    }

    // Selects the stop's entry in its own list, which the browser then shows.
    void SelectStop(const Stop& stop) {
        if (stop.mode != mode_) {
            mode_ = stop.mode;
            list_.Reset(Count());
        }
        list_.Select(stop.index);
    }

    // Searches on after the found piece the viewer left: the next piece of the order that
    // holds the text is selected and options open it at the line found; past the first piece
    // found, or after Esc, the same piece opens again as it was left, saying so. False when
    // the program is to end.
    bool SearchOn(const ViewEnd& left, ViewOptions& options) {
        JobWatch watch(screen_, kSearchingLabel, [this] { LayOutUnderJob(); });
        const std::optional<Found> found = FindInOrder(order_at_, order_first_, watch);
        if (watch.verdict() == JobVerdict::kEndProgram) {
            return false;
        }
        options.marked = true;
        options.search_on = true;
        if (!found) {
            options.top_line = left.top_line;
            options.found_line = left.found_line;
            if (watch.verdict() == JobVerdict::kCancel) {
                options.notice = kSearchCancelledStatus;
            } else {
                Beep(screen_, kIgnoredKeyBeep);
                options.notice = kNotFoundStatus;
            }
            return true;
        }
        options.top_line = found->line;
        if (PassesEnd(order_at_, found->at)) {
            options.notice = kSearchWrappedStatus;
        }
        order_at_ = found->at;
        SelectStop(order_[found->at]);
        return true;
    }

    // Reads a text and opens the first piece of the newsletter, in the search's order, that
    // holds it, at the line found, the text marked; an empty text looks for the last one
    // again.
    Next Search() {
        const TypedText typed = ReadTypedText(screen_, "/", [this] { LayOutUnderJob(); });
        if (typed.end == TypedText::End::kEndProgram) {
            return Next::kEndProgram;
        }
        if (typed.end == TypedText::End::kEnter && !typed.text.empty()) {
            search_ = typed.text;
        }
        if (typed.end == TypedText::End::kCancel || search_.empty()) {
            ShowStatus(screen_, kBrowserStatus);
            return Next::kReadKey;
        }
        OrderSearch();
        // Esc stops a long search with the list as it was; Alt+X and F3 end the program.
        std::optional<Found> found;
        {
            JobWatch watch(screen_, kSearchingLabel, [this] { LayOutUnderJob(); });
            found = FindInOrder(std::nullopt, 0, watch);
            if (watch.verdict() == JobVerdict::kEndProgram) {
                return Next::kEndProgram;
            }
            if (watch.verdict() == JobVerdict::kCancel) {
                notice_ = kSearchCancelledStatus;
                ShowStatus(screen_, notice_);
                return Next::kReadKey;
            }
        }
        if (!found) {
            Beep(screen_, kIgnoredKeyBeep);
            notice_ = kNotFoundStatus;
            ShowStatus(screen_, notice_);
            return Next::kReadKey;
        }
        order_first_ = order_at_ = found->at;
        ViewOptions options;
        options.top_line = found->line;
        options.marked = true;
        options.search_on = true;
        if (found->at >= order_past_end_) {
            options.notice = kSearchWrappedStatus;
        }
        SelectStop(order_[found->at]);
        return NextAfter(Open(std::move(options)));
    }

    Next Help() {
        if (loop_.ShowHelp(file_name_) == Outcome::kEndProgram) {
            return Next::kEndProgram;
        }
        DrawFrame(screen_, file_name_, Title());
        return Next::kRedraw;
    }

    void Edit() {
        JobEnd end;
        if (std::optional<JobEnd> notice = TakeCommandsIgnoredNotice(config_.settings)) {
            end = std::move(*notice);
        } else if (const ConfigToEdit target = config_file_.ToEdit(config_.settings);
                   target.error != 0) {
            end.message = "Cannot edit " + target.path + ": " + std::strerror(target.error);
        } else {
            end = EditConfig(screen_, config_.settings, target.path);
            HideCursor(screen_);
            ReadAgain();
            DrawFrame(screen_, file_name_, Title());
        }
        Say(end);
    }

    // QUIRE.INI read again and the newsletter indexed again with it. The selection stays on
    // the piece at the same offset where it is still listed, else at the same position.
    void ReadAgain() {
        Config config = config_file_.ReadAgain(config_.settings);
        std::vector<Section> sections;
        std::vector<Article> articles;
        if (!file_.Seek(0) ||
            ParseNewsletter(file_, sections, articles, config.filters).out_of_memory) {
            notice_ = kNotIndexedAgain;  // the index and settings of before stay
            return;
        }
        const long position = list_.selected();
        const std::optional<std::int64_t> offset = OffsetOf(position);
        config_ = std::move(config);
        sections_ = std::move(sections);
        articles_ = std::move(articles);
        ListArticles();
        list_.Recount(Count(), offset ? PositionOf(*offset).value_or(position) : position);
    }

    // H: the hidden articles listed among the others, or no more. The selection stays on its
    // article, or goes to the first one listed after it. With none hidden there is nothing to
    // show.
    Next ShowHidden() {
        if (mode_ != Mode::kArticles || (!show_hidden_ && shown_ == articles_.size())) {
            Beep(screen_, kIgnoredKeyBeep);
            return Next::kReadKey;
        }
        const std::optional<std::int64_t> offset = OffsetOf(list_.selected());
        show_hidden_ = !show_hidden_;
        ListArticles();
        const long place = offset ? PlaceOf(*offset) : list_.selected();
        list_.Recount(Count(), place);
        ClearFrame(screen_);  // the list may now be shorter
        return Next::kRedraw;
    }

    // X: asks, then adds the selected article's author to QUIRE.INI's authors list and reads
    // it again, as after C.
    Next HideAuthor() {
        if (mode_ != Mode::kArticles || list_.selected() < 0 || list_.selected() >= Count()) {
            Beep(screen_, kIgnoredKeyBeep);
            return Next::kReadKey;
        }
        const Article& article = ArticleAt(list_.selected());
        const std::string name = ComparedAuthor(article.author);
        if (article.author == kUnknownAuthor || !IsListEntry(name)) {
            return Refuse(kNoAuthorToHide);
        }
        if (article.hidden) {
            return Refuse(kAlreadyHidden);
        }
        if (!config_file_.MayChange(config_.settings)) {
            return Refuse(kNotYours);
        }
        const Answer answer = AskYesNo(screen_, " Hide every article by " + name + "? (y/n)",
                                       [this] { LayOutUnderJob(); });
        if (answer == Answer::kEndProgram) {
            return Next::kEndProgram;
        }
        if (answer == Answer::kNo) {
            return Next::kRedraw;
        }
        const ListChange change = config_file_.AddAuthor(config_.settings, name);
        switch (change.result) {
            case ListChange::Result::kNotYours:
                notice_ = kNotYours;
                break;
            case ListChange::Result::kFailed:
                notice_ = " " + change.message;
                break;
            case ListChange::Result::kChanged:
                ReadAgain();
                DrawFrame(screen_, file_name_, Title());
                break;
        }
        return Next::kRedraw;
    }

    // A key that cannot act here: a beep, and why on the status line until the next key.
    Next Refuse(const char* why) {
        Beep(screen_, kIgnoredKeyBeep);
        notice_ = why;
        ShowStatus(screen_, notice_);
        return Next::kReadKey;
    }

    std::optional<std::int64_t> OffsetOf(long i) const {
        if (i < 0 || i >= Count()) {
            return std::nullopt;
        }
        return PieceAt(i).offset;
    }

    // Where the piece at offset stands in the list shown; the lists are in file order.
    std::optional<long> PositionOf(std::int64_t offset) const {
        const long place = PlaceOf(offset);
        if (place == Count() || PieceAt(place).offset != offset) {
            return std::nullopt;
        }
        return place;
    }

    // The first entry of the list shown whose piece is at offset or after it; Count() when
    // there is none.
    long PlaceOf(std::int64_t offset) const {
        const auto find = [offset](const auto& list, const auto& offset_of) {
            const auto at = std::lower_bound(
                list.begin(), list.end(), offset,
                [&](const auto& entry, std::int64_t o) { return offset_of(entry) < o; });
            return static_cast<long>(at - list.begin());
        };
        if (mode_ == Mode::kSections) {
            return find(sections_, [](const Section& s) { return s.offset; });
        }
        return find(listed_, [this](std::size_t i) { return articles_[i].offset; });
    }

    // Leaves what a job had to say on the status line until the next key.
    Next Say(const JobEnd& end) {
        if (end.outcome == Outcome::kEndProgram) {
            return Next::kEndProgram;
        }
        if (!end.message.empty()) {
            notice_ = " " + end.message;
        }
        return Next::kRedraw;
    }

    // The other list, from its first entry; the list already shown stays as it is.
    Next Switch(Mode mode) {
        if (mode_ == mode) {
            return Next::kReadKey;
        }
        mode_ = mode;
        if (show_hidden_) {
            show_hidden_ = false;  // until H is pressed in the Articles list again
            ListArticles();
        }
        list_.Reset(Count());
        KeepPlace();
        DrawFrame(screen_, file_name_, Title());
        return Next::kRedraw;
    }

    Screen& screen_;
    Newsletter& newsletter_;
    const std::string& file_name_;
    TextStream& file_;
    std::vector<Section>& sections_;
    std::vector<Article>& articles_;
    std::vector<std::size_t> listed_;  // the places in articles_ of the Articles list's entries
    std::size_t shown_ = 0;            // how many articles the filters do not hide
    bool show_hidden_ = false;         // H: the hidden articles are listed too
    Config& config_;
    const ConfigFile& config_file_;
    const BrowseOptions options_;
    ReadingPlace place_;  // where the reader stands, as last handed to the keeper
    Mode mode_ = Mode::kSections;
    ScrollList list_;
    std::string notice_;  // shown instead of the status text until the next key
    std::string search_;  // the text the last search looked for, which N in a piece goes on with
    // The pieces a search reads, in order, as positions in their lists; the first position
    // after the list shown when it began; where the first piece found and the one shown lie.
    std::vector<Stop> order_;
    std::size_t order_past_end_ = 0;
    std::size_t order_first_ = 0;
    std::size_t order_at_ = 0;
    Outcome outcome_ = Outcome::kLeave;
    KeyLoop<Action> loop_{screen_, kKeys, &list_, Action::kOpen};
};

}  // namespace

const std::string kBrowserStatus = " " + kKeys.StatusHelp();

Outcome BrowseNewsletter(Screen& screen, Newsletter& newsletter, Config& config,
                         const ConfigFile& config_file, const BrowseOptions& options) {
    return Browser(screen, newsletter, config, config_file, options).Run();
}

namespace {

// What the status line says about the editor's exit status; nothing when it did its work.
// The shell gives 127 for a command it cannot find and 126 for one it cannot run.
std::string EditorFailure(const std::string& editor, int status) {
    switch (status) {
        case 0:
            return {};
        case 127:
            return "Editor failed: " + editor + " not found";
        case 126:
            return "Editor failed: " + editor + " cannot be run";
        case -1:
            return "Editor failed: no shell to run it";
        default:
            return "Editor failed: exit status " + std::to_string(status);
    }
}

}  // namespace

JobEnd EditConfig(Screen& screen, const Settings& settings, const std::string& file) {
    // The editor is the user's own setting: running it through the shell is the point. The
    // file's name is not: it may hold blanks or quotes, and is passed as one word.
    const std::string command_line = settings.editor + " " + QuoteForShell(file);
    ClearScreen(screen);
    ShowCursor(screen);
    screen.Suspend();
    const int status = RunShellCommand(command_line);
    screen.Resume();
    InitScreen(screen);
    return JobEnd{Outcome::kLeave, EditorFailure(settings.editor, status)};
}

}  // namespace quire
