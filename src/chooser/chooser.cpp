#include "chooser/chooser.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/discovery.h"
#include "console/console.h"
#include "console/layout.h"
#include "console/scroll_list.h"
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
        : screen_(screen),
          names_(std::move(names)),
          list_(static_cast<long>(names_.size()), ContentRows(screen.Rows())) {}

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
                        list_.Home();
                        break;
                    case kKeyUp:
                        list_.Up();
                        break;
                    case kKeyEnd:
                        list_.End();
                        break;
                    case kKeyDown:
                        list_.Down();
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
    void DrawScreen() {
        DrawFrame(screen_, kCaption, kTitle);
        ShowStatus(screen_, kStatus);
    }

    void DrawList() {
        list_.Draw(screen_, [this](long i) { return names_[static_cast<std::size_t>(i)]; });
    }

    // The chosen newsletter, or nothing when the selection is refused.
    std::optional<Choice> Select() {
        const std::string& name = names_[static_cast<std::size_t>(list_.selected())];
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
    ScrollList list_;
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
