#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/line_length.h"
#include "platform/text_stream.h"

namespace quire {

// The lines of a piece as they are shown: from the piece's offset on, each read of at most
// kLineChars characters that the index counted for it (page headers that begin with a form
// feed, and every blank line after the first of a run, are left out).

// The length of text's first n characters without the line ends they end with.
std::size_t WithoutLineEnds(const char* text, std::size_t n);

// The line as shown, from the bytes a read gave: the whole read, line ends stripped, and, as a
// NUL-terminated line, ending at a NUL byte within it.
std::string_view ShownText(const char* data, std::size_t length);

// A line of the piece as read: where it begins, and its raw bytes, a view valid until the
// stream's next read.
struct TakenLine {
    std::int64_t at = 0;
    const char* data = nullptr;
    std::size_t length = 0;
};

// Reads lines on until one is taken, dropping what the index drops; false at the end of the
// input. last_blank is whether the last line taken was blank: clear at a piece's first line.
bool ReadTakenLine(TextStream& file, bool& last_blank, LineBuffer& scratch, TakenLine& line);

// Calls on(text) with each shown line of the piece of lines lines at offset, in order; false
// when the file cannot be read there.
template <typename On>
bool ForEachPieceLine(TextStream& file, std::int64_t offset, std::int64_t lines, On&& on) {
    if (!file.Seek(offset)) {
        return false;
    }
    bool last_blank = false;
    LineBuffer scratch;
    TakenLine line;
    for (std::int64_t k = 0; k < lines && ReadTakenLine(file, last_blank, scratch, line); ++k) {
        on(ShownText(line.data, line.length));
    }
    return !file.Error();
}

}  // namespace quire
