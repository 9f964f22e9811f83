#include "chooser/chooser.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/discovery.h"
#include "console/console.h"
#include "console/layout.h"
#include "console/scroll_list.h"
#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/lzh.h"

namespace quire {

namespace {

constexpr char kCaption[] = " *.NWS ";
constexpr char kTitle[] = " Select a newsletter to view ";
constexpr char kStatus[] = " [Enter] = select   [Esc] = cancel";

Choice Ended() {
    Choice choice;
    choice.outcome = Outcome::kEndProgram;
    return choice;
}

// A newsletter file, or with file an issue extracted through it.
Choice Chosen(const std::string& name, UniqueFd file) {
    Choice choice;
    choice.name = name;
    choice.extracted = static_cast<bool>(file);
    choice.file = std::move(file);
    return choice;
}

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
            for (bool draw = false; !draw;) {
                const KeyCode key = ReadKey(screen_);
                if (message_shown_) {
                    // A refusal's reason stays until the next key, which then acts as usual.
                    ShowStatus(screen_, kStatus);
                    message_shown_ = false;
                }
                draw = true;
                switch (key) {
                    case kKeyEnter:
                    case kKeyLineFeed:
                        if (std::optional<Choice> choice = Select()) {
                            return std::move(*choice);
                        }
                        draw = message_shown_;  // only a failed extraction redraws
                        break;
                    case kKeyEsc:
                        return Choice{};
                    case kKeyAltX:
                    case kKeyF3:
                        screen_.SetCursorPos(screen_.Rows() - 1, 0);
                        return Ended();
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
                        draw = false;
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
            return Chosen(name, UniqueFd());
        }
        const std::optional<ArchiveIssue> issue = ArchiveIssueName(name);
        if (issue && issue->issue >= kFirstIssue && issue->issue <= kLastIssue) {
            Extraction extraction = Extract(name, issue->name);
            if (extraction.status == ExtractStatus::kExtracted) {
                return Chosen(issue->name, std::move(extraction.file));
            }
            DrawScreen();
            ShowStatus(screen_, " Cannot extract " + issue->name + ": " + Reason(extraction));
            message_shown_ = true;
        }
        Beep(screen_, kRefusedBeep);
        return std::nullopt;
    }

    // Extracts the issue into the current directory. An issue file already here, in any
    // letter case, is never written over: it is the user's.
    static Extraction Extract(const std::string& archive, const std::string& issue_name) {
        for (const std::string& file : ListPlainFiles(".")) {
            if (EqualsNoCase(file, issue_name)) {
                return Extraction{ExtractStatus::kFileExists, EEXIST, UniqueFd()};
            }
        }
        const UniqueFd here(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!here) {
            return Extraction{ExtractStatus::kSystemError, errno, UniqueFd()};
        }
        return ExtractMember(archive, issue_name, here.get());
    }

    static std::string Reason(const Extraction& extraction) {
        switch (extraction.status) {
            case ExtractStatus::kNoSuchMember:
                return "no such member";
            case ExtractStatus::kFileExists:
                return "file exists";
            case ExtractStatus::kSystemError:
                return std::strerror(extraction.error);
            case ExtractStatus::kDamaged:
            case ExtractStatus::kExtracted:
                break;
        }
        return "archive damaged";
    }

    Screen& screen_;
    const std::vector<std::string> names_;
    ScrollList list_;
    bool message_shown_ = false;
};

}  // namespace

Choice ChooseNewsletter(Screen& screen) {
    std::vector<std::string> names = ScanNewsletters();
    if (names.empty()) {
        Choice nothing;
        nothing.offered = false;
        return nothing;
    }
    return Chooser(screen, std::move(names)).Run();
}

}  // namespace quire
