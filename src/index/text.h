#pragma once

#include <cstddef>

#include "platform/text_stream.h"

namespace quire {

// In-place trims and searches on NUL-terminated byte strings. Bytes compare unsigned; only
// the ASCII letters fold case. The trims take the set first, the searches the text first.

// Overwrites trailing members of set with NUL. A null or empty text or set changes nothing.
char* TrimRight(const char* set, char* text);
// Moves the text after its leading members of set down to the start of the buffer.
char* TrimLeft(const char* set, char* text);
// The leftmost case-blind match of phrase in text, or null; an empty text never matches.
char* FindNoCase(char* text, const char* phrase);
// The first character of text in set, or text's terminator when none is; null for null text.
char* FindFirstOf(char* text, const char* set);

// One line of a newsletter or of the configuration file: at most 80 characters per read into
// an 81-character buffer, then line ends, trailing blanks and tabs, and leading blanks and
// tabs removed, in that order.
constexpr int kLineBufferSize = 81;
constexpr int kLineChars = kLineBufferSize - 1;
using LineBuffer = char[kLineBufferSize];

// Cleans a line already read into buf, exactly as the three trims in that order would, and
// returns the cleaned length.
std::size_t CleanLine(char* buf);
// Reads one line and cleans it. False when nothing could be read.
bool ReadCleanLine(TextStream& stream, LineBuffer& buf, std::size_t* length = nullptr);

}  // namespace quire
