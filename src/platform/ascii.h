#pragma once

#include <string>
#include <string_view>

namespace quire {

// Text is 8-bit code page 437: every comparison that ignores case folds the ASCII letters
// and nothing else, whatever the C library's locale would fold.

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The text with its ASCII capitals lower-cased.
std::string AsciiLowered(std::string text);

// Whether two texts are equal without regard to the case of the ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Whether text begins with prefix, over the prefix's full length, without regard to the case
// of the ASCII letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace quire
