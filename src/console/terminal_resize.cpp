#include "console/terminal_resize.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "console/terminal_screen.h"

// curses.h last: it defines macros that must not reach the headers above.
#include <curses.h>

namespace quire {

namespace {

constexpr char kTooSmall[] = "quire: the terminal must be at least 80 columns by 4 rows";

volatile sig_atomic_t g_resized = 0;
struct sigaction g_previous_winch {};

void OnResize(int) {
    g_resized = 1;
}

}  // namespace

void WatchResizes() {
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &g_previous_winch);
    g_resized = 0;
}

void StopWatchingResizes() {
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

bool ResizePending() {
    return g_resized != 0;
}

void TerminalScreen::TakeSize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    const std::size_t cell_count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    cells_.assign(cell_count, Cell{' ', kClearedAttr});
    changed_.assign(cell_count, 1);
    any_changed_ = true;
}

void TerminalScreen::FollowResize() {
    g_resized = 0;
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    if (COLS < kScreenColumns || LINES < kMinScreenRows) {
        too_small_ = true;
        ShowTooSmall();
        return;
    }
    too_small_ = false;
    if (LINES == rows_ && COLS == columns_) {
        Repaint();
        return;
    }
    // Nothing is sent until the screens have laid themselves out at the new size, so that
    // the terminal never shows a blank screen in between.
    TakeSize(LINES, COLS);
    PrepareSignalRestoreForSize();
    erase();
    clearok(curscr, TRUE);
    relayout_due_ = true;
}

void TerminalScreen::ShowTooSmall() {
    erase();
    attrset(A_NORMAL);
    mvaddnstr(0, 0, kTooSmall, std::max(COLS, 1));
    move(0, 0);
    clearok(curscr, TRUE);
    refresh();
}

}  // namespace quire
