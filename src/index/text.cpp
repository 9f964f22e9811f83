/*
 * Cleans text lines inside their own buffers and searches them with ASCII case folded.
 * ReadCleanLine takes a line from the stream, CleanLine trims it in place, and the new length goes
 * back to the caller. The pointer form of FindNoCase hands its search to the string_view form and
 * turns the offset back into a pointer.
 */
#include "index/text.h"

#include <cstring>

#include "platform/ascii.h"

namespace quire {

namespace {

bool IsMember(const char* set, char c) {
    for (const char* s = set; *s != '\0'; ++s) {
        if (*s == c) {
            return true;
        }
    }
    return false;
}

}  // namespace

char* TrimRight(const char* set, char* text) {
    if (text == nullptr || *text == '\0' || set == nullptr || *set == '\0') {
        return text;
    }
    char* p = text + std::strlen(text);
    // The test against text comes first, so a text made up wholly of members ends empty and p[-1]
    // never reads before the buffer.
    while (p != text && IsMember(set, p[-1])) {
        *--p = '\0';
    }
    return text;
}

char* TrimLeft(const char* set, char* text) {
    if (text == nullptr || *text == '\0' || set == nullptr || *set == '\0') {
        return text;
    }
    char* p = text;
    while (*p != '\0' && IsMember(set, *p)) {
        ++p;
    }
    if (p != text) {
        // Source and destination overlap, hence memmove; the extra byte carries the terminator
        // along.
        std::memmove(text, p, std::strlen(p) + 1);
    }
    return text;
}

char* FindNoCase(char* text, const char* phrase) {
    if (*phrase == '\0') {
        // Settled here because the string_view form answers npos for an empty phrase.
        return *text != '\0' ? text : nullptr;
    }
    const std::size_t at = FindNoCase(std::string_view(text), std::string_view(phrase));
    return at == std::string_view::npos ? nullptr : text + at;
}

std::size_t FindNoCase(std::string_view text, std::string_view phrase) {
    if (phrase.empty() || phrase.size() > text.size()) {
        return std::string_view::npos;
    }
    const char first_upper = AsciiUpper(phrase[0]);
    const char first_lower = AsciiLower(first_upper);
    const std::string_view rest = phrase.substr(1);
    // The sum cannot wrap as a subtraction could; 5 characters and a phrase of 3 give starts 0 to
    // 2.
    for (std::size_t i = 0; i + phrase.size() <= text.size(); ++i) {
        const char c = text[i];
        if ((c == first_upper || c == first_lower) && StartsWithNoCase(text.substr(i + 1), rest)) {
            return i;
        }
    }
    return std::string_view::npos;
}

char* FindFirstOf(char* text, const char* set) {
    if (text == nullptr) {
        return nullptr;
    }
    if (set == nullptr) {
        return text;
    }
    char* p = text;
    while (*p != '\0' && !IsMember(set, *p)) {
        ++p;
    }
    return p;
}

std::size_t CleanLine(char* buf) {
    // The same result as TrimRight("\r\n"), TrimRight(" \t"), TrimLeft(" \t"), with one
    // length count instead of three: this runs for every line of every newsletter.
    std::size_t n = std::strlen(buf);
    // Line ends go before blanks: "ab \r\n" shrinks from 5 to 3 here, then to 2 below.
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) {
        --n;
    }
    while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\t')) {
        --n;
    }
    buf[n] = '\0';
    std::size_t lead = 0;
    while (lead < n && (buf[lead] == ' ' || buf[lead] == '\t')) {
        ++lead;
    }
    if (lead > 0) {
        // Moves the terminator written above too: " \tab" has n 4 and lead 2, so 3 bytes move and
        // 2 is returned.
        std::memmove(buf, buf + lead, n - lead + 1);
        n -= lead;
    }
    return n;
}

bool ReadCleanLine(TextStream& stream, LineBuffer& buf, std::size_t* length) {
    if (stream.ReadLine(buf, kLineBufferSize) == nullptr) {
        return false;
    }
    buf[kLineChars] = '\0';
    std::size_t n = CleanLine(buf);
    if (length != nullptr) {
        *length = n;
    }
    return true;
}

}  // namespace quire
