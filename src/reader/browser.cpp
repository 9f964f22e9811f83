#include "reader/browser.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "console/layout.h"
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
          visible_(ContentRows(screen.Rows())),
          list_width_(static_cast<std::size_t>(ContentWidth(screen.Columns()))) {}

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
    const char* Title() const { return mode_ == Mode::kSections ? kSectionsTitle : kArticlesTitle; }

    void Redraw() {
        ShowStatus(screen_, notice_ != nullptr ? notice_ : kBrowserStatus);
        const long count = Count();
        for (long i = top_; i < count && i - top_ < visible_; ++i) {
            const std::string line = mode_ == Mode::kSections
                                         ? SectionLine(sections_[static_cast<std::size_t>(i)])
                                         : ArticleLine(articles_[static_cast<std::size_t>(i)]);
            const Attribute attr = i == selection_ ? kHighlightAttr : kFrameAttr;
            const std::size_t n = std::min(line.size(), list_width_);
            const int row = static_cast<int>(i - top_) + kFirstContentRow;
            screen_.WriteCharsAttr(std::string_view(line).substr(0, n), row, kContentColumn, attr);
            screen_.WriteCells(Cell{' ', attr}, static_cast<int>(list_width_ - n), row,
                               kContentColumn + static_cast<int>(n));
        }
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
                    selection_ = 0;
                    top_ = 0;
                    return Action::kRedraw;
                case kKeyUp:
                    if (--selection_ < 0) {
                        End();
                    } else if (selection_ < top_) {
                        top_ = selection_;
                    }
                    return Action::kRedraw;
                case kKeyEnd:
                    End();
                    return Action::kRedraw;
                case kKeyDown:
                    if (++selection_ >= Count()) {
                        selection_ = 0;
                        top_ = 0;
                    } else if (selection_ > top_ + visible_ - 1) {
                        top_ = selection_ - visible_ + 1;
                    }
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
        if (selection_ >= 0 && selection_ < Count()) {
            const std::size_t i = static_cast<std::size_t>(selection_);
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
        selection_ = 0;
        top_ = 0;
        DrawFrame(screen_, file_name_, Title());
    }

    void End() {
        selection_ = Count() - 1;
        top_ = std::max(Count() - visible_, 0L);
    }

    Screen& screen_;
    const std::string& file_name_;
    TextStream& file_;
    const std::vector<Section>& sections_;
    const std::vector<Article>& articles_;
    const Settings& settings_;
    const long visible_;
    const std::size_t list_width_;
    Mode mode_ = Mode::kSections;
    long selection_ = 0;
    long top_ = 0;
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
