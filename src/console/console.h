#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace quire {

// An ordinary key as its character with a-z upper-cased (but g, which G is told apart from),
// an extended key as 0x100 plus its scan code.
using KeyCode = std::uint16_t;

inline constexpr KeyCode kKeyEnter = 0x0D;
inline constexpr KeyCode kKeyLineFeed = 0x0A;  // Ctrl+Enter, taken as Enter
inline constexpr KeyCode kKeyEsc = 0x1B;
inline constexpr KeyCode kKeyCtrlZ = 0x1A;  // suspends the program, where a shell can resume it
inline constexpr KeyCode kKeyCtrlB = 0x02;
inline constexpr KeyCode kKeyCtrlD = 0x04;
inline constexpr KeyCode kKeyCtrlF = 0x06;
inline constexpr KeyCode kKeyCtrlL = 0x0C;
inline constexpr KeyCode kKeyCtrlU = 0x15;
// The one letter ReadKey leaves lower-case: g goes to the first line or entry, G to the last.
inline constexpr KeyCode kKeyLowerG = 'g';
inline constexpr KeyCode kKeyAltX = 0x12D;
inline constexpr KeyCode kKeyF1 = 0x13B;
inline constexpr KeyCode kKeyF3 = 0x13D;
inline constexpr KeyCode kKeyHome = 0x147;
inline constexpr KeyCode kKeyUp = 0x148;
inline constexpr KeyCode kKeyPgUp = 0x149;
inline constexpr KeyCode kKeyLeft = 0x14B;
inline constexpr KeyCode kKeyRight = 0x14D;
inline constexpr KeyCode kKeyEnd = 0x14F;
inline constexpr KeyCode kKeyDown = 0x150;
inline constexpr KeyCode kKeyPgDn = 0x151;

// What a screen reports among the keys when no key was typed, as extended codes that no
// keyboard gives: the screen has another size and every screen lays itself out again, or the
// mouse's wheel turned or its button was pressed at Screen::LastPointer().
inline constexpr KeyCode kKeyResized = 0x1F0;
inline constexpr KeyCode kKeyWheelUp = 0x1F1;
inline constexpr KeyCode kKeyWheelDown = 0x1F2;
inline constexpr KeyCode kKeyClick = 0x1F3;
// Whether a key code is one of these: a screen that does not act on one ignores it without a
// beep, as nothing was typed.
constexpr bool IsScreenEvent(KeyCode key) { return key >= kKeyResized && key <= kKeyClick; }

// The three beeps: a key the screen does not act on, Enter with nothing to open, and a
// chooser selection that cannot be opened.
struct Tone {
    int frequency;
    int duration;
};
inline constexpr Tone kIgnoredKeyBeep = {50, 10};
inline constexpr Tone kNothingToOpenBeep = {250, 100};
inline constexpr Tone kRefusedBeep = {50, 100};

void Beep(Screen& screen, Tone tone);

// Bright backgrounds on, cursor hidden, the whole screen cleared.
void InitScreen(Screen& screen);
// Every cell becomes a blank in the cleared-screen attribute.
void ClearScreen(Screen& screen);
// Rows 1 to rows - 2, columns 1 to columns - 3 (77 on 80 columns) become blanks in the frame
// attribute.
void ClearFrame(Screen& screen);
// Clears the interior and draws frame, shadow, the title centred on the top border and the
// caption centred on the bottom border. An empty text leaves its border plain.
void DrawFrame(Screen& screen, std::string_view caption, std::string_view title);
// Rewrites the last row with the status text.
void ShowStatus(Screen& screen, std::string_view text);
void HideCursor(Screen& screen);
void ShowCursor(Screen& screen);
// Discards every keystroke that is waiting.
void FlushKeyboard(Screen& screen);
// Waits for one keystroke.
KeyCode ReadKey(Screen& screen);
// Acts on the keys every screen takes alike, before its own (Ctrl+L draws the whole screen
// again). True when key was one of them, which the screen then takes no further.
bool TakeScreenKey(Screen& screen, KeyCode key);

}  // namespace quire
