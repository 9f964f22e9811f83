#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quire {

// Colour attributes of a PC text screen with bright backgrounds: high nibble background, low
// nibble foreground. The system uses exactly these five, each for one role.
using Attribute = std::uint8_t;
inline constexpr Attribute kClearedAttr = 0x07;    // light grey on black: the cleared screen
inline constexpr Attribute kFrameAttr = 0x70;      // black on light grey: interior, text, lists
inline constexpr Attribute kBorderAttr = 0x7F;     // bright white on light grey: top, left border
inline constexpr Attribute kHighlightAttr = 0x80;  // black on dark grey: status line, selection
inline constexpr Attribute kShadowAttr = 0x8F;     // bright white on dark grey: shadow, title

// The narrowest and lowest screen the system draws on: 80 columns, the width every screen is
// laid out for, and 4 rows, a frame round one line of content and the status line.
inline constexpr int kScreenColumns = 80;
inline constexpr int kMinScreenRows = 4;

// What ended a wait for a key or a file: a key is waiting, the file is ready, or the time ran
// out.
enum class Wakeup { kKey, kReady, kTimeout };

// Where the pointer was when the screen reported a wheel turn or a click among the keys, and
// when, in milliseconds of a clock that only goes forward.
struct PointerReport {
    int row = -1;
    int column = -1;
    std::int64_t time_ms = 0;
};

// One character cell: a code page 437 byte and its attribute.
struct Cell {
    unsigned char ch = ' ';
    Attribute attr = kClearedAttr;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The video, keyboard and beep services that every screen draws and reads through. Writes
// outside the Columns() x Rows() screen have no effect; nothing reports failure.
class Screen {
public:
    virtual ~Screen() = default;

    // Number of text rows and columns, at least 4 and 80. They change when the terminal is
    // resized, which the screen reports as kKeyResized among the keys (console.h).
    virtual int Rows() const = 0;
    virtual int Columns() const { return kScreenColumns; }
    // Where and when the last wheel turn or click that was read happened.
    virtual PointerReport LastPointer() const { return {}; }

    // Fills the rectangle from (top, left) to (bottom, right), both inclusive, with one cell.
    virtual void FillRect(int top, int left, int bottom, int right, Cell cell) = 0;
    // Writes characters rightwards from (row, column), all in one attribute.
    virtual void WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) = 0;
    // Writes count copies of a cell rightwards from (row, column).
    virtual void WriteCells(Cell cell, int count, int row, int column) = 0;
    // Writes characters keeping the attributes already there.
    virtual void WriteChars(std::string_view chars, int row, int column) = 0;
    // Writes count copies of a character keeping the attributes already there.
    virtual void WriteNChars(unsigned char ch, int count, int row, int column) = 0;
    virtual void SetCursorPos(int row, int column) = 0;
    // Shows or hides the cursor, keeping its shape.
    virtual void SetCursorVisible(bool visible) = 0;
    // From now on attribute bit 7 selects a bright background instead of blinking.
    virtual void SetBrightBackgrounds() = 0;
    // A tone of frequency hertz for duration milliseconds. The screen hands it over and
    // returns at once, without waiting for it to end; a burst of tones may sound as one.
    virtual void Beep(int frequency, int duration) = 0;

    // Waits for one byte of keyboard input, unechoed. An extended key arrives as a prefix
    // byte (0 or 0xE0) and its scan code, in two reads.
    virtual unsigned char ReadKeyByte() = 0;
    // Whether keyboard input is waiting, including the second byte of an extended key.
    virtual bool KeyWaiting() = 0;
    // Whether a key or a new size of the screen is waiting to be read (ReadKey then gives
    // kKeyResized), without waiting: what a long job looks at between its steps, so that it
    // hears the keyboard and follows a resize at once.
    virtual bool InputWaiting() { return KeyWaiting(); }
    // Waits until a key is waiting or fd is ready for events (as poll takes them), for at most
    // timeout_ms (-1: no limit), so that a job waiting on a printer or a command still hears
    // the keyboard. Whatever has been written is shown first.
    virtual Wakeup WaitKeyOrReady(int fd, short events, int timeout_ms) = 0;

    // The time by which a long job is watched (when it looks at the keyboard, when it shows its
    // progress): the steady clock, unless the screen keeps a time of its own.
    virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

    // Sends what has been written to the display at once. Output otherwise goes out only when
    // a key is awaited; a screen calls this before a long job such as building a large
    // piece's line index or printing, so that its status text is seen meanwhile.
    virtual void Refresh() {}
    // Draws every cell again as it was last written, whatever the display shows meanwhile
    // (another program may have written over it).
    virtual void Repaint() {}

    // Hands the display to an outside program in its normal mode, cursor visible, and takes
    // it back afterwards.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
};

}  // namespace quire
