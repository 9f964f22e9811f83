#include "console/terminal_look.h"

#include <cwchar>

#include "platform/cp437.h"

namespace quire {

namespace {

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

std::array<wchar_t, 256> WideGlyphs() {
    std::array<wchar_t, 256> glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = kCp437ToUnicode[static_cast<std::size_t>(byte)];
        if (glyph == 0) {
            glyph = U' ';
        }
        if (wcwidth(static_cast<wchar_t>(glyph)) != 1) {
            glyph = U'?';
        }
        glyphs[static_cast<std::size_t>(byte)] = static_cast<wchar_t>(glyph);
    }
    return glyphs;
}

}  // namespace quire
