#pragma once

#include <cstddef>
#include <string_view>

namespace quire {

// The words of code page 437 text, as search reads them. A word is a run of the bytes that read
// as letters or digits once the text is turned into Unicode, compared with letter case and
// accents folded away: the runs and the folding of the search index's tokenizer (unicode61
// with diacritics removed), so that a piece the index finds shows the words it was found by.

// The byte a word byte is compared as ('e' for 'E', 'é' and 'É'), or 0 for a byte between
// words.
unsigned char WordKey(unsigned char byte);

inline bool IsWordByte(unsigned char byte) { return WordKey(byte) != 0; }

// Whether a line is a page header or footer, which search reads past as if it were not there:
// after an optional form feed and blanks, it begins with "fidonews" (any letter case, also as
// "fidonews.man") and holds "Page" or "Page:" and a number.
bool IsPageLine(std::string_view line);

// Calls on(begin, end) for each word of text, in order, with its bytes' place.
template <typename On>
void ForEachWord(std::string_view text, On&& on) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsWordByte(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        on(begin, i);
    }
}

}  // namespace quire
