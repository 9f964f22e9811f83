#include "chooser/chooser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/discovery.h"
#include "console/console.h"
#include "console/layout.h"
#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/run.h"

namespace quire {

namespace {

constexpr char kCaption[] = " *.NWS ";
constexpr char kTitle[] = " Select a newsletter to view ";
constexpr char kStatus[] = " [Enter] = select   [Esc] = cancel";

// An entry is an archive when the text from its first dot is ".LZH".
bool IsArchive(const std::string& name) {
    const std::string::size_type dot = name.find('.');
    return dot != std::string::npos && EqualsNoCase(std::string_view(name).substr(dot), ".LZH");
}

class Chooser {
  public:
    Chooser(Screen& screen, std::vector<std::string> names)
        : screen_(screen), names_(std::move(names)), visible_(ContentRows(screen.Rows())),
          name_width_(static_cast<std::size_t>(ContentWidth(screen.Columns()))) {}

    Choice Run() {
        DrawScreen();
        for (;;) {
            DrawList();
            for (bool acted = false; !acted;) {
                acted = true;
                switch (ReadKey(screen_)) {
                    case kKeyEnter:
                    case kKeyLineFeed:
                        if (std::optional<Choice> choice = Select()) {
                            return *choice;
                        }
                        // A refused choice redraws nothing unless the archiver took the
                        // screen.
                        acted = redraw_;
                        redraw_ = false;
                        break;
                    case kKeyEsc:
                        return Choice{};
                    case kKeyAltX:
                    case kKeyF3:
                        screen_.SetCursorPos(screen_.Rows() - 1, 0);
                        return Choice{Outcome::kEndProgram, {}, false};
                    case kKeyHome:
                        selected_ = 0;
                        first_ = 0;
                        break;
                    case kKeyUp:
                        if (--selected_ < 0) {
                            End();
                        } else if (selected_ < first_) {
                            first_ = selected_;
                        }
                        break;
                    case kKeyEnd:
                        End();
                        break;
                    case kKeyDown:
                        if (++selected_ >= Count()) {
                            selected_ = 0;
                            first_ = 0;
                        } else if (selected_ > first_ + visible_ - 1) {
                            first_ = selected_ - (visible_ - 1);
                        }
                        break;
                    default:
                        Beep(screen_, kIgnoredKeyBeep);
                        acted = false;
                        break;
                }
            }
        }
    }

  private:
    long Count() const { return static_cast<long>(names_.size()); }

    void End() {
        selected_ = Count() - 1;
        first_ = std::max(Count() - visible_, 0L);
    }

    void DrawScreen() {
        DrawFrame(screen_, kCaption, kTitle);
        ShowStatus(screen_, kStatus);
    }

    void DrawList() {
        for (long i = first_; i < Count() && i - first_ < visible_; ++i) {
            const std::string& name = names_[static_cast<std::size_t>(i)];
            const Attribute attr = i == selected_ ? kHighlightAttr : kFrameAttr;
            const std::size_t w = std::min(name.size(), name_width_);
            const int row = static_cast<int>(i - first_) + kFirstContentRow;
            screen_.WriteCharsAttr(std::string_view(name).substr(0, w), row, kContentColumn, attr);
            screen_.WriteCells(Cell{' ', attr}, static_cast<int>(name_width_ - w), row,
                               kContentColumn + static_cast<int>(w));
        }
    }

    // The chosen newsletter, or nothing when the selection is refused.
    std::optional<Choice> Select() {
        const std::string& name = names_[static_cast<std::size_t>(selected_)];
        if (!IsArchive(name)) {
            return Choice{Outcome::kLeave, name, false};
        }
        const std::optional<ArchiveIssue> issue = ArchiveIssueName(name);
        if (issue && issue->issue >= kFirstIssue && issue->issue <= kLastIssue) {
            // An issue file already here is read as it is: the archiver must never write
            // over, nor the program delete, a file it did not make.
            const std::string present = FindNoCase(issue->name);
            if (!present.empty()) {
                return Choice{Outcome::kLeave, present, false};
            }
            if (!Exists(issue->name) && !Exists(AsciiLowered(issue->name))) {
                const std::string extracted = ExtractIssue(screen_, name, issue->name);
                if (!extracted.empty()) {
                    return Choice{Outcome::kLeave, extracted, true};
                }
                DrawScreen();
                redraw_ = true;
            }
        }
        Beep(screen_, kRefusedBeep);
        return std::nullopt;
    }

    static bool Exists(const std::string& name) {
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0;
    }

    Screen& screen_;
    const std::vector<std::string> names_;
    const long visible_;
    const std::size_t name_width_;
    long selected_ = 0;
    long first_ = 0;
    bool redraw_ = false;
};

}  // namespace

std::string FindNoCase(const std::string& name) {
    for (const std::string& file : ListPlainFiles(".")) {
        if (EqualsNoCase(file, name)) {
            return file;
        }
    }
    return {};
}

std::string ExtractIssue(Screen& screen, const std::string& archive,
                         const std::string& issue_name) {
    // The archiver's own messages show on the normal screen, from an empty last row.
    screen.SetCursorPos(screen.Rows() - 1, 0);
    ShowCursor(screen);
    screen.Suspend();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    // Run directly: archive names come from the directory and may hold any character. Unix
    // archivers lower-case the upper-case names that DOS archivers stored, so ask for both.
    RunDirect({"lha", "x", archive, issue_name, AsciiLowered(issue_name)});
    screen.Resume();
    InitScreen(screen);
    return FindNoCase(issue_name);
}

Choice ChooseNewsletter(Screen& screen) {
    std::vector<std::string> names = ScanNewsletters();
    if (names.empty()) {
        return Choice{};
    }
    return Chooser(screen, std::move(names)).Run();
}

}  // namespace quire
