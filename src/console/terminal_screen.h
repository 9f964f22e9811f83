#pragma once

#include <poll.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/bell_burst.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal_look.h"

namespace quire {

// The screen of a real terminal, drawn through ncursesw and read byte by byte from the tty.
// Writes go to a buffer of the screen's cells; the changed cells are sent before each wait for
// a key. Only one can be open at a time.
class TerminalScreen : public Screen {
  public:
    // Takes over the terminal on standard input and output. Fails, with a one-line message
    // for the user, when they are not a terminal, the terminal is smaller than 80 x 4, or its
    // type is unknown or cannot move the cursor to a place or clear the screen.
    static std::unique_ptr<TerminalScreen> Open(std::string& error);
    static std::unique_ptr<TerminalScreen> Open(int in_fd, int out_fd, std::string& error);

    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;
    ~TerminalScreen() override;

    // Puts the terminal back as it was before Open: normal screen, cursor visible, the
    // original tty modes. Safe to call more than once; the screen does nothing afterwards.
    // While the screen is open, every end of the process runs it (or, on a signal, its
    // async-signal-safe form).
    void Restore();

    // The same for a signal handler, async-signal-safe: writes the precomputed reset string
    // and sets the original tty modes again. Does nothing when no screen is open.
    static void RestoreAfterSignal();

    bool utf8() const { return utf8_; }
    int colors() const { return colors_; }

    int Rows() const override { return rows_; }
    int Columns() const override { return columns_; }
    void FillRect(int top, int left, int bottom, int right, Cell cell) override;
    void WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) override;
    void WriteCells(Cell cell, int count, int row, int column) override;
    void WriteChars(std::string_view chars, int row, int column) override;
    void WriteNChars(unsigned char ch, int count, int row, int column) override;
    void SetCursorPos(int row, int column) override;
    void SetCursorVisible(bool visible) override;
    void SetBrightBackgrounds() override;
    void Beep(int frequency, int duration) override;
    unsigned char ReadKeyByte() override;
    bool KeyWaiting() override;
    bool InputWaiting() override;
    Wakeup WaitKeyOrReady(int fd, short events, int timeout_ms) override;
    PointerReport LastPointer() const override { return last_pointer_; }
    void Refresh() override { Flush(); }
    void Repaint() override;
    void Suspend() override;
    void Resume() override;

  private:
    struct Drawing {  // an attribute's curses attributes and colour pair
        bool ready = false;
        unsigned int attrs = 0;
        short pair = 0;
    };

    TerminalScreen(int in_fd, int out_fd, bool utf8);

    // The steps of Open. Whether the program may take over the terminal: both ends are a
    // terminal, no screen is open, the size is enough; original receives the tty modes.
    static bool MayTakeOver(int in_fd, int out_fd, termios& original, std::string& error);
    // Whether the terminal type is known and can move the cursor and clear the screen.
    static bool TypeIsUsable(int out_fd, std::string& error);
    // Starts curses on copies of the two descriptors; the screen is open once it returns true.
    bool StartCurses(std::string& error);
    // Raw, unechoed input, and the terminal's colours.
    void SetModes();
    // The cell buffer at the terminal's height, every cell to be sent, and the glyphs.
    void LayOutCells();
    // From now on resizes are followed, and every end of the process hands the terminal back.
    void HoldEnds();
    // What the signal path sends, again for the size the terminal has now.
    void PrepareSignalRestoreForSize();

    std::size_t CellIndex(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }
    Cell* CellAt(int row, int column);
    void Put(Cell* target, Cell cell);
    void MarkAll();
    const Drawing& DrawingFor(Attribute attr);
    void DrawCell(int row, int column);
    // Sends the changed cells, the cursor and its visibility to the terminal.
    void Flush();
    // Takes the terminal's size now: a new size gets a blank cell buffer and is told to the
    // screens as kKeyResized; below 80 x 4 the terminal shows only a line that says so until
    // it is large enough again, and the same size back shows the cells as they were.
    void FollowResize();
    // The cell buffer at rows x columns, blank, every cell to be sent.
    void TakeSize(int rows, int columns);
    void ShowTooSmall();
    // Moves the keys the decoder has finished to those ready to be read: while the terminal
    // is too small only Alt+X and F3, and Ctrl+Z is acted on here.
    void TakeDecodedKeys();
    unsigned char TakeReadyByte();
    // Ctrl+Z: stops the program and hands the terminal to the shell that controls it as a
    // job, and takes it back once the shell continues the program; beeps where no shell can.
    void StopForShell();
    // Switches the terminal's mouse reports on or off, where it has a mouse.
    void ReportMouse(bool on);
    // Waits up to timeout_ms (-1: for ever) for tty input, or for other to be ready when given,
    // and feeds what arrived, or the time that passed, to the decoder. True when other is
    // ready.
    bool Pump(int timeout_ms, bool follow_resize, pollfd* other = nullptr);
    void Hangup();

    int in_fd_;
    int out_fd_;
    bool utf8_;
    int rows_ = 0;
    int columns_ = 0;
    int colors_ = 0;
    bool open_ = false;
    bool suspended_ = false;
    void* curses_screen_ = nullptr;  // the SCREEN of newterm
    std::FILE* curses_out_ = nullptr;
    std::FILE* curses_in_ = nullptr;
    termios original_modes_{};

    std::vector<Cell> cells_;
    std::vector<unsigned char> changed_;
    bool any_changed_ = true;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    bool cursor_visible_ = true;
    int shown_visibility_ = -1;  // as last given to curs_set; -1: unknown
    short next_pair_ = 1;
    std::array<Drawing, 256> drawings_{};
    std::array<wchar_t, 256> glyphs_{};  // the UTF-8 locale's glyph for each byte

    bool too_small_ = false;     // below 80 x 4: the cells wait until the terminal grows
    bool relayout_due_ = false;  // a new size that the screens have not been told of
    bool has_mouse_ = false;     // the terminal type describes a mouse

    // Whole keys taken from the decoder, byte by byte; pointer marks the scan code of a wheel
    // turn or click, whose report is in pointers_.
    struct ReadyByte {
        unsigned char byte;
        bool pointer;
    };
    std::deque<ReadyByte> ready_;
    std::deque<PointerReport> pointers_;
    PointerReport last_pointer_;

    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point clock_;
    BellBurst bell_burst_;
};

}  // namespace quire
