#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quire::testing {

// Bytes a terminal sends for the keys the program knows.
namespace keys {
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kAltXEscape = "\x1bx";  // Alt sends ESC before the key
inline constexpr std::string_view kAltXMeta = "\xf8";     // Alt sets bit 7 of the key ('x' | 0x80)
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kCtrlZ = "\x1a";

// The keys that stop a long job, as a terminal sends them: Esc cancels it, F3 and Alt+X end
// the program; and their names, for the tests run once with each.
inline constexpr std::string_view kStopKeys[] = {kEsc, kF3, kAltXEscape};
inline std::string StopKeyName(std::size_t index) {
    constexpr const char* kNames[] = {"esc", "f3", "alt_x"};
    return kNames[index];
}
}  // namespace keys

// A colour as the emulator holds it: a palette index where the program chose one, otherwise
// RGB; the terminal's default colours are marked as such.
struct TermColour {
    bool indexed = false;
    bool is_default = false;
    int index = -1;  // 0-255 when indexed
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const TermColour&, const TermColour&) = default;
};

struct ColourPair {
    TermColour fg;
    TermColour bg;
};

// A palette colour, for comparing with a ColourPair.
TermColour Palette(int index);
std::string Describe(const TermColour& colour);

// A program keeps a signal ignored that was ignored when it started (as a shell ignores SIGINT
// for a command run in the background, and so for a test and the program it starts), so a
// test that sends one gives it a known action while the program is started.
class ScopedSignalAction {
  public:
    ScopedSignalAction(int signal, void (*handler)(int));
    ~ScopedSignalAction();
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

  private:
    int signal_;
    struct sigaction previous_ {};
    bool saved_ = false;
};

// Runs one program in a pseudo-terminal and keeps what it draws in a terminal emulator
// (libvterm), answering the emulator's replies to the program's queries. Output is read only
// inside the waiting calls, so the screen changes only there.
class PtyTerminal {
  public:
    using Clock = std::chrono::steady_clock;
    using Environment = std::map<std::string, std::string>;

    static constexpr int kSignalled = -1;  // WaitExit: the program was ended by a signal
    static constexpr int kTimedOut = -2;   // WaitExit: it was still running

    PtyTerminal();
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // TERM=xterm-256color, LANG=C.UTF-8, HOME=/nonexistent, and PATH and the sanitizer
    // options of this process so that an instrumented child reports the same way.
    static Environment DefaultEnvironment();
    // The program that Start runs unless told otherwise.
    static std::string DefaultProgram();

    // Starts program with args (not counting argv[0]) in cwd on a rows x cols terminal, with
    // exactly the variables of env. Returns false when the terminal or process cannot be made.
    bool Start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
               int rows = 25, int cols = 80, const Environment& env = DefaultEnvironment(),
               const std::string& program = DefaultProgram());

    // Writes bytes to the program's keyboard as a terminal would send them.
    void SendKeys(std::string_view bytes);
    void Down() { SendKeys(keys::kDown); }
    void Up() { SendKeys(keys::kUp); }
    void Home() { SendKeys(keys::kHome); }
    void End() { SendKeys(keys::kEnd); }
    void PgUp() { SendKeys(keys::kPgUp); }
    void PgDn() { SendKeys(keys::kPgDn); }
    void F3() { SendKeys(keys::kF3); }
    void AltXEscape() { SendKeys(keys::kAltXEscape); }
    void AltXMeta() { SendKeys(keys::kAltXMeta); }
    void Esc() { SendKeys(keys::kEsc); }
    void Enter() { SendKeys(keys::kEnter); }

    // Mouse reports in the SGR form, as a terminal sends them while reporting is on: a press
    // and release of the first button, or a turn of the wheel, at row and col (from 0).
    void Click(int row, int col);
    void Wheel(bool up, int row, int col);

    // Writes bytes on the terminal's screen behind the program's back, as another program
    // writing to the same terminal does; what the program wrote before is taken in first.
    void WriteOver(std::string_view bytes);

    // Gives the terminal another size, as resizing its window does: the program gets SIGWINCH.
    void Resize(int rows, int cols);

    // Reads output until row (or, with row < 0, any row) contains text. False on timeout.
    bool WaitForText(int row, std::string_view text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads output until done() holds (tested before each read). False on timeout.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads output until the program has written nothing for quiet_ms. False on timeout.
    bool WaitStable(int quiet_ms = 200,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads output until the program ends and returns its exit status, kSignalled or
    // kTimedOut. Everything it wrote before ending is on the screen afterwards.
    int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends a signal to the program.
    void Kill(int signal);
    // Closes the terminal, as closing its window does: the program's side hangs up.
    void Hangup();
    // The signal that ended the program, once WaitExit has said kSignalled; else 0.
    int TermSignal() const { return term_signal_; }

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // The glyph of a cell as UTF-8 ("" for the right half of a wide glyph).
    std::string CellText(int row, int col) const;
    // The row's cells as UTF-8, trailing blanks included.
    std::string RowText(int row) const;
    // count cells of the row from first_col (fewer at the right edge), as UTF-8.
    std::string RowText(int row, int first_col, int count) const;
    // Every row, one per line, for failure messages.
    std::string ScreenText() const;
    // Every row as UTF-8 without its trailing blanks; Picture gives them one per line, each
    // ended by a newline, as the in-memory screen does, to compare with a drawing of the screen.
    std::vector<std::string> Lines() const;
    std::string Picture() const;
    // The colours a cell shows (reverse video already applied).
    ColourPair CellColours(int row, int col) const;
    bool CursorVisible() const { return cursor_visible_; }
    bool AltScreen() const { return alt_screen_; }
    // Whether the program has switched mouse reporting on.
    bool MouseReporting() const { return mouse_ != 0; }
    int BellCount() const { return bells_; }
    // Bytes the program has written to the terminal so far, and all of them.
    std::size_t BytesWritten() const { return transcript_.size(); }
    const std::string& Transcript() const { return transcript_; }
    bool Running() const { return pid_ > 0 && !exited_; }
    // The program's process id, for reading what the system says of it.
    pid_t Pid() const { return pid_; }

  private:
    // Reads what is there within timeout and feeds it to the emulator. Returns the number of
    // bytes read; sets closed_ when the terminal's other side is gone.
    std::size_t Pump(std::chrono::milliseconds timeout);
    bool Reap(bool block);
    void Stop();

    friend struct PtyCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool closed_ = false;
    int status_ = kTimedOut;
    int term_signal_ = 0;
    int rows_ = 0;
    int cols_ = 0;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    int mouse_ = 0;
    int bells_ = 0;
    std::string transcript_;
};

}  // namespace quire::testing
