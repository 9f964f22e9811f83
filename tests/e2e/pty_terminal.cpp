/*
 * Runs a program on a pseudo-terminal and draws its output with libvterm, so that a test can send
 * keys and read back text, colours and terminal modes. Start forks the child; from then on its
 * output reaches the emulator only through Pump, which the waiting methods and WriteOver call, so
 * the screen getters show what was last pumped, not what the program has written since. Two ends
 * are tracked apart: closed_ when the terminal yields no more, exited_ when the process has been
 * reaped. Stop ends both and frees the emulator, and Start calls it first, so one object can run
 * several programs in turn.
 */
#include "e2e/pty_terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quire::testing {

namespace {

using std::chrono::milliseconds;

// Variables of the test process handed on to the program: the sanitizers read their options
// from these, and PATH and HOME are what any login gives.
constexpr const char* kInherited[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                      "ASAN_SYMBOLIZER_PATH"};

// Appends one code point as one to four bytes, the lead byte carrying the top bits and each
// further byte six more. U+2558 takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x15, 0x80 | 0x18,
// which is E2 95 98.
void AppendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

TermColour FromVterm(const VTermColor& c) {
    TermColour colour;
    // The default flags stand beside the colour's type, so a default colour still has its index or
    // RGB filled in below.
    colour.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        colour.indexed = true;
        colour.index = c.indexed.idx;
    } else {
        colour.red = c.rgb.red;
        colour.green = c.rgb.green;
        colour.blue = c.rgb.blue;
    }
    return colour;
}

}  // namespace

// The emulator's callbacks, kept out of the header so that it needs no libvterm types.
struct PtyCallbacks {
    // Serves both the emulator's own replies to the program and SendKeys. A write may take only
    // part of the bytes, hence the loop; an interrupted write is tried again, while another error,
    // or a master already closed, drops the rest without a report.
    static void Output(const char* bytes, std::size_t len, void* user) {
        auto* term = static_cast<PtyTerminal*>(user);
        while (len > 0 && term->master_ >= 0) {
            const ssize_t n = ::write(term->master_, bytes, len);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            bytes += n;
            len -= static_cast<std::size_t>(n);
        }
    }
    static int TermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* term = static_cast<PtyTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            term->cursor_visible_ = value->boolean != 0;
        } else if (prop == VTERM_PROP_ALTSCREEN) {
            term->alt_screen_ = value->boolean != 0;
        } else if (prop == VTERM_PROP_MOUSE) {
            term->mouse_ = value->number;
        }
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<PtyTerminal*>(user)->bells_;
        return 1;
    }
};

namespace {

// Filled in by position, so the entries must keep the order of libvterm's struct. libvterm keeps
// the pointer it is given, which is why the table is static and not a local of Start.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                 // damage
    nullptr,                 // moverect
    nullptr,                 // movecursor
    PtyCallbacks::TermProp,  // settermprop
    PtyCallbacks::Bell,      // bell
    nullptr,                 // resize
    nullptr,                 // sb_pushline
    nullptr,                 // sb_popline
};

}  // namespace

TermColour Palette(int index) {
    TermColour colour;
    colour.indexed = true;
    colour.index = index;
    return colour;
}

// Palette entry 8 reads "palette 8" and an RGB of 255, 128, 0 reads "#ff8000", each with "default
// " in front when the flag is set.
std::string Describe(const TermColour& colour) {
    std::string text = colour.is_default ? "default " : "";
    if (colour.indexed) {
        return text + "palette " + std::to_string(colour.index);
    }
    char rgb[16];
    std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text + rgb;
}

PtyTerminal::PtyTerminal() = default;

PtyTerminal::~PtyTerminal() {
    Stop();
}

PtyTerminal::Environment PtyTerminal::DefaultEnvironment() {
    // A home that is not there: no QUIRE.INI or terminfo of the one who runs the tests counts.
    Environment env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"HOME", "/nonexistent"}};
    // A variable that the test process lacks is left out, not handed on empty.
    for (const char* name : kInherited) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    return env;
}

std::string PtyTerminal::DefaultProgram() {
#ifdef QUIRE_BINARY
    return QUIRE_BINARY;
#else
    return std::string();
#endif
}

// True means only that the fork worked. A directory or program that cannot be used shows later, as
// a message on the emulated screen and exit status 127. The child gets env alone, nothing else of
// the test process's environment.
bool PtyTerminal::Start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        int rows, int cols, const Environment& env, const std::string& program) {
    Stop();
    rows_ = rows;
    cols_ = cols;
    cursor_visible_ = true;
    alt_screen_ = false;
    mouse_ = 0;
    bells_ = 0;
    transcript_.clear();
    exited_ = false;
    closed_ = false;
    status_ = kTimedOut;
    term_signal_ = 0;

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, PtyCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Without this the emulator has no second buffer to switch to, and a full-screen program would
    // draw over the main one.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // The reset comes after the callbacks are set and before any input, as the screen is not ready
    // for use until then.
    vterm_screen_reset(screen_, 1);

    // Everything the child needs is built before the fork.
    std::vector<std::string> arg_strings;
    arg_strings.push_back(program);
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    // Pointers are taken only once arg_strings is complete: adding to it later could move the
    // strings and leave argv dangling. The same holds for env_strings and envp.
    std::vector<char*> argv;
    for (std::string& a : arg_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string dir = cwd.string();

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // The size goes in with the fork, so the program finds the right one at its very first look.
    // The child leads a new session with the slave as its controlling terminal and standard
    // streams.
    const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid < 0) {
        master_ = -1;
        return false;
    }
    if (pid == 0) {
        // The child leaves by execve or _exit only, so that no destructor or buffered output
        // copied from the test process runs a second time.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            static const char kMessage[] = "pty_terminal: cannot enter the working directory\n";
            (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        static const char kMessage[] = "pty_terminal: cannot run the program\n";
        (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        ::_exit(127);
    }
    pid_ = pid;
    return true;
}

void PtyTerminal::SendKeys(std::string_view bytes) {
    PtyCallbacks::Output(bytes.data(), bytes.size(), this);
}

// SGR mouse reports count from 1 and put the column first: Click(4, 9) sends ESC[<0;10;5M for the
// press and the same ending in m for the release.
void PtyTerminal::Click(int row, int col) {
    const std::string at = ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1);
    SendKeys("\x1b[<0" + at + "M\x1b[<0" + at + "m");
}

void PtyTerminal::Wheel(bool up, int row, int col) {
    SendKeys(std::string("\x1b[<") + (up ? "64" : "65") + ";" + std::to_string(col + 1) + ";" +
             std::to_string(row + 1) + "M");
}

// Draws straight into the emulator, unknown to the program and not in transcript_. Pending output
// is pumped first, or it would land on top of these bytes later.
void PtyTerminal::WriteOver(std::string_view bytes) {
    while (Pump(milliseconds(0)) > 0) {
    }
    if (vt_ != nullptr) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }
}

// Setting a new size on the master makes the kernel send SIGWINCH to the foreground job. Output
// written for the old size but not yet pumped is drawn on the new grid.
void PtyTerminal::Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    if (vt_ != nullptr) {
        vterm_set_size(vt_, rows, cols);
    }
    if (master_ >= 0) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }
}

// Does at most one read. A result of 0 may be a timeout, an interruption or the end, and closed_
// alone tells the end apart.
std::size_t PtyTerminal::Pump(milliseconds timeout) {
    if (master_ < 0 || closed_) {
        return 0;
    }
    pollfd fd{master_, POLLIN, 0};
    // A negative timeout would make poll wait without limit, so callers must keep it at zero or
    // more.
    const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return 0;
    }
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        // Linux reports EIO once every slave descriptor is closed, which is how the end of
        // the program shows on this side.
        if (n == 0 || errno != EINTR) {
            closed_ = true;
        }
        return 0;
    }
    transcript_.append(buffer, static_cast<std::size_t>(n));
    // This can call back into Output, TermProp and Bell before it returns.
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

// A negative row searches the whole screen, where rows are joined by newlines, so text that runs
// over a row's end is not found.
bool PtyTerminal::WaitForText(int row, std::string_view text, milliseconds timeout) {
    return WaitUntil(
        [&] {
            const std::string shown = row >= 0 ? RowText(row) : ScreenText();
            return shown.find(text) != std::string::npos;
        },
        timeout);
}

// The condition is tested before the deadline, so it gets one look even with a timeout of zero,
// and one more after the last output when the terminal closes.
bool PtyTerminal::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) {
            return true;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || closed_) {
            return false;
        }
        // The 50 ms cap has the condition tested again even when nothing is written, for
        // conditions that look at a file or a process instead of the screen.
        Pump(std::min(left, milliseconds(50)));
    }
}

// Quiet is counted from the call, not from earlier output, and each output starts it anew: with
// quiet_ms at 100 and output after 60 ms, it returns after 160 ms at the soonest.
bool PtyTerminal::WaitStable(int quiet_ms, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    Clock::time_point last_output = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now - last_output >= milliseconds(quiet_ms)) {
            return true;
        }
        if (now >= deadline) {
            return false;
        }
        if (closed_) {
            return true;  // nothing more can come
        }
        const auto wait = std::chrono::duration_cast<milliseconds>(
            std::min(deadline, last_output + milliseconds(quiet_ms)) - now);
        // Rounding down to whole milliseconds can leave a wait of 0, which would spin; at least 1
        // ms is waited.
        if (Pump(std::max(wait, milliseconds(1))) > 0) {
            last_output = Clock::now();
        }
    }
}

bool PtyTerminal::Reap(bool block) {
    // A process is reaped once only; afterwards its pid may belong to another, so the stored
    // result is used.
    if (pid_ <= 0 || exited_) {
        return exited_;
    }
    int wstatus = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) {
        return false;
    }
    exited_ = true;
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : kSignalled;
    term_signal_ = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return true;
}

// Keeps reading while it waits, since a program whose output fills the terminal's buffer would
// block and never exit. On a timeout the process is left running.
int PtyTerminal::WaitExit(milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!exited_) {
        if (Reap(false)) {
            break;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return kTimedOut;
        }
        // Pump returns at once when closed, so this branch sleeps by itself to avoid a busy loop.
        if (closed_) {
            // The terminal is gone; the process is on its way out.
            ::poll(nullptr, 0, 5);
        } else {
            Pump(std::min(left, milliseconds(20)));
        }
    }
    // What the program wrote before ending is still waiting in the terminal.
    while (!closed_ && Pump(milliseconds(100)) > 0) {
    }
    // The reading above also ends after 100 ms of silence, because a descendant may hold the
    // terminal open after the program has gone.
    return status_;
}

void PtyTerminal::Kill(int signal) {
    // Once reaped, the pid is no longer ours to signal.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, signal);
    }
}

ScopedSignalAction::ScopedSignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    // The flags stay zero, without SA_RESTART, so system calls that the signal interrupts may fail
    // with EINTR.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    saved_ = ::sigaction(signal_, &action, &previous_) == 0;
}

ScopedSignalAction::~ScopedSignalAction() {
    if (saved_) {
        ::sigaction(signal_, &previous_, nullptr);
    }
}

// Closing the master hangs up the terminal, and the kernel sends SIGHUP to the session's leader.
// pid_ and the emulator are kept, so WaitExit and the screen getters still work.
void PtyTerminal::Hangup() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    closed_ = true;
}

void PtyTerminal::Stop() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        // Blocking is fine here, as SIGKILL cannot be caught or ignored.
        Reap(true);
    }
    pid_ = -1;
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (vt_ != nullptr) {
        vterm_free(vt_);
        vt_ = nullptr;
        // The screen belongs to vt_ and went with it; the null makes the cell getters return empty
        // results.
        screen_ = nullptr;
    }
}

// An empty string means outside the screen or the right half of a wide glyph, while a blank cell
// is a space. Combining marks follow their base character in the same string.
std::string PtyTerminal::CellText(int row, int col) const {
    std::string text;
    if (screen_ == nullptr || row < 0 || row >= rows_ || col < 0 || col >= cols_) {
        return text;
    }
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) {
        return text;
    }
    if (cell.chars[0] == 0xFFFFFFFFu) {
        return text;  // the right half of a wide glyph
    }
    if (cell.chars[0] == 0) {
        return " ";  // never written, or erased
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        AppendUtf8(cell.chars[i], text);
    }
    return text;
}

std::string PtyTerminal::RowText(int row) const {
    return RowText(row, 0, cols_);
}

// Counts columns, not bytes, and clips to the screen: first_col -2 with count 5 gives columns 0 to
// 2.
std::string PtyTerminal::RowText(int row, int first_col, int count) const {
    std::string text;
    for (int col = std::max(first_col, 0); col < std::min(first_col + count, cols_); ++col) {
        text += CellText(row, col);
    }
    return text;
}

std::string PtyTerminal::ScreenText() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) {
        text += RowText(row);
        text += '\n';
    }
    return text;
}

std::vector<std::string> PtyTerminal::Lines() const {
    std::vector<std::string> lines;
    for (int row = 0; row < rows_; ++row) {
        std::string line = RowText(row);
        // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string PtyTerminal::Picture() const {
    std::string picture;
    for (const std::string& line : Lines()) {
        picture += line;
        picture += '\n';
    }
    return picture;
}

ColourPair PtyTerminal::CellColours(int row, int col) const {
    ColourPair colours;
    if (screen_ == nullptr || row < 0 || row >= rows_ || col < 0 || col >= cols_) {
        return colours;
    }
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) {
        return colours;
    }
    colours.fg = FromVterm(cell.fg);
    colours.bg = FromVterm(cell.bg);
    if (cell.attrs.reverse) {
        std::swap(colours.fg, colours.bg);  // what shows, not what was asked for
    }
    return colours;
}

}  // namespace quire::testing
