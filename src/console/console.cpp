/*
 * Draws the fixed parts of a text screen and turns raw key bytes into key codes, all through the
 * Screen passed in; nothing is kept here between calls. InitScreen belongs before DrawFrame, as it
 * clears every cell, while ShowStatus writes the last row, which DrawFrame leaves alone. Positions
 * come from the screen's present size, so after a resize the frame must be drawn again. A code
 * from ReadKey can then be offered to TakeScreenKey.
 */
#include "console/console.h"

#include <algorithm>
#include <string>

#include "console/key_table.h"
#include "console/layout.h"
#include "platform/ascii.h"

namespace quire {

namespace {

// Frame lines in code page 437: single lines top and left, double lines right and bottom. The
// frame spans the whole width: its right border is the last column but one, and the last
// column holds the shadow.
constexpr char kTopLeft = '\xDA';
constexpr char kTop = '\xC4';
constexpr char kTopRight = '\xB7';
constexpr char kBottomLeft = '\xD4';
constexpr char kBottom = '\xCD';
constexpr char kBottomRight = '\xBC';
constexpr unsigned char kLeftSide = 0xB3;
constexpr unsigned char kRightSide = 0xBA;

int LastColumn(const Screen& screen) { return screen.Columns() - 1; }
int RightBorder(const Screen& screen) { return screen.Columns() - 2; }

// A border line from column 0 to the right border.
std::string BorderLine(const Screen& screen, char left, char middle, char right) {
    std::string line(static_cast<std::size_t>(RightBorder(screen) + 1), middle);
    line.front() = left;
    line.back() = right;
    return line;
}

// Overwrites part of the border line, so that line must be drawn first. Text longer than
// BorderTextWidth loses its end. On 80 columns, 10 characters that fit start at column (79 - 10) /
// 2 = 34.
void CentreOnBorder(Screen& screen, std::string_view text, int row) {
    if (text.empty()) {
        return;
    }
    const std::size_t n =
        std::min(text.size(), static_cast<std::size_t>(BorderTextWidth(screen.Columns())));
    const int column = (LastColumn(screen) - static_cast<int>(n)) / 2;
    screen.WriteCharsAttr(text.substr(0, n), row, column, kShadowAttr);
}

}  // namespace

void Beep(Screen& screen, Tone tone) { screen.Beep(tone.frequency, tone.duration); }

void InitScreen(Screen& screen) {
    screen.SetBrightBackgrounds();
    HideCursor(screen);
    ClearScreen(screen);
}

void ClearScreen(Screen& screen) {
    screen.FillRect(0, 0, screen.Rows() - 1, LastColumn(screen), Cell{' ', kClearedAttr});
}

void ClearFrame(Screen& screen) {
    screen.FillRect(1, 1, screen.Rows() - 2, RightBorder(screen) - 1, Cell{' ', kFrameAttr});
}

void DrawFrame(Screen& screen, std::string_view caption, std::string_view title) {
    const int rows = screen.Rows();
    const int last = LastColumn(screen);
    // The cleared rectangle takes in row rows - 2, so clearing any later would wipe the bottom
    // border.
    ClearFrame(screen);
    screen.WriteCharsAttr(BorderLine(screen, kTopLeft, kTop, kTopRight), 0, 0, kBorderAttr);
    screen.WriteCells(Cell{' ', kFrameAttr}, 1, 0, last);
    for (int r = 1; r < rows - 2; ++r) {
        screen.WriteCells(Cell{kLeftSide, kBorderAttr}, 1, r, 0);
        screen.WriteCells(Cell{kRightSide, kFrameAttr}, 1, r, RightBorder(screen));
        screen.WriteCells(Cell{' ', kShadowAttr}, 1, r, last);
    }
    screen.WriteCharsAttr(BorderLine(screen, kBottomLeft, kBottom, kBottomRight), rows - 2, 0,
                          kFrameAttr);
    screen.WriteCells(Cell{' ', kShadowAttr}, 1, rows - 2, last);
    CentreOnBorder(screen, title, 0);
    CentreOnBorder(screen, caption, rows - 2);
}

void ShowStatus(Screen& screen, std::string_view text) {
    const int row = screen.Rows() - 1;
    screen.WriteCells(Cell{' ', kFrameAttr}, 1, row, 0);
    const std::size_t width = static_cast<std::size_t>(StatusTextWidth(screen.Columns()));
    const std::size_t n = std::min(text.size(), width);
    screen.WriteCharsAttr(text.substr(0, n), row, 1, kHighlightAttr);
    // Blanks cover what a longer earlier status left behind; a text that fills the width needs
    // none.
    if (n < width) {
        screen.WriteCells(Cell{' ', kHighlightAttr}, static_cast<int>(width - n), row,
                          static_cast<int>(n) + 1);
    }
}

void HideCursor(Screen& screen) { screen.SetCursorVisible(false); }

void ShowCursor(Screen& screen) { screen.SetCursorVisible(true); }

void FlushKeyboard(Screen& screen) {
    while (screen.KeyWaiting()) {
        screen.ReadKeyByte();
    }
}

KeyCode ReadKey(Screen& screen) {
    unsigned char c = screen.ReadKeyByte();
    // An extended key is two bytes, and either prefix gives the same code: 0xE0 0x48 and 0x00 0x48
    // both become 0x148, kKeyUp. Unless the second byte is read here, the next call would take the
    // scan code for a character.
    if (c == 0 || c == 0xE0) {
        return static_cast<KeyCode>(0x100 + screen.ReadKeyByte());
    }
    if (c == kKeyLowerG) {
        return kKeyLowerG;
    }
    return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
}

bool TakeScreenKey(Screen& screen, KeyCode key) {
    // The action found is not looked at: any key listed in kScreenKeys repaints.
    if (!kScreenKeys.ActionFor(key)) {
        return false;
    }
    screen.Repaint();
    return true;
}

}  // namespace quire
