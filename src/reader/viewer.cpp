#include "reader/viewer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "reader/print.h"

namespace quire {

namespace {

enum class Action { kPrint, kLeave, kHome, kUp, kPageUp, kEnd, kDown, kPageDown, kEndProgram };

// The status line names the first two, in this order, after the line numbers.
constexpr KeyBinding<Action> kBindings[] = {
    {{'P'}, Action::kPrint, {"P", "print this piece", "[P] = Print"}},
    {{kKeyEsc}, Action::kLeave, {"Esc", "return to the list", "[Esc] = return to menu."}},
    {{kKeyHome}, Action::kHome, {"Home", "go to the first line", ""}},
    {{kKeyUp}, Action::kUp, {"Up", "go up one line", ""}},
    {{kKeyPgUp}, Action::kPageUp, {"PgUp", "go up one page", ""}},
    {{kKeyEnd}, Action::kEnd, {"End", "go to the last page", ""}},
    {{kKeyDown}, Action::kDown, {"Down", "go down one line", ""}},
    {{kKeyPgDn}, Action::kPageDown, {"PgDn", "go down one page", ""}},
    {{kKeyAltX, kKeyF3}, Action::kEndProgram, {"Alt+X, F3", "end the program", ""}},
};
constexpr KeyTable kKeys(kBindings);
static_assert(kKeys.BindsEachKeyOnce());

class Viewer {
  public:
    Viewer(Screen& screen, TextStream& file, const LineIndex& index, const Settings& settings)
        : screen_(screen),
          file_(file),
          index_(index),
          piece_(file, index),
          lines_(index.lines()),
          settings_(settings),
          page_(ContentRows(screen.Rows())),
          text_width_(static_cast<std::size_t>(ContentWidth(screen.Columns()))),
          key_help_(kKeys.StatusHelp()) {}

    Outcome Run() {
        for (;;) {
            if (top_ != drawn_top_) {
                DrawPage();
                drawn_top_ = top_;
            }
            const KeyCode key = ReadKey(screen_);
            if (said_) {
                said_ = false;
                ShowPosition();
            }
            const std::optional<Action> action = kKeys.ActionFor(key);
            if (!action) {
                Beep(screen_, kIgnoredKeyBeep);
                continue;
            }
            if (const std::optional<Outcome> outcome = Act(*action)) {
                return *outcome;
            }
            // The last page ends with the piece's last line; a short piece shows from its
            // first.
            top_ = std::max<std::int64_t>(std::min(top_, lines_ - page_), 0);
        }
    }

  private:
    // How the viewer is left, or nothing when it goes on.
    std::optional<Outcome> Act(Action action) {
        switch (action) {
            case Action::kLeave:
                return Outcome::kLeave;
            case Action::kPrint:
                if (Print() == Outcome::kEndProgram) {
                    return EndProgram();
                }
                break;
            case Action::kEndProgram:
                return EndProgram();
            case Action::kHome:
                top_ = 0;
                break;
            case Action::kUp:
                --top_;
                break;
            case Action::kPageUp:
                top_ -= page_ - 1;
                break;
            case Action::kEnd:
                top_ = std::numeric_limits<std::int32_t>::max();
                break;
            case Action::kDown:
                ++top_;
                break;
            case Action::kPageDown:
                top_ += page_ - 1;
                break;
        }
        return std::nullopt;
    }

    Outcome EndProgram() {
        screen_.SetCursorPos(screen_.Rows() - 1, 0);
        return Outcome::kEndProgram;
    }

    // Prints the piece; what the job has to say stays on the status line until the next key.
    Outcome Print() {
        const JobEnd end = PrintPiece(file_, index_, lines_, screen_, settings_);
        if (end.message.empty()) {
            ShowPosition();
        } else {
            ShowStatus(screen_, " " + end.message);
            said_ = true;
        }
        return end.outcome;
    }

    void DrawPage() {
        const std::int64_t end = std::min(lines_, top_ + page_);
        std::int64_t i = top_;
        for (; i < end; ++i) {
            ShownLine buf;
            if (!piece_.Read(i, buf)) {
                break;
            }
            WriteRow(i, buf);
        }
        // The file ended before the piece did: what would have been there stays blank.
        for (; i < end; ++i) {
            WriteRow(i, "");
        }
        ShowPosition();
    }

    void WriteRow(std::int64_t i, const char* text) {
        const int row = static_cast<int>(i - top_) + kFirstContentRow;
        const std::size_t w = std::min(std::strlen(text), text_width_);
        if (w > 0) {
            screen_.WriteChars(std::string_view(text, w), row, kContentColumn);
        }
        screen_.WriteNChars(' ', static_cast<int>(text_width_ - w), row,
                            kContentColumn + static_cast<int>(w));
    }

    void ShowPosition() {
        ShowStatus(screen_, " " + std::to_string(lines_) + " total lines   " +
                                std::to_string(top_ + 1) + "-" +
                                std::to_string(std::min(top_ + page_, lines_)) + "   " + key_help_);
    }

    Screen& screen_;
    TextStream& file_;
    const LineIndex& index_;
    PieceLines piece_;
    const std::int64_t lines_;
    const Settings& settings_;
    const std::int64_t page_;  // rows of text
    const std::size_t text_width_;
    const std::string key_help_;
    std::int64_t top_ = 0;
    std::int64_t drawn_top_ = -1;
    bool said_ = false;  // the status line holds a job's message until the next key
};

}  // namespace

Outcome ViewPiece(Screen& screen, const std::string& file_name, const std::string& title,
                  TextStream& file, std::int64_t offset, std::int64_t lines,
                  const Settings& settings) {
    if (lines <= 0) {
        return Outcome::kLeave;
    }
    // Without room for the piece's line index there is nothing to show.
    LineIndex index;
    if (!index.Reserve(lines)) {
        return Outcome::kNoMemory;
    }
    const std::size_t title_width = static_cast<std::size_t>(PieceTitleWidth(screen.Columns()));
    std::string top_title;
    if (!title.empty()) {
        top_title.append(1, ' ').append(title, 0, title_width).append(1, ' ');
    }
    DrawFrame(screen, file_name, top_title);
    ShowStatus(screen, std::string(" Loading ").append(title, 0, title_width));
    screen.Refresh();
    index.Build(file, offset);
    return Viewer(screen, file, index, settings).Run();
}

}  // namespace quire
