#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/line_length.h"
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
// Where the leftmost case-blind match of a non-empty phrase in text begins, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view phrase);
// The first character of text in set, or text's terminator when none is; null for null text.
char* FindFirstOf(char* text, const char* set);

// A cleaned line of a newsletter or of the configuration file is one read of at most
// kLineChars characters with its line ends, trailing blanks and tabs, and leading blanks and
// tabs removed, in that order.

// Cleans a line already read into buf, exactly as the three trims in that order would, and
// returns the cleaned length.
std::size_t CleanLine(char* buf);
// Reads one line and cleans it. False when nothing could be read.
bool ReadCleanLine(TextStream& stream, LineBuffer& buf, std::size_t* length = nullptr);

// How many of the eight bytes at text are blanks or tabs before the first that is neither.
inline std::size_t BlanksInWord(const char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // High bit of each byte set where the byte is not zero.
    auto non_zero = [](std::uint64_t x) { return ((x & kLow7) + kLow7) | x; };
    const std::uint64_t other = non_zero(word ^ 0x2020202020202020ULL) &
                                non_zero(word ^ 0x0909090909090909ULL) & ~kLow7;
    return static_cast<std::size_t>(std::endian::native == std::endian::little
                                        ? std::countr_zero(other)
                                        : std::countl_zero(other)) /
           8;
}

// The part of text[0, length) that CleanLine would leave, as a view into it: nothing is moved
// or overwritten. The bytes must hold no NUL. Inline, as the next one, because the index and
// the viewer run them for every line.
inline std::string_view CleanLineView(const char* text, std::size_t length) {
    // CleanLine's trims, in its order, on a length instead of a terminator.
    std::size_t n = length;
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) {
        --n;
    }
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) {
        --n;
    }
    // Eight bytes at a time: how far an indent reaches differs from line to line, and a loop's
    // guess at it goes wrong too often.
    std::size_t lead = n >= 8 ? BlanksInWord(text) : 0;
    while (lead < n && (text[lead] == ' ' || text[lead] == '\t')) {
        ++lead;
    }
    return std::string_view(text + lead, n - lead);
}

// Whether a cleaned line is left out of every piece: a page header (a form feed first), or a
// blank line while the last line taken was blank too. The index counts a piece's lines and the
// viewer finds them by this one test, so the two always agree.
inline bool IsSkippedLine(std::string_view cleaned, bool last_blank) {
    return cleaned.empty() ? last_blank : cleaned[0] == '\f';
}

// Reads one line and gives the same bytes ReadCleanLine would leave in buf, without their
// terminator: a view into the stream's buffer or into buf, valid until the stream's next read,
// seek or close and while buf lives. False when nothing could be read.
inline bool ReadCleanLineView(TextStream& stream, LineBuffer& buf, std::string_view* line) {
    const char* data = nullptr;
    std::size_t length = 0;
    if (!stream.ReadLineView(buf, kLineBufferSize, &data, &length)) {
        return false;
    }
    // ReadLine stores at most kLineChars characters, so ReadCleanLine's cut at kLineChars
    // never shortens a line; ReadLineView leaves out the newline, which the trim takes anyway.
    *line = CleanLineView(data, length);
    return true;
}

}  // namespace quire
