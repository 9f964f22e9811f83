#include "console/console.h"

#include <algorithm>
#include <string>

#include "console/layout.h"
#include "platform/ascii.h"

namespace quire {

namespace {

constexpr int kLastColumn = kScreenColumns - 1;  // 79: the shadow column
constexpr int kRightBorder = 78;

// Frame lines in code page 437: single lines top and left, double lines right and bottom.
const std::string kTopLine = "\xDA" + std::string(77, '\xC4') + "\xB7";
const std::string kBottomLine = "\xD4" + std::string(77, '\xCD') + "\xBC";
constexpr unsigned char kLeftSide = 0xB3;
constexpr unsigned char kRightSide = 0xBA;

void CentreOnBorder(Screen& screen, std::string_view text, int row) {
    if (text.empty()) {
        return;
    }
    const std::size_t n =
        std::min(text.size(), static_cast<std::size_t>(BorderTextWidth(screen.Columns())));
    screen.WriteCharsAttr(text.substr(0, n), row, static_cast<int>((79 - n) / 2), kShadowAttr);
}

}  // namespace

void Beep(Screen& screen, Tone tone) { screen.Beep(tone.frequency, tone.duration); }

void InitScreen(Screen& screen) {
    screen.SetBrightBackgrounds();
    HideCursor(screen);
    ClearScreen(screen);
}

void ClearScreen(Screen& screen) {
    screen.FillRect(0, 0, screen.Rows() - 1, kLastColumn, Cell{' ', kClearedAttr});
}

void ClearFrame(Screen& screen) {
    screen.FillRect(1, 1, screen.Rows() - 2, 77, Cell{' ', kFrameAttr});
}

void DrawFrame(Screen& screen, std::string_view caption, std::string_view title) {
    const int rows = screen.Rows();
    ClearFrame(screen);
    screen.WriteCharsAttr(kTopLine, 0, 0, kBorderAttr);
    screen.WriteCells(Cell{' ', kFrameAttr}, 1, 0, kLastColumn);
    for (int r = 1; r < rows - 2; ++r) {
        screen.WriteCells(Cell{kLeftSide, kBorderAttr}, 1, r, 0);
        screen.WriteCells(Cell{kRightSide, kFrameAttr}, 1, r, kRightBorder);
        screen.WriteCells(Cell{' ', kShadowAttr}, 1, r, kLastColumn);
    }
    screen.WriteCharsAttr(kBottomLine, rows - 2, 0, kFrameAttr);
    screen.WriteCells(Cell{' ', kShadowAttr}, 1, rows - 2, kLastColumn);
    CentreOnBorder(screen, title, 0);
    CentreOnBorder(screen, caption, rows - 2);
}

void ShowStatus(Screen& screen, std::string_view text) {
    const int row = screen.Rows() - 1;
    screen.WriteCells(Cell{' ', kFrameAttr}, 1, row, 0);
    const std::size_t width = static_cast<std::size_t>(StatusTextWidth(screen.Columns()));
    const std::size_t n = std::min(text.size(), width);
    screen.WriteCharsAttr(text.substr(0, n), row, 1, kHighlightAttr);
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
    if (c == 0 || c == 0xE0) {
        return static_cast<KeyCode>(0x100 + screen.ReadKeyByte());
    }
    return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
}

}  // namespace quire
