#include "reader/browser.h"

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/scroll_list.h"
#include "platform/command.h"
#include "reader/print.h"
#include "reader/viewer.h"

namespace quire {

namespace {

constexpr char kSectionsTitle[] = " Sections ";
constexpr char kArticlesTitle[] = " Articles ";

enum class Mode { kSections, kArticles };

enum class Action {
    kSections,
    kArticles,
    kConfig,
    kPrint,
    kLeave,
    kOpen,
    kEndProgram
};

// The status line names the first five, in this order. The list's own keys move the selection.
constexpr KeyBinding<Action> kBindings[] = {
    {{'S'}, Action::kSections, {"S", "show the list of sections", "[S] = Sections"}},
    {{'A'}, Action::kArticles, {"A", "show the list of articles", "[A] = Articles"}},
    {{'C'}, Action::kConfig, {"C", "edit QUIRE.INI", "[C] = Config"}},
    {{'P'}, Action::kPrint, {"P", "print the whole newsletter", "[P] = Print"}},
    {{kKeyEsc}, Action::kLeave, {"Esc", "leave this newsletter", "[Esc] = Exit"}},
    {{kKeyEnter, kKeyLineFeed}, Action::kOpen, {"Enter", "read the selected entry", ""}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kListKeys));

class Browser {
  public:
    Browser(Screen& screen, const std::string& file_name, TextStream& file,
            const std::vector<Section>& sections, const std::vector<Article>& articles,
            const Settings& settings)
        : screen_(screen),
          file_name_(file_name),
          file_(file),
          sections_(sections),
          articles_(articles),
          settings_(settings),
          list_(static_cast<long>(sections.size()), ContentRows(screen.Rows())) {}

    Outcome Run() {
        DrawFrame(screen_, file_name_, kSectionsTitle);
        for (;;) {
            Redraw();
            switch (HandleKeys()) {
                case Next::kRedraw:
                case Next::kReadKey:
                    break;
                case Next::kLeave:
                    return Outcome::kLeave;
                case Next::kEndProgram:
                    screen_.SetCursorPos(screen_.Rows() - 1, 0);
                    return Outcome::kEndProgram;
            }
        }
    }

  private:
    // What the browser does after an action.
    enum class Next { kRedraw, kReadKey, kLeave, kEndProgram };

    long Count() const {
        return static_cast<long>(mode_ == Mode::kSections ? sections_.size() : articles_.size());
    }
    std::string LineOf(long i) const {
        const std::size_t at = static_cast<std::size_t>(i);
        return mode_ == Mode::kSections ? SectionLine(sections_[at]) : ArticleLine(articles_[at]);
    }
    const char* Title() const { return mode_ == Mode::kSections ? kSectionsTitle : kArticlesTitle; }

    void Redraw() {
        ShowStatus(screen_, notice_.empty() ? std::string_view(kBrowserStatus) : notice_);
        list_.Draw(screen_, [this](long i) { return LineOf(i); });
    }

    // Reads keys until one acts; keys that do not act beep, or in their own list do nothing.
    Next HandleKeys() {
        for (;;) {
            const KeyCode key = ReadKey(screen_);
            if (!notice_.empty()) {
                notice_.clear();
                ShowStatus(screen_, kBrowserStatus);
            }
            if (const std::optional<Action> action = kKeys.ActionFor(key)) {
                if (const Next next = Act(*action); next != Next::kReadKey) {
                    return next;
                }
            } else if (const std::optional<ListMove> move = kListKeys.ActionFor(key)) {
                list_.Move(*move);
                return Next::kRedraw;
            } else {
                Beep(screen_, kIgnoredKeyBeep);
            }
        }
    }

    Next Act(Action action) {
        switch (action) {
            case Action::kOpen:
                return Open() == Outcome::kEndProgram ? Next::kEndProgram : Next::kRedraw;
            case Action::kSections:
                return Switch(Mode::kSections);
            case Action::kArticles:
                return Switch(Mode::kArticles);
            case Action::kConfig:
                Edit();
                return Next::kRedraw;
            case Action::kPrint:
                return Say(PrintNewsletter(file_, screen_, settings_));
            case Action::kLeave:
                return Next::kLeave;
            case Action::kEndProgram:
                return Next::kEndProgram;
        }
        return Next::kReadKey;
    }

    // Opens the highlighted entry in the viewer, or beeps when there is none.
    Outcome Open() {
        Outcome outcome = Outcome::kLeave;
        if (list_.selected() >= 0 && list_.selected() < list_.count()) {
            const std::size_t i = static_cast<std::size_t>(list_.selected());
            if (mode_ == Mode::kSections) {
                const Section& s = sections_[i];
                outcome =
                    ViewPiece(screen_, file_name_, s.title, file_, s.offset, s.lines, settings_);
            } else {
                const Article& a = articles_[i];
                outcome =
                    ViewPiece(screen_, file_name_, a.title, file_, a.offset, a.lines, settings_);
            }
        } else {
            Beep(screen_, kNothingToOpenBeep);
        }
        if (outcome == Outcome::kNoMemory) {
            notice_ = kNoMemoryStatus;  // the viewer drew nothing
            return Outcome::kLeave;
        }
        if (outcome != Outcome::kEndProgram) {
            DrawFrame(screen_, file_name_, Title());
        }
        return outcome;
    }

    void Edit() {
        const JobEnd end = EditConfig(screen_, settings_);
        HideCursor(screen_);
        DrawFrame(screen_, file_name_, Title());
        Say(end);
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
        list_.Reset(Count());
        DrawFrame(screen_, file_name_, Title());
        return Next::kRedraw;
    }

    Screen& screen_;
    const std::string& file_name_;
    TextStream& file_;
    const std::vector<Section>& sections_;
    const std::vector<Article>& articles_;
    const Settings& settings_;
    Mode mode_ = Mode::kSections;
    ScrollList list_;
    std::string notice_;  // shown instead of the status text until the next key
};

}  // namespace

const std::string kBrowserStatus = " " + kKeys.StatusHelp();

std::string SectionLine(const Section& section) {
    return section.title + " (" + std::to_string(section.lines) + ")";
}

std::string ArticleLine(const Article& article) {
    return "\"" + article.title + "\" by " + article.author + " (" + std::to_string(article.lines) +
           ")";
}

Outcome BrowseNewsletter(Screen& screen, const std::string& file_name, TextStream& file,
                         const std::vector<Section>& sections, const std::vector<Article>& articles,
                         const Settings& settings) {
    return Browser(screen, file_name, file, sections, articles, settings).Run();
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

JobEnd EditConfig(Screen& screen, const Settings& settings) {
    if (auto notice = TakeCommandsIgnoredNotice(settings)) {
        return *notice;
    }
    // The editor is the user's own setting: running it through the shell is the point.
    const std::string command_line = settings.editor + " QUIRE.INI";
    ClearScreen(screen);
    ShowCursor(screen);
    screen.Suspend();
    const int status = RunShellCommand(command_line);
    screen.Resume();
    InitScreen(screen);
    return JobEnd{Outcome::kLeave, EditorFailure(settings.editor, status)};
}

}  // namespace quire
