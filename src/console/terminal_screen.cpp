#include "console/terminal_screen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

// curses.h last: it defines macros (move, erase, timeout, ...) that must not reach the
// headers above.
#include <curses.h>
#include <term.h>

#include "console/terminal_resize.h"
#include "platform/ends.h"
#include "platform/environment.h"
#include "platform/job_control.h"
#include "platform/escape.h"
#include "platform/write_all.h"

namespace quire {

namespace {

// xterm's mouse reports of button presses and the wheel, in the SGR form, which has no limit
// on rows and columns.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

constexpr char kNeedsTerminal[] = "quire: showing a newsletter needs a terminal";

std::string SizeMessage(int width, int height) {
    return "quire: the terminal must be at least 80 columns by 4 rows; this one is " +
           std::to_string(width) + " by " + std::to_string(height);
}

std::string TypeMessage() {
    const char* type = std::getenv("TERM");
    return "quire: cannot use the terminal type \"" + EscapeName(type ? type : "") + "\"";
}

// ---- Process-wide state for signals and exit -----------------------------------------------

// What the signal path needs, set up while a screen is open.
struct SignalRestore {
    volatile sig_atomic_t armed = 0;
    int in_fd = -1;
    int out_fd = -1;
    termios modes{};
    char reset[256] = {};
    std::size_t length = 0;
};
SignalRestore g_restore;

TerminalScreen* g_open = nullptr;

void HandBackOpenScreen() {
    if (g_open != nullptr) {
        g_open->Restore();
    }
}

// Whether the terminal type looked up last has the string capability called name.
bool HasCapability(const char* name) {
    std::string copy = name;
    const char* text = tigetstr(copy.data());
    return text != nullptr && text != reinterpret_cast<const char*>(-1) && *text != '\0';
}

// A terminfo string without its padding ("$<5>"), which only tputs understands.
std::string WithoutPadding(const char* text) {
    std::string plain;
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
        return plain;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        plain += *p;
    }
    return plain;
}

void AppendCapability(const char* text) {
    const std::string plain = WithoutPadding(text);
    if (g_restore.length + plain.size() <= sizeof g_restore.reset) {
        std::memcpy(g_restore.reset + g_restore.length, plain.data(), plain.size());
        g_restore.length += plain.size();
    }
}

// Leaving the alternate screen restores the cursor saved on entering it, and a terminal's
// saved cursor includes whether it is shown. curses saves the cursor again around some
// scrolls while it is hidden, so the cursor is shown once more after the normal screen is
// back, or the shell would be left without one.
void ShowCursorOnNormalScreen(std::FILE* curses_out, int out_fd) {
    std::fflush(curses_out);
    char name[] = "cnorm";
    const std::string show = WithoutPadding(tigetstr(name));
    WriteAll(out_fd, show);
}

// What endwin sends, for the signal path: cursor to the last line, attributes and colours
// off, normal screen, then the cursor visible (see ShowCursorOnNormalScreen); and mouse
// reports off.
void PrepareSignalRestore(int in_fd, int out_fd, const termios& modes, int rows, bool mouse) {
    g_restore.armed = 0;
    g_restore.in_fd = in_fd;
    g_restore.out_fd = out_fd;
    g_restore.modes = modes;
    g_restore.length = 0;
    char cup_name[] = "cup";
    const char* move_cursor = tigetstr(cup_name);
    if (move_cursor != nullptr && move_cursor != reinterpret_cast<const char*>(-1)) {
        AppendCapability(tiparm(move_cursor, rows - 1, 0));
    }
    for (const char* name : {"sgr0", "op", "rmcup", "cnorm"}) {
        std::string copy = name;
        AppendCapability(tigetstr(copy.data()));
    }
    if (mouse) {
        AppendCapability(kMouseOff);
    }
}

}  // namespace

// ---- Opening and restoring -----------------------------------------------------------------

TerminalScreen::TerminalScreen(int in_fd, int out_fd, bool utf8)
    : in_fd_(in_fd), out_fd_(out_fd), utf8_(utf8), decoder_(utf8) {}

std::unique_ptr<TerminalScreen> TerminalScreen::Open(std::string& error) {
    return Open(STDIN_FILENO, STDOUT_FILENO, error);
}

std::unique_ptr<TerminalScreen> TerminalScreen::Open(int in_fd, int out_fd, std::string& error) {
    error.clear();
    termios original{};
    if (!MayTakeOver(in_fd, out_fd, original, error)) {
        return nullptr;
    }
    TakeUsersLocale();
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!TypeIsUsable(out_fd, error)) {
        return nullptr;
    }
    std::unique_ptr<TerminalScreen> screen(new TerminalScreen(in_fd, out_fd, utf8));
    screen->original_modes_ = original;
    if (!screen->StartCurses(error)) {
        return nullptr;
    }
    if (COLS < kScreenColumns || LINES < kMinScreenRows) {
        error = SizeMessage(COLS, LINES);
        screen->Restore();
        return nullptr;
    }
    screen->SetModes();
    screen->LayOutCells();
    screen->HoldEnds();
    // Only once every end switches it off again, so that no end leaves the shell mouse reports.
    screen->ReportMouse(true);
    return screen;
}

bool TerminalScreen::MayTakeOver(int in_fd, int out_fd, termios& original, std::string& error) {
    if (isatty(in_fd) != 1 || isatty(out_fd) != 1) {
        error = kNeedsTerminal;
        return false;
    }
    if (g_open != nullptr) {
        error = "quire: the terminal is already in use";
        return false;
    }
    // The size is checked before curses starts, so that refusing leaves the terminal alone.
    winsize size{};
    if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        (size.ws_col < kScreenColumns || size.ws_row < kMinScreenRows)) {
        error = SizeMessage(size.ws_col, size.ws_row);
        return false;
    }
    if (tcgetattr(in_fd, &original) != 0) {
        error = kNeedsTerminal;
        return false;
    }
    return true;
}

bool TerminalScreen::TypeIsUsable(int out_fd, std::string& error) {
    // The terminal type is looked up on its own first: a newterm that fails keeps memory
    // that nothing can free.
    int found = 0;
    if (setupterm(nullptr, out_fd, &found) != OK) {
        error = TypeMessage();
        return false;
    }
    const bool usable = HasCapability("cup") && HasCapability("clear");
    del_curterm(cur_term);
    if (!usable) {
        error = TypeMessage();
        return false;
    }
    return true;
}

bool TerminalScreen::StartCurses(std::string& error) {
    const int out_copy = fcntl(out_fd_, F_DUPFD_CLOEXEC, 0);
    const int in_copy = fcntl(in_fd_, F_DUPFD_CLOEXEC, 0);
    curses_out_ = out_copy < 0 ? nullptr : fdopen(out_copy, "w");
    curses_in_ = in_copy < 0 ? nullptr : fdopen(in_copy, "r");
    SCREEN* curses = nullptr;
    if (curses_out_ != nullptr && curses_in_ != nullptr) {
        curses = newterm(nullptr, curses_out_, curses_in_);
    }
    if (curses == nullptr) {
        error = TypeMessage();
        if (curses_out_ != nullptr) {
            std::fclose(curses_out_);
        } else if (out_copy >= 0) {
            close(out_copy);
        }
        if (curses_in_ != nullptr) {
            std::fclose(curses_in_);
        } else if (in_copy >= 0) {
            close(in_copy);
        }
        curses_out_ = nullptr;
        curses_in_ = nullptr;
        return false;
    }
    curses_screen_ = curses;
    open_ = true;
    return true;
}

void TerminalScreen::SetModes() {
    // Raw mode: Ctrl+C, Ctrl+S, Ctrl+Z and the rest arrive as bytes; keys are decoded here,
    // not by curses, and refresh must never stop early for typed-ahead input.
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);
    if (has_colors() && start_color() == OK) {
        colors_ = COLORS;
    }
    has_mouse_ = HasCapability("kmous");
}

void TerminalScreen::LayOutCells() {
    TakeSize(LINES, COLS);
    glyphs_ = WideGlyphs();
    clock_ = std::chrono::steady_clock::now();
}

void TerminalScreen::HoldEnds() {
    WatchResizes();
    PrepareSignalRestore(in_fd_, out_fd_, original_modes_, rows_, has_mouse_);
    g_open = this;
    g_restore.armed = 1;
    RegisterTerminal(HandBackOpenScreen, RestoreAfterSignal);
}

void TerminalScreen::PrepareSignalRestoreForSize() {
    if (g_open != this || suspended_) {
        return;
    }
    // The signal path leaves the cursor on the last row, which has moved.
    PrepareSignalRestore(in_fd_, out_fd_, original_modes_, rows_, has_mouse_);
    g_restore.armed = 1;
}

TerminalScreen::~TerminalScreen() {
    Restore();
}

void TerminalScreen::Restore() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (g_open == this) {
        RegisterTerminal(nullptr, nullptr);
        g_open = nullptr;
        g_restore.armed = 0;
        StopWatchingResizes();
    }
    SCREEN* curses = static_cast<SCREEN*>(curses_screen_);
    if (!suspended_) {
        ReportMouse(false);
        endwin();
        ShowCursorOnNormalScreen(curses_out_, out_fd_);
    }
    delscreen(curses);
    curses_screen_ = nullptr;
    std::fclose(curses_out_);
    std::fclose(curses_in_);
    curses_out_ = nullptr;
    curses_in_ = nullptr;
    tcsetattr(in_fd_, TCSADRAIN, &original_modes_);
}

void TerminalScreen::RestoreAfterSignal() {
    if (!g_restore.armed) {
        return;
    }
    g_restore.armed = 0;
    WriteAll(g_restore.out_fd, std::string_view(g_restore.reset, g_restore.length));
    tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.modes);
}

// ---- Outside programs -----------------------------------------------------------------------

void TerminalScreen::Suspend() {
    if (!open_ || suspended_) {
        return;
    }
    Flush();
    g_restore.armed = 0;  // the terminal is in its normal mode until Resume
    ReportMouse(false);
    def_prog_mode();
    endwin();
    ShowCursorOnNormalScreen(curses_out_, out_fd_);
    tcsetattr(in_fd_, TCSADRAIN, &original_modes_);
    suspended_ = true;
}

void TerminalScreen::Resume() {
    if (!open_ || !suspended_) {
        return;
    }
    suspended_ = false;
    reset_prog_mode();
    ReportMouse(true);
    shown_visibility_ = -1;
    FollowResize();  // the outside program may have seen the terminal resized
    g_restore.armed = 1;
}

void TerminalScreen::StopForShell() {
    if (!UnderJobControl(in_fd_)) {
        Beep(50, 10);  // a key not acted on: no shell would ever continue the program
        return;
    }
    Suspend();
    // The stop itself, not curses' handler of it: that would leave the alternate screen a
    // second time, bringing back the cursor hidden as saved there.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    struct sigaction curses_handler {};
    sigaction(SIGTSTP, &plain, &curses_handler);
    StopJob();
    sigaction(SIGTSTP, &curses_handler, nullptr);
    Resume();
}

void TerminalScreen::ReportMouse(bool on) {
    if (!has_mouse_) {
        return;
    }
    std::fflush(curses_out_);
    WriteAll(out_fd_, on ? kMouseOn : kMouseOff);
}

}  // namespace quire
