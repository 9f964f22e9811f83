#include "reader/browser.h"

#include "console/console.h"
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
                case Action::kRedraw:
                    break;
                case Action::kLeave:
                    return Outcome::kLeave;
                case Action::kEndProgram:
                    screen_.SetCursorPos(screen_.Rows() - 1, 0);
                    return Outcome::kEndProgram;
            }
        }
    }

  private:
    enum class Action { kRedraw, kLeave, kEndProgram };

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
    Action HandleKeys() {
        for (;;) {
            const KeyCode key = ReadKey(screen_);
            if (!notice_.empty()) {
                notice_.clear();
                ShowStatus(screen_, kBrowserStatus);
            }
            switch (key) {
                case kKeyEnter:
                case kKeyLineFeed:
                    if (Open() == Outcome::kEndProgram) {
                        return Action::kEndProgram;
                    }
                    return Action::kRedraw;
                case 'S':
                    if (mode_ == Mode::kSections) {
                        continue;
                    }
                    Switch(Mode::kSections);
                    return Action::kRedraw;
                case 'A':
                    if (mode_ == Mode::kArticles) {
                        continue;
                    }
                    Switch(Mode::kArticles);
                    return Action::kRedraw;
                case 'C':
                    Edit();
                    return Action::kRedraw;
                case 'P':
                    return Say(PrintNewsletter(file_, screen_, settings_));
                case kKeyHome:
                    list_.Home();
                    return Action::kRedraw;
                case kKeyUp:
                    list_.Up();
                    return Action::kRedraw;
                case kKeyEnd:
                    list_.End();
                    return Action::kRedraw;
                case kKeyDown:
                    list_.Down();
                    return Action::kRedraw;
                case kKeyEsc:
                    return Action::kLeave;
                case kKeyAltX:
                case kKeyF3:
                    return Action::kEndProgram;
                default:
                    Beep(screen_, kIgnoredKeyBeep);
                    continue;
            }
        }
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
    Action Say(const JobEnd& end) {
        if (end.outcome == Outcome::kEndProgram) {
            return Action::kEndProgram;
        }
        if (!end.message.empty()) {
            notice_ = " " + end.message;
        }
        return Action::kRedraw;
    }

    void Switch(Mode mode) {
        mode_ = mode;
        list_.Reset(Count());
        DrawFrame(screen_, file_name_, Title());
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
