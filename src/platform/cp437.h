#pragma once

#include <array>
#include <string>

namespace quire {

// The character each code page 437 byte shows, as a Unicode code point. Byte 0x00 shows as a
// blank; it is U+0000 here so that every byte keeps its own entry, and is drawn as a space.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// Appends a character of the Basic Multilingual Plane, where every glyph of the code page
// lies, as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The glyph a byte shows, as UTF-8 text; byte 0x00 as a blank.
std::string Cp437GlyphUtf8(unsigned char byte);

// The byte of the code page's upper half (0x80 to 0xFF) that shows the character, or -1 when
// the upper half has none. The lower half is left out: typed glyphs such as U+263A would
// otherwise arrive as control keys.
int Cp437UpperByte(char32_t character);

}  // namespace quire
