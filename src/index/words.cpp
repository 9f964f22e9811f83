#include "index/words.h"

#include <array>

#include "platform/ascii.h"

namespace quire {

namespace {

// What each byte folds to; 0 between words. The upper half follows the tokenizer on the
// characters the code page shows there: accented Latin letters lose their accents, capitals
// become small letters, and the Greek letters, the ordinal marks, the fractions and the
// superscripts are words of their own, while currency, box drawing, shades and mathematical
// signs lie between words.
constexpr std::array<unsigned char, 256> MakeWordKeys() {
    std::array<unsigned char, 256> keys{};
    for (int c = '0'; c <= '9'; ++c) {
        keys[c] = static_cast<unsigned char>(c);
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        keys[c] = static_cast<unsigned char>(c);
        keys[c - 'a' + 'A'] = static_cast<unsigned char>(c);
    }
    constexpr struct {
        unsigned char byte;
        unsigned char key;
    } kUpper[] = {
        {0x80, 'c'},  {0x81, 'u'},  {0x82, 'e'},  {0x83, 'a'},  {0x84, 'a'},  {0x85, 'a'},
        {0x86, 'a'},  {0x87, 'c'},  {0x88, 'e'},  {0x89, 'e'},  {0x8A, 'e'},  {0x8B, 'i'},
        {0x8C, 'i'},  {0x8D, 'i'},  {0x8E, 'a'},  {0x8F, 'a'},  {0x90, 'e'},  {0x91, 0x91},
        {0x92, 0x91}, {0x93, 'o'},  {0x94, 'o'},  {0x95, 'o'},  {0x96, 'u'},  {0x97, 'u'},
        {0x98, 'y'},  {0x99, 'o'},  {0x9A, 'u'},  {0x9F, 0x9F}, {0xA0, 'a'},  {0xA1, 'i'},
        {0xA2, 'o'},  {0xA3, 'u'},  {0xA4, 'n'},  {0xA5, 'n'},  {0xA6, 0xA6}, {0xA7, 0xA7},
        {0xAB, 0xAB}, {0xAC, 0xAC}, {0xE0, 0xE0}, {0xE1, 0xE1}, {0xE2, 0xE2}, {0xE3, 0xE3},
        {0xE4, 0xE5}, {0xE5, 0xE5}, {0xE6, 0xE6}, {0xE7, 0xE7}, {0xE8, 0xED}, {0xE9, 0xE9},
        {0xEA, 0xEA}, {0xEB, 0xEB}, {0xED, 0xED}, {0xEE, 0xEE}, {0xFC, 0xFC}, {0xFD, 0xFD},
    };
    for (const auto& entry : kUpper) {
        keys[entry.byte] = entry.key;
    }
    return keys;
}

constexpr std::array<unsigned char, 256> kWordKeys = MakeWordKeys();

// Whether text at i holds "page", any case, not inside a longer word, then an optional ':'
// and blanks, then a digit.
bool PageNumberAt(std::string_view text, std::size_t i) {
    if (i > 0 && IsAsciiLetter(text[i - 1])) {
        return false;
    }
    if (!StartsWithNoCase(text.substr(i), "page")) {
        return false;
    }
    i += 4;
    if (i < text.size() && text[i] == ':') {
        ++i;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    return i < text.size() && IsAsciiDigit(text[i]);
}

}  // namespace

unsigned char WordKey(unsigned char byte) { return kWordKeys[byte]; }

bool IsPageLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == '\f' || line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    if (!StartsWithNoCase(line.substr(i), "fidonews")) {
        return false;
    }
    for (i += 8; i < line.size(); ++i) {
        if (PageNumberAt(line, i)) {
            return true;
        }
    }
    return false;
}

}  // namespace quire
