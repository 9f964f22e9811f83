#include "console/key_help.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/key_loop.h"
#include "console/layout.h"

namespace quire {

namespace {

constexpr char kTitle[] = " Keys ";

enum class Action { kPageDown, kPageUp, kEndProgram };

constexpr KeyBinding<Action> kBindings[] = {
    {{kKeyPgDn}, Action::kPageDown, {"PgDn", "show the keys after these", "[PgDn] = more"}},
    {{kKeyPgUp}, Action::kPageUp, {"PgUp", "show the keys before these", "[PgUp] = back"}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce() && !kKeys.SharesAKeyWith(kScreenKeys));

// One row of the list: the keys in a column as wide as the widest names, then what they do.
std::string HelpLine(const KeyHelp& help, std::size_t names_width) {
    std::string line(help.names);
    // No name is cut, as names_width is the widest: with 9 for "Alt+X, F3", "PgDn" is padded to 12
    // and its description starts there.
    line.resize(names_width + 3, ' ');
    line += help.description;
    return line;
}

// The status line names PgDn only while keys follow the page, and PgUp only after the first.
std::string Status(bool more, bool back) {
    const std::string keys = kKeys.StatusHelp([more, back](Action action) {
        return action == Action::kPageDown ? more : action == Action::kPageUp ? back : true;
    });
    return " " + keys + (keys.empty() ? "" : "   ") + "any other key = return";
}

void DrawPage(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys,
              std::size_t first) {
    const std::size_t width = static_cast<std::size_t>(ContentWidth(screen.Columns()));
    // Fewer than 3 screen rows would give a negative count, which as a size_t would be huge; 0
    // draws no keys.
    const std::size_t rows = static_cast<std::size_t>(std::max(ContentRows(screen.Rows()), 0));
    DrawFrame(screen, caption, kTitle);
    ShowStatus(screen, Status(first + rows < keys.size(), first > 0));
    // Measured over the whole list, so the descriptions keep their column while paging.
    std::size_t names_width = 0;
    for (const KeyHelp& help : keys) {
        names_width = std::max(names_width, help.names.size());
    }
    for (std::size_t i = first; i < keys.size() && i - first < rows; ++i) {
        const std::string line = HelpLine(keys[i], names_width);
        const std::size_t n = std::min(line.size(), width);
        screen.WriteCharsAttr(std::string_view(line).substr(0, n),
                              static_cast<int>(i - first) + kFirstContentRow, kContentColumn,
                              kFrameAttr);
    }
}

// The list on the screen's key loop: PgDn and PgUp page, and any key of no table returns.
class KeyList {
  public:
    KeyList(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys)
        : screen_(screen), caption_(caption), keys_(keys) {}

    Outcome Run() {
        loop_.Run(*this);
        return outcome_;
    }

    void LayOut() {}  // every page is drawn whole, at the size the screen has then
    void Draw() { DrawPage(screen_, caption_, keys_, first_); }

    KeyNext Act(Action action) {
        const std::size_t page = static_cast<std::size_t>(std::max(ContentRows(screen_.Rows()), 1));
        bool paged = false;
        switch (action) {
            case Action::kEndProgram:
                screen_.SetCursorPos(screen_.Rows() - 1, 0);
                outcome_ = Outcome::kEndProgram;
                return KeyNext::kDone;
            case Action::kPageDown:
                paged = first_ + page < keys_.size();
                if (paged) {
                    first_ += page;
                }
                break;
            case Action::kPageUp:
                paged = first_ > 0;
                first_ -= std::min(first_, page);
                break;
        }
        if (!paged) {
            Beep(screen_, kIgnoredKeyBeep);  // and the next key is read on the same page
            return KeyNext::kReadKey;
        }
        return KeyNext::kDraw;
    }

    KeyNext OtherKey(KeyCode) {
        outcome_ = Outcome::kLeave;
        return KeyNext::kDone;
    }

  private:
    Screen& screen_;
    std::string_view caption_;
    std::span<const KeyHelp> keys_;
    std::size_t first_ = 0;
    Outcome outcome_ = Outcome::kLeave;
    KeyLoop<Action> loop_{screen_, kKeys};
};

}  // namespace

Outcome ShowKeyList(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys) {
    return KeyList(screen, caption, keys).Run();
}

}  // namespace quire
