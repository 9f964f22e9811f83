/*
 * Rewrites a name for display, turning control characters into visible \xNN text. EscapeName walks
 * the bytes once, and under UTF-8 it asks Utf8Sequence for each non-ASCII character, copying or
 * escaping the whole sequence. Bytes that begin no valid sequence are escaped one by one. The
 * one-argument form picks the mode from the locale's character set.
 */
#include "platform/escape.h"

#include <langinfo.h>

#include <cstring>

namespace quire {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of text and its code point, or 0 when
// the first byte does not begin one (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t Utf8Sequence(std::string_view text, char32_t& code_point) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so the range tests below
    // hold.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 are left out because they could begin only overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byte(i))) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = value << 6 | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the least value
    // 0x800 for three bytes.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    code_point = value;
    return length;
}

}  // namespace

std::string EscapeName(std::string_view name, bool utf8) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscaped(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (!utf8) {
            // In the single-byte mode 0x80 to 0x9F are taken as control codes, and higher bytes
            // pass unchanged.
            if (byte <= 0x9F) {
                AppendEscaped(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
        } else {
            char32_t code_point = 0;
            const std::size_t length = Utf8Sequence(name.substr(i), code_point);
            if (length == 0) {
                // Only one byte is consumed, so a valid character right after a broken one is
                // still recognised.
                AppendEscaped(out, byte);
                ++i;
                continue;
            }
            for (std::size_t k = 0; k < length; ++k) {
                // Catches control characters U+0080 to U+009F, which take two bytes: C2 9B comes
                // out as \xc2\x9b.
                if (code_point <= 0x9F) {
                    AppendEscaped(out, static_cast<unsigned char>(name[i + k]));
                } else {
                    out += name[i + k];
                }
            }
            i += length;
        }
    }
    return out;
}

std::string EscapeName(std::string_view name) {
    // nl_langinfo reports the locale set by setlocale; until that is called, the "C" locale
    // applies.
    return EscapeName(name, std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
}

}  // namespace quire
