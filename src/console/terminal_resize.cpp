#include "console/terminal_resize.h"

#include <signal.h>
#include <sys/ioctl.h>

#include "console/terminal_screen.h"

// curses.h last: it defines macros that must not reach the headers above.
#include <curses.h>

namespace quire {

namespace {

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

void TerminalScreen::FollowResize() {
    g_resized = 0;
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    Repaint();
}

}  // namespace quire
