#include "console/terminal_screen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

// curses.h last: it defines macros (move, erase, timeout, ...) that must not reach the
// headers above.
#include <curses.h>
#include <term.h>

#include "console/cp437.h"
#include "platform/ends.h"
#include "platform/escape.h"

namespace quire {

namespace {

constexpr int kMinRows = 4;
constexpr char kNeedsTerminal[] = "quire: showing a newsletter needs a terminal";

std::string SizeMessage(int width, int height) {
    return "quire: the terminal must be at least 80 columns by 4 rows; this one is " +
           std::to_string(width) + " by " + std::to_string(height);
}

std::string TypeMessage() {
    const char* type = std::getenv("TERM");
    return "quire: cannot use the terminal type \"" + EscapeName(type ? type : "") + "\"";
}

// ---- How the attributes look -------------------------------------------------------------

constexpr TerminalLook Colour(short foreground, short background, bool bold = false) {
    return TerminalLook{true, foreground, background, bold, false};
}
constexpr TerminalLook Plain(bool bold, bool reverse) {
    return TerminalLook{false, 0, 0, bold, reverse};
}

// The five attribute roles on a terminal. With 16 colours they are the PC's own: black 0,
// light grey 7, dark grey 8, bright white 15. With 8 there is no dark grey, so the status
// line and selection become black on cyan and the shadow and title bright white on blue:
// both stay apart from the frame's black on light grey, and black text stays readable.
// Bright white is then white in bold. Without colours, bold stands for bright white and
// reverse video for the dark-grey background.
struct RoleLook {
    Attribute attr;
    TerminalLook sixteen;
    TerminalLook eight;
    TerminalLook plain;
};
constexpr RoleLook kRoleLooks[] = {
    {kClearedAttr, Colour(7, 0), Colour(7, 0), Plain(false, false)},
    {kFrameAttr, Colour(0, 7), Colour(0, 7), Plain(false, false)},
    {kBorderAttr, Colour(15, 7), Colour(7, 7, true), Plain(true, false)},
    {kHighlightAttr, Colour(0, 8), Colour(0, 6), Plain(false, true)},
    {kShadowAttr, Colour(15, 8), Colour(7, 4, true), Plain(true, true)},
};

// PC colour numbers run blue, green, red in bits 0 to 2; curses ones red, green, blue.
constexpr short CursesColour(int pc) {
    return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8));
}

// ---- Process-wide state for signals and exit -----------------------------------------------

volatile sig_atomic_t g_resized = 0;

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
struct sigaction g_previous_winch {};

void OnResize(int) {
    g_resized = 1;
}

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

// Appends a terminfo string without its padding ("$<5>"), which only tputs understands.
void AppendCapability(const char* text) {
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
        return;
    }
    std::string plain;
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
    if (g_restore.length + plain.size() <= sizeof g_restore.reset) {
        std::memcpy(g_restore.reset + g_restore.length, plain.data(), plain.size());
        g_restore.length += plain.size();
    }
}

// What endwin sends, for the signal path: cursor to the last line, attributes and colours
// off, cursor visible, normal screen.
void PrepareSignalRestore(int in_fd, int out_fd, const termios& modes, int rows) {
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
    for (const char* name : {"sgr0", "op", "cnorm", "rmcup"}) {
        std::string copy = name;
        AppendCapability(tigetstr(copy.data()));
    }
}

int ElapsedMilliseconds(std::chrono::steady_clock::time_point& since) {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
    since += elapsed;  // the fraction left over counts towards the next time
    return static_cast<int>(std::min<long long>(elapsed.count(), 1 << 30));
}

}  // namespace

TerminalLook LookFor(Attribute attr, int colors) {
    for (const RoleLook& role : kRoleLooks) {
        if (role.attr == attr) {
            return colors >= 16 ? role.sixteen : colors >= 8 ? role.eight : role.plain;
        }
    }
    // Any other attribute by the same rules.
    const int foreground = attr & 0x0F;
    const int background = attr >> 4;
    if (colors >= 16) {
        return Colour(CursesColour(foreground), CursesColour(background));
    }
    if (colors >= 8) {
        return Colour(CursesColour(foreground & 7), CursesColour(background & 7),
                      (foreground & 8) != 0);
    }
    return Plain((foreground & 8) != 0, (background & 8) != 0);
}

NarrowGlyph NarrowGlyphFor(unsigned char byte) {
    if (byte == 0) {
        return {' ', false};
    }
    if (byte >= 0x20 && byte <= 0x7E) {
        return {static_cast<char>(byte), false};
    }
    // Single and double lines alike.
    switch (byte) {
        case 0xB3:
        case 0xBA:
            return {'x', true};  // vertical line
        case 0xC4:
        case 0xCD:
            return {'q', true};  // horizontal line
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6:
            return {'l', true};  // upper left corner
        case 0xBF:
        case 0xBB:
        case 0xB7:
        case 0xB8:
            return {'k', true};  // upper right corner
        case 0xC0:
        case 0xC8:
        case 0xD4:
        case 0xD3:
            return {'m', true};  // lower left corner
        case 0xD9:
        case 0xBC:
        case 0xBD:
        case 0xBE:
            return {'j', true};  // lower right corner
        case 0xB4:
        case 0xB5:
        case 0xB6:
        case 0xB9:
            return {'u', true};  // tee pointing left
        case 0xC3:
        case 0xC6:
        case 0xC7:
        case 0xCC:
            return {'t', true};  // tee pointing right
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0:
            return {'v', true};  // tee pointing up
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2:
            return {'w', true};  // tee pointing down
        case 0xC5:
        case 0xCE:
        case 0xD7:
        case 0xD8:
            return {'n', true};  // crossing
        default:
            return {'?', false};
    }
}

// ---- Opening and restoring -----------------------------------------------------------------

TerminalScreen::TerminalScreen(int in_fd, int out_fd, bool utf8)
    : in_fd_(in_fd), out_fd_(out_fd), utf8_(utf8), decoder_(utf8) {}

std::unique_ptr<TerminalScreen> TerminalScreen::Open(std::string& error) {
    return Open(STDIN_FILENO, STDOUT_FILENO, error);
}

std::unique_ptr<TerminalScreen> TerminalScreen::Open(int in_fd, int out_fd, std::string& error) {
    error.clear();
    if (isatty(in_fd) != 1 || isatty(out_fd) != 1) {
        error = kNeedsTerminal;
        return nullptr;
    }
    if (g_open != nullptr) {
        error = "quire: the terminal is already in use";
        return nullptr;
    }
    // The size is checked before curses starts, so that refusing leaves the terminal alone.
    winsize size{};
    if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        (size.ws_col < kScreenColumns || size.ws_row < kMinRows)) {
        error = SizeMessage(size.ws_col, size.ws_row);
        return nullptr;
    }
    termios original{};
    if (tcgetattr(in_fd, &original) != 0) {
        error = kNeedsTerminal;
        return nullptr;
    }

    std::setlocale(LC_ALL, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // The terminal type is looked up on its own first: a newterm that fails keeps memory
    // that nothing can free.
    int found = 0;
    if (setupterm(nullptr, out_fd, &found) != OK) {
        error = TypeMessage();
        return nullptr;
    }
    const bool usable = HasCapability("cup") && HasCapability("clear");
    del_curterm(cur_term);
    if (!usable) {
        error = TypeMessage();
        return nullptr;
    }

    std::unique_ptr<TerminalScreen> screen(new TerminalScreen(in_fd, out_fd, utf8));
    screen->original_modes_ = original;
    const int out_copy = fcntl(out_fd, F_DUPFD_CLOEXEC, 0);
    const int in_copy = fcntl(in_fd, F_DUPFD_CLOEXEC, 0);
    screen->curses_out_ = out_copy < 0 ? nullptr : fdopen(out_copy, "w");
    screen->curses_in_ = in_copy < 0 ? nullptr : fdopen(in_copy, "r");
    SCREEN* curses = nullptr;
    if (screen->curses_out_ != nullptr && screen->curses_in_ != nullptr) {
        curses = newterm(nullptr, screen->curses_out_, screen->curses_in_);
    }
    if (curses == nullptr) {
        error = TypeMessage();
        if (screen->curses_out_ != nullptr) {
            std::fclose(screen->curses_out_);
        } else if (out_copy >= 0) {
            close(out_copy);
        }
        if (screen->curses_in_ != nullptr) {
            std::fclose(screen->curses_in_);
        } else if (in_copy >= 0) {
            close(in_copy);
        }
        return nullptr;
    }
    screen->curses_screen_ = curses;
    screen->open_ = true;
    if (COLS < kScreenColumns || LINES < kMinRows) {
        error = SizeMessage(COLS, LINES);
        screen->Restore();
        return nullptr;
    }

    // Raw mode: Ctrl+C, Ctrl+S, Ctrl+Z and the rest arrive as bytes; keys are decoded here,
    // not by curses, and refresh must never stop early for typed-ahead input.
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);
    if (has_colors() && start_color() == OK) {
        screen->colors_ = COLORS;
    }

    screen->rows_ = LINES;
    const std::size_t cell_count = static_cast<std::size_t>(screen->rows_) * kScreenColumns;
    screen->cells_.assign(cell_count, Cell{' ', kClearedAttr});
    screen->changed_.assign(cell_count, 1);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = kCp437ToUnicode[static_cast<std::size_t>(byte)];
        if (glyph == 0) {
            glyph = U' ';
        }
        // A glyph the locale cannot show in one column would shift the rest of the row.
        if (wcwidth(static_cast<wchar_t>(glyph)) != 1) {
            glyph = U'?';
        }
        screen->glyphs_[static_cast<std::size_t>(byte)] = static_cast<wchar_t>(glyph);
    }
    screen->clock_ = std::chrono::steady_clock::now();

    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &g_previous_winch);
    g_resized = 0;
    PrepareSignalRestore(in_fd, out_fd, original, screen->rows_);
    g_open = screen.get();
    g_restore.armed = 1;
    RegisterTerminal(HandBackOpenScreen, RestoreAfterSignal);
    return screen;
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
        sigaction(SIGWINCH, &g_previous_winch, nullptr);
    }
    SCREEN* curses = static_cast<SCREEN*>(curses_screen_);
    if (!suspended_) {
        endwin();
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
    std::size_t done = 0;
    while (done < g_restore.length) {
        const ssize_t n = write(g_restore.out_fd, g_restore.reset + done, g_restore.length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.modes);
}

// ---- The cell buffer -----------------------------------------------------------------------

Cell* TerminalScreen::CellAt(int row, int column) {
    if (!open_ || row < 0 || row >= rows_ || column < 0 || column >= kScreenColumns) {
        return nullptr;
    }
    return &cells_[static_cast<std::size_t>(row) * kScreenColumns +
                   static_cast<std::size_t>(column)];
}

void TerminalScreen::Put(Cell* target, Cell cell) {
    if (target == nullptr || *target == cell) {
        return;
    }
    *target = cell;
    changed_[static_cast<std::size_t>(target - cells_.data())] = 1;
    any_changed_ = true;
}

void TerminalScreen::MarkAll() {
    std::fill(changed_.begin(), changed_.end(), 1);
    any_changed_ = true;
}

void TerminalScreen::FillRect(int top, int left, int bottom, int right, Cell cell) {
    for (int r = std::max(top, 0); r <= std::min(bottom, rows_ - 1); ++r) {
        for (int c = std::max(left, 0); c <= std::min(right, kScreenColumns - 1); ++c) {
            Put(CellAt(r, c), cell);
        }
    }
}

void TerminalScreen::WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        Put(CellAt(row, column + static_cast<int>(i)),
            Cell{static_cast<unsigned char>(chars[i]), attr});
    }
}

void TerminalScreen::WriteCells(Cell cell, int count, int row, int column) {
    for (int i = 0; i < count; ++i) {
        Put(CellAt(row, column + i), cell);
    }
}

void TerminalScreen::WriteChars(std::string_view chars, int row, int column) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (Cell* target = CellAt(row, column + static_cast<int>(i))) {
            Put(target, Cell{static_cast<unsigned char>(chars[i]), target->attr});
        }
    }
}

void TerminalScreen::WriteNChars(unsigned char ch, int count, int row, int column) {
    for (int i = 0; i < count; ++i) {
        if (Cell* target = CellAt(row, column + i)) {
            Put(target, Cell{ch, target->attr});
        }
    }
}

void TerminalScreen::SetCursorPos(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalScreen::SetCursorVisible(bool visible) {
    cursor_visible_ = visible;
}

// A terminal has no blinking backgrounds to turn off: bit 7 of an attribute always selects
// the bright (dark grey) background here.
void TerminalScreen::SetBrightBackgrounds() {}

// ---- Output ---------------------------------------------------------------------------------

const TerminalScreen::Drawing& TerminalScreen::DrawingFor(Attribute attr) {
    Drawing& drawing = drawings_[attr];
    if (drawing.ready) {
        return drawing;
    }
    TerminalLook look = LookFor(attr, colors_);
    short pair = 0;
    if (look.coloured) {
        if (next_pair_ < COLOR_PAIRS &&
            init_pair(next_pair_, look.foreground, look.background) == OK) {
            pair = next_pair_++;
        } else {
            look = LookFor(attr, 0);  // out of colour pairs
        }
    }
    drawing.attrs = (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL);
    drawing.pair = pair;
    drawing.ready = true;
    return drawing;
}

void TerminalScreen::DrawCell(int row, int column) {
    if (row >= LINES || column >= COLS) {
        return;  // off a terminal that has shrunk since
    }
    const Cell& cell =
        cells_[static_cast<std::size_t>(row) * kScreenColumns + static_cast<std::size_t>(column)];
    const Drawing& drawing = DrawingFor(cell.attr);
    if (utf8_) {
        const wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
        cchar_t wide{};
        setcchar(&wide, text, static_cast<attr_t>(drawing.attrs), drawing.pair, nullptr);
        mvadd_wch(row, column, &wide);
    } else {
        const NarrowGlyph glyph = NarrowGlyphFor(cell.ch);
        const chtype ch = glyph.line_drawing
                              ? NCURSES_ACS(glyph.ch)
                              : static_cast<chtype>(static_cast<unsigned char>(glyph.ch));
        mvaddch(row, column, ch | drawing.attrs | static_cast<chtype>(COLOR_PAIR(drawing.pair)));
    }
}

void TerminalScreen::Flush() {
    if (!open_ || suspended_) {
        return;
    }
    if (any_changed_) {
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < kScreenColumns; ++c) {
                unsigned char& changed = changed_[static_cast<std::size_t>(r) * kScreenColumns +
                                                  static_cast<std::size_t>(c)];
                if (changed != 0) {
                    DrawCell(r, c);
                    changed = 0;
                }
            }
        }
        any_changed_ = false;
    }
    const int visibility = cursor_visible_ ? 1 : 0;
    // Hidden before the cells change, shown only once they have.
    if (visibility == 0 && shown_visibility_ != 0) {
        curs_set(0);
        shown_visibility_ = 0;
    }
    move(std::clamp(cursor_row_, 0, std::max(LINES - 1, 0)),
         std::clamp(cursor_column_, 0, std::max(COLS - 1, 0)));
    refresh();
    if (visibility == 1 && shown_visibility_ != 1) {
        curs_set(1);
        shown_visibility_ = 1;
    }
}

void TerminalScreen::Repaint() {
    erase();
    MarkAll();
    clearok(curscr, TRUE);
    Flush();
}

void TerminalScreen::FollowResize() {
    g_resized = 0;
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    Repaint();
}

void TerminalScreen::Beep(int frequency, int duration) {
    (void)frequency;  // the terminal bell has one pitch
    if (!open_ || suspended_) {
        return;
    }
    Flush();
    beep();
    if (duration > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(duration));
    }
}

// ---- Input ----------------------------------------------------------------------------------

bool TerminalScreen::Pump(int timeout_ms, bool follow_resize, pollfd* other) {
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {}};
    if (other != nullptr) {
        fds[1] = *other;
        fds[1].revents = 0;
    }
    sigset_t resize_only;
    sigset_t previous;
    sigemptyset(&resize_only);
    sigaddset(&resize_only, SIGWINCH);
    // SIGWINCH is held off between looking at the flag and waiting, and let in only during
    // the wait, so that a resize cannot slip in unnoticed before a long wait.
    sigprocmask(SIG_BLOCK, &resize_only, &previous);
    if (follow_resize && g_resized) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        FollowResize();
        return false;
    }
    timespec wait{};
    if (timeout_ms >= 0) {
        wait.tv_sec = timeout_ms / 1000;
        wait.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    }
    const int ready =
        ppoll(fds, other != nullptr ? 2 : 1, timeout_ms < 0 ? nullptr : &wait, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    const bool other_ready = ready > 0 && other != nullptr && fds[1].revents != 0;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        unsigned char bytes[256];
        const ssize_t n = read(in_fd_, bytes, sizeof bytes);
        if (n > 0) {
            // Bytes end a wait by themselves: no time has passed for the decoder.
            decoder_.Receive(std::string_view(reinterpret_cast<const char*>(bytes),
                                              static_cast<std::size_t>(n)));
            clock_ = std::chrono::steady_clock::now();
            return other_ready;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            Hangup();
        }
    }
    decoder_.Elapse(ElapsedMilliseconds(clock_));
    return other_ready;
}

void TerminalScreen::Hangup() {
    // The terminal is gone (and SIGHUP, which would have ended the program, was ignored):
    // the end actions run at exit.
    Restore();
    std::exit(1);
}

unsigned char TerminalScreen::ReadKeyByte() {
    if (!open_ || suspended_) {
        return 0x1B;  // no keyboard: Esc, which every screen leaves by
    }
    while (!decoder_.HasBytes()) {
        Flush();
        Pump(decoder_.TimeToDecision(), true);
    }
    return decoder_.TakeByte();
}

bool TerminalScreen::KeyWaiting() {
    if (!open_ || suspended_) {
        return false;
    }
    if (!decoder_.HasBytes()) {
        Pump(0, false);
        // A sequence already begun is decided now, which takes at most the decision delay,
        // so that a lone Esc counts as waiting and bytes that give no key do not.
        while (!decoder_.HasBytes() && decoder_.TimeToDecision() >= 0) {
            Pump(decoder_.TimeToDecision(), false);
        }
    }
    return decoder_.HasBytes();
}

Wakeup TerminalScreen::WaitKeyOrReady(int fd, short events, int timeout_ms) {
    pollfd other{fd, events, 0};
    if (!open_ || suspended_) {
        return ::poll(&other, 1, timeout_ms) > 0 ? Wakeup::kReady : Wakeup::kTimeout;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (decoder_.HasBytes()) {
            return Wakeup::kKey;
        }
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        // A sequence already begun is decided by time too: a lone Esc must not wait on the job.
        const int decision = decoder_.TimeToDecision();
        if (decision >= 0 && (wait < 0 || decision < wait)) {
            wait = decision;
        }
        Flush();
        if (Pump(wait, true, &other)) {
            return Wakeup::kReady;
        }
        if (!decoder_.HasBytes() && timeout_ms >= 0 && Clock::now() >= deadline) {
            return Wakeup::kTimeout;
        }
    }
}

// ---- Outside programs -----------------------------------------------------------------------

void TerminalScreen::Suspend() {
    if (!open_ || suspended_) {
        return;
    }
    Flush();
    g_restore.armed = 0;  // the terminal is in its normal mode until Resume
    def_prog_mode();
    endwin();
    tcsetattr(in_fd_, TCSADRAIN, &original_modes_);
    suspended_ = true;
}

void TerminalScreen::Resume() {
    if (!open_ || !suspended_) {
        return;
    }
    suspended_ = false;
    reset_prog_mode();
    shown_visibility_ = -1;
    FollowResize();  // the outside program may have seen the terminal resized
    g_restore.armed = 1;
}

}  // namespace quire
