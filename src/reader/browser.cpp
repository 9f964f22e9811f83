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
        ShowStatus(screen_, notice_ != nullptr ? notice_ : kBrowserStatus);
        list_.Draw(screen_, [this](long i) { return LineOf(i); });
    }

    // Reads keys until one acts; keys that do not act beep, or in their own list do nothing.
    Action HandleKeys() {
        for (;;) {
            const KeyCode key = ReadKey(screen_);
            if (notice_ != nullptr) {
                notice_ = nullptr;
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
                    ClearScreen(screen_);
                    EditConfig(screen_, settings_);
                    HideCursor(screen_);
                    DrawFrame(screen_, file_name_, Title());
                    return Action::kRedraw;
                case 'P':
                    PrintNewsletter(file_, screen_, settings_);
                    return Action::kRedraw;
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
    const char* notice_ = nullptr;  // shown instead of the status text until the next key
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

void EditConfig(Screen& screen, const Settings& settings) {
    // The editor is the user's own setting: running it through the shell is the point.
    const std::string command_line = settings.editor + " QUIRE.INI";
    ClearScreen(screen);
    ShowCursor(screen);
    screen.Suspend();
    RunShellCommand(command_line);
    screen.Resume();
    InitScreen(screen);
}

}  // namespace quire
