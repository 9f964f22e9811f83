#include "reader/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "index/text.h"
#include "reader/print.h"

namespace quire {

namespace {

constexpr std::size_t kShownChars = 78;
constexpr std::size_t kTextWidth = 75;  // columns 2 to 76
constexpr int kTextColumn = 2;
constexpr std::size_t kMaxTitle = 70;

class Viewer {
  public:
    Viewer(Screen& screen, TextStream& file, LineIndex index, std::int64_t lines,
           const Settings& settings)
        : screen_(screen),
          file_(file),
          index_(std::move(index)),
          lines_(lines),
          settings_(settings),
          page_(screen.Rows() - 3) {}

    Outcome Run() {
        for (;;) {
            if (top_ != drawn_top_) {
                DrawPage();
                drawn_top_ = top_;
            }
            const KeyCode key = ReadKey(screen_);
            switch (key) {
                case kKeyEsc:
                    return Outcome::kLeave;
                case 'P':
                    PrintPiece(file_, index_, lines_, screen_, settings_);
                    ShowPosition();
                    break;
                case kKeyAltX:
                case kKeyF3:
                    screen_.SetCursorPos(screen_.Rows() - 1, 0);
                    return Outcome::kEndProgram;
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
    void DrawPage() {
        const std::int64_t end = std::min(lines_, top_ + page_);
        std::int64_t i = top_;
        for (; i < end; ++i) {
            const std::int64_t at = index_[static_cast<std::size_t>(i)];
            char buf[81];
            if (at < 0 || !file_.Seek(at) || !ReadShownLine(file_, buf)) {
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
        const int row = static_cast<int>(i - top_) + 1;
        const std::size_t w = std::min(std::strlen(text), kTextWidth);
        if (w > 0) {
            screen_.WriteChars(std::string_view(text, w), row, kTextColumn);
        }
        screen_.WriteNChars(' ', static_cast<int>(kTextWidth - w), row,
                            kTextColumn + static_cast<int>(w));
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
    const LineIndex index_;
    const std::int64_t lines_;
    const Settings& settings_;
    const std::int64_t page_;  // rows of text
    std::int64_t top_ = 0;
    std::int64_t drawn_top_ = -1;
};

}  // namespace

bool ReadShownLine(TextStream& file, char (&buf)[81]) {
    if (file.ReadLine(buf, 81) == nullptr) {
        return false;
    }
    buf[kShownChars] = '\0';
    TrimRight("\r\n", buf);
    return true;
}

void BuildLineIndex(TextStream& file, std::int64_t offset, LineIndex& index) {
    const std::int64_t lines = static_cast<std::int64_t>(index.size());
    file.Seek(offset);
    bool last_kept_blank = false;
    std::int64_t k = 0;
    LineBuffer buf;
    while (k < lines) {
        index[static_cast<std::size_t>(k)] = file.Tell();
        if (file.Eof()) {
            break;
        }
        // The cleaned line as the index sees it, without moving its bytes.
        std::string_view line;
        if (!ReadCleanLineView(file, buf, &line)) {
            break;
        }
        // The same test the index makes when it counts a piece's lines, so that the counted
        // lines are exactly the shown ones and the last line always appears.
        if (IsSkippedLine(line, last_kept_blank)) {
            index[static_cast<std::size_t>(k)] = -1;
            continue;
        }
        last_kept_blank = line.empty();
        ++k;
    }
}

Outcome ViewPiece(Screen& screen, const std::string& file_name, const std::string& title,
                  TextStream& file, std::int64_t offset, std::int64_t lines,
                  const Settings& settings) {
    if (lines <= 0) {
        return Outcome::kLeave;
    }
    // Without room for the piece's line positions there is nothing to show.
    LineIndex index;
    try {
        index.assign(static_cast<std::size_t>(lines), -1);
    } catch (const std::bad_alloc&) {
        return Outcome::kLeave;
    }
    std::string top_title;
    if (!title.empty()) {
        top_title.append(1, ' ').append(title, 0, kMaxTitle).append(1, ' ');
    }
    DrawFrame(screen, file_name, top_title);
    ShowStatus(screen, std::string(" Loading ").append(title, 0, kMaxTitle));
    screen.Refresh();
    BuildLineIndex(file, offset, index);
    return Viewer(screen, file, std::move(index), lines, settings).Run();
}

}  // namespace quire
