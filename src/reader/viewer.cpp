#include "reader/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "console/console.h"
#include "console/layout.h"
#include "reader/print.h"

namespace quire {

namespace {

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
          text_width_(static_cast<std::size_t>(ContentWidth(screen.Columns()))) {}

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
            switch (key) {
                case kKeyEsc:
                    return Outcome::kLeave;
                case 'P':
                    if (Print() == Outcome::kEndProgram) {
                        return EndProgram();
                    }
                    break;
                case kKeyAltX:
                case kKeyF3:
                    return EndProgram();
                case kKeyHome:
                    top_ = 0;
                    break;
                case kKeyUp:
                    --top_;
                    break;
                case kKeyPgUp:
                    top_ -= page_ - 1;
                    break;
                case kKeyEnd:
                    top_ = std::numeric_limits<std::int32_t>::max();
                    break;
                case kKeyDown:
                    ++top_;
                    break;
                case kKeyPgDn:
                    top_ += page_ - 1;
                    break;
                default:
                    Beep(screen_, kIgnoredKeyBeep);
                    continue;
            }
            // The last page ends with the piece's last line; a short piece shows from its
            // first.
            top_ = std::max<std::int64_t>(std::min(top_, lines_ - page_), 0);
        }
    }

  private:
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
        char status[160];
        std::snprintf(status, sizeof status,
                      " %ld total lines   %ld-%ld   [P] = Print   [Esc] = return to menu.",
                      static_cast<long>(lines_), static_cast<long>(top_ + 1),
                      static_cast<long>(std::min(top_ + page_, lines_)));
        ShowStatus(screen_, status);
    }

    Screen& screen_;
    TextStream& file_;
    const LineIndex& index_;
    PieceLines piece_;
    const std::int64_t lines_;
    const Settings& settings_;
    const std::int64_t page_;  // rows of text
    const std::size_t text_width_;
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
