#include "chooser/chooser.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/discovery.h"
#include "console/console.h"
#include "console/job_watch.h"
#include "console/key_loop.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/scroll_list.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/directory.h"
#include "platform/lzh.h"

namespace quire {

namespace {

constexpr char kCaption[] = " *.NWS ";
constexpr char kTitle[] = " Select a newsletter to view ";

enum class Action { kSelect, kCancel, kHelp, kEndProgram };

// The status line names the first two, in this order. The list's own keys move the selection.
constexpr KeyBinding<Action> kBindings[] = {
    {{kKeyEnter, kKeyLineFeed},
     Action::kSelect,
     {"Enter", "read the selected newsletter, taken from its archive first",
      "[Enter] = select"}},
    {{kKeyEsc, 'Q'}, Action::kCancel, {"Esc, Q", "leave without choosing", "[Esc] = cancel"}},
    {{kKeyF1, '?'}, Action::kHelp, {"F1, ?", "list these keys", ""}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kListKeys) &&
              !kKeys.SharesAKeyWith(kScreenKeys));

Choice Ended() {
    Choice choice;
    choice.outcome = Outcome::kEndProgram;
    return choice;
}

// A newsletter file, or with file an issue extracted through it.
Choice Chosen(const std::string& name, UniqueFd file) {
    Choice choice;
    choice.name = name;
    choice.file = std::move(file);
    return choice;
}

// An entry is an archive when the text from its first dot is ".LZH".
bool IsArchive(const std::string& name) {
    const std::string::size_type dot = name.find('.');
    return dot != std::string::npos && EqualsNoCase(std::string_view(name).substr(dot), ".LZH");
}

// Extracts the issue into the current directory. An issue file already here, in any letter
// case, is never written over: it is the user's.
Extraction Extract(const std::string& archive, const std::string& issue_name,
                   JobProgress& progress) {
    Extraction refused;
    if (FindPlainFileNoCase(".", issue_name)) {
        refused.status = ExtractStatus::kFileExists;
        return refused;
    }
    const UniqueFd here(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!here) {
        refused.status = ExtractStatus::kSystemError;
        refused.error = errno;
        return refused;
    }
    return ExtractMember(archive, issue_name, here.get(), &progress);
}

std::string Reason(const Extraction& extraction) {
    switch (extraction.status) {
        case ExtractStatus::kNoSuchMember:
            return "no such member";
        case ExtractStatus::kFileExists:
            return "file exists";
        case ExtractStatus::kSystemError:
            return std::strerror(extraction.error);
        case ExtractStatus::kTooLarge:
            return "too large (" + SizeText(extraction.size) + ")";
        case ExtractStatus::kNoSpace:
            return "not enough space (" + SizeText(extraction.size) + " needed, " +
                   SizeText(extraction.free) + " free)";
        case ExtractStatus::kDamaged:
        case ExtractStatus::kStopped:
        case ExtractStatus::kExtracted:
            break;
    }
    return "archive damaged";
}

class Chooser {
  public:
    Chooser(Screen& screen, std::vector<std::string> names, const ChooserStart& start)
        : screen_(screen),
          names_(std::move(names)),
          list_(static_cast<long>(names_.size()), ContentRows(screen.Rows())),
          start_refused_(start.refused) {
        const auto listed = std::find(names_.begin(), names_.end(), start.entry);
        list_.Select(listed != names_.end() ? static_cast<long>(listed - names_.begin())
                                            : start.position);
        message_ = start.refusal;
    }

    Choice Run() {
        DrawScreen();
        if (start_refused_) {
            Beep(screen_, kRefusedBeep);
        }
        loop_.Run(*this);
        return std::move(choice_);
    }

  private:
    friend class KeyLoop<Action>;

    KeyNext Act(Action action) {
        switch (action) {
            case Action::kSelect:
                if (std::optional<Choice> choice = Select()) {
                    choice_ = std::move(*choice);
                    choice_.position = list_.selected();
                    choice_.entry = names_[static_cast<std::size_t>(choice_.position)];
                    choice_.listed = names_;
                    return KeyNext::kDone;
                }
                // Only a failed extraction, which draws the menu again, redraws the list.
                return !message_.empty() ? KeyNext::kDraw : KeyNext::kReadKey;
            case Action::kCancel:
                choice_ = Choice{};
                return KeyNext::kDone;
            case Action::kHelp:
                return Help();
            case Action::kEndProgram:
                screen_.SetCursorPos(screen_.Rows() - 1, 0);
                choice_ = Ended();
                return KeyNext::kDone;
        }
        return KeyNext::kReadKey;
    }

    KeyNext Help() {
        if (loop_.ShowHelp(kCaption) == Outcome::kEndProgram) {
            return Act(Action::kEndProgram);
        }
        DrawScreen();
        return KeyNext::kDraw;
    }

    // The screen has another size: the frame and status line again, and the list on as many
    // rows as it now has.
    void LayOut() {
        list_.Resize(ContentRows(screen_.Rows()));
        DrawScreen();
    }

    void DrawScreen() {
        DrawFrame(screen_, kCaption, kTitle);
        ShowStatus(screen_, message_.empty() ? status_ : message_);
    }

    void Draw() {
        list_.Draw(screen_, [this](long i) { return names_[static_cast<std::size_t>(i)]; });
    }

    // A refusal's reason stays until the next key, which then acts as usual.
    void ClearMessage() {
        if (!message_.empty()) {
            message_.clear();
            ShowStatus(screen_, status_);
        }
    }

    // The chosen newsletter, or nothing when the selection is refused.
    std::optional<Choice> Select() {
        // A new size during a long extraction lays the menu out again.
        Choice choice =
            OpenChooserEntry(screen_, names_[static_cast<std::size_t>(list_.selected())], [this] {
                loop_.LayOut(*this);
                Draw();
            });
        if (!choice.name.empty() || choice.outcome == Outcome::kEndProgram) {
            return choice;
        }
        Refuse(choice);
        return std::nullopt;
    }

    // The refusal beep, unless the user cancelled, and the reason until the next key once the
    // menu is drawn again.
    void Refuse(const Choice& refused) {
        if (!refused.refusal.empty()) {
            message_ = refused.refusal;
            DrawScreen();
        }
        if (!refused.cancelled) {
            Beep(screen_, kRefusedBeep);
        }
    }

    Screen& screen_;
    const std::vector<std::string> names_;
    ScrollList list_;
    const bool start_refused_;  // the menu opens on an entry that could not be opened
    const std::string status_ = " " + kKeys.StatusHelp();
    Choice choice_;
    std::string message_;  // a refusal's reason, shown until the next key
    KeyLoop<Action> loop_{screen_, kKeys, &list_, Action::kSelect};
};

}  // namespace

Choice OpenChooserEntry(Screen& screen, const std::string& entry,
                        const std::function<void()>& lay_out) {
    if (!IsArchive(entry)) {
        return Chosen(entry, UniqueFd());
    }
    Choice refused;
    const std::optional<ArchiveIssue> issue = ArchiveIssueName(entry);
    if (!issue || issue->issue < kFirstIssue || issue->issue > kLastIssue) {
        return refused;
    }
    // Esc, Alt+X and F3 stop a long extraction.
    JobWatch watch(screen, "Extracting " + issue->name, lay_out);
    Extraction extraction = Extract(entry, issue->name, watch);
    if (extraction.status == ExtractStatus::kExtracted) {
        return Chosen(issue->name, std::move(extraction.file));
    }
    if (watch.verdict() == JobVerdict::kEndProgram) {
        screen.SetCursorPos(screen.Rows() - 1, 0);
        return Ended();
    }
    // The user's own choice is no refusal.
    refused.cancelled = watch.verdict() == JobVerdict::kCancel;
    refused.refusal = refused.cancelled
                          ? std::string(" Extraction cancelled")
                          : " Cannot extract " + issue->name + ": " + Reason(extraction);
    return refused;
}

Choice ChooseNewsletter(Screen& screen, const ChooserStart& start) {
    std::vector<std::string> names = ScanNewsletters();
    if (names.empty()) {
        Choice nothing;
        nothing.offered = false;
        return nothing;
    }
    return Chooser(screen, std::move(names), start).Run();
}

}  // namespace quire
