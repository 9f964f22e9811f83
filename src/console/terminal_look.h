#pragma once

#include <array>

#include "console/screen.h"

namespace quire {

// How an attribute shows on a terminal: curses colour numbers (0 black, 4 blue, 6 cyan,
// 7 white, 8 to 15 their bright forms), or no colours at all, plus bold and reverse video.
struct TerminalLook {
    bool coloured = false;
    short foreground = 0;
    short background = 0;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const TerminalLook&, const TerminalLook&) = default;
};

// The look of an attribute on a terminal with this many colours (0: none).
TerminalLook LookFor(Attribute attr, int colors);

// What shows a code page 437 byte where the locale is not UTF-8: the byte itself for ASCII, a
// space for 0x00, '?' for the rest, except box drawing, which becomes curses' line drawing and
// is given here as its VT100 letter ('l' upper left corner, 'q' horizontal line, ...).
struct NarrowGlyph {
    char ch;
    bool line_drawing;
};
NarrowGlyph NarrowGlyphFor(unsigned char byte);

// The glyph that shows each code page 437 byte where the locale is UTF-8; '?' for one that
// the locale cannot show in a single column, which would shift the rest of the row.
std::array<wchar_t, 256> WideGlyphs();

}  // namespace quire
