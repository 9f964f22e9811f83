/*
 * Compares and lower-cases text by folding the ASCII letters alone, one byte at a time.
 */
#include "platform/ascii.h"

#include <algorithm>

namespace quire {

namespace {

bool SameNoCase(char a, char b) {
    return AsciiUpper(a) == AsciiUpper(b);
}

}  // namespace

std::string AsciiLowered(std::string text) {
    for (char& c : text) {
        c = AsciiLower(c);
    }
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes must agree first, since std::equal takes its length from a and would read past a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameNoCase);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace quire
