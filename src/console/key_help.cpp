#include "console/key_help.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/console.h"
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
    const std::size_t rows = static_cast<std::size_t>(std::max(ContentRows(screen.Rows()), 0));
    DrawFrame(screen, caption, kTitle);
    ShowStatus(screen, Status(first + rows < keys.size(), first > 0));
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

}  // namespace

Outcome ShowKeyList(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys) {
    std::size_t first = 0;
    for (;;) {
        DrawPage(screen, caption, keys, first);
        const std::size_t page = static_cast<std::size_t>(std::max(ContentRows(screen.Rows()), 1));
        // Keys that cannot page beep and wait for the next.
        for (bool paged = false; !paged;) {
            const KeyCode key = ReadKey(screen);
            if (key == kKeyResized) {
                break;  // the same keys again, laid out for the new size
            }
            if (TakeScreenKey(screen, key)) {
                continue;
            }
            const std::optional<Action> action = kKeys.ActionFor(key);
            if (!action && IsScreenEvent(key)) {
                continue;
            }
            if (!action) {
                return Outcome::kLeave;
            }
            switch (*action) {
                case Action::kEndProgram:
                    screen.SetCursorPos(screen.Rows() - 1, 0);
                    return Outcome::kEndProgram;
                case Action::kPageDown:
                    paged = first + page < keys.size();
                    if (paged) {
                        first += page;
                    }
                    break;
                case Action::kPageUp:
                    paged = first > 0;
                    first -= std::min(first, page);
                    break;
            }
            if (!paged) {
                Beep(screen, kIgnoredKeyBeep);
            }
        }
    }
}

}  // namespace quire
