#include "index/text.h"

#include <bit>
#include <cstring>

#include "platform/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether text begins with phrase, case-blind; the text's terminator ends a match early.
bool RestMatches(const char* text, const char* phrase) {
    while (*phrase != '\0' && AsciiUpper(*text) == AsciiUpper(*phrase)) {
        ++text;
        ++phrase;
    }
    return *phrase == '\0';
}

}  // namespace

char* TrimRight(const char* set, char* text) {
    if (text == nullptr || *text == '\0' || set == nullptr || *set == '\0') {
        return text;
    }
    char* p = text + std::strlen(text);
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
        std::memmove(text, p, std::strlen(p) + 1);
    }
    return text;
}

char* FindNoCase(char* text, const char* phrase) {
    if (*phrase == '\0') {
        return *text != '\0' ? text : nullptr;
    }
    // A match can only start where the phrase's first two bytes stand, in either case, and
    // looking for those alone, sixteen places at a time where possible, is much cheaper than
    // folding every byte: the filters run on every line of every article.
    const char first_upper = AsciiUpper(phrase[0]);
    const char first_lower = AsciiLower(first_upper);
    const std::size_t length = std::strlen(text);
    std::size_t i = 0;
#if defined(__SSE2__)
    if (phrase[1] != '\0') {
        const char second_upper = AsciiUpper(phrase[1]);
        const __m128i upper0 = _mm_set1_epi8(first_upper);
        const __m128i lower0 = _mm_set1_epi8(first_lower);
        const __m128i upper1 = _mm_set1_epi8(second_upper);
        const __m128i lower1 = _mm_set1_epi8(AsciiLower(second_upper));
        for (; i + 17 <= length; i += 16) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
            const __m128i hits =
                _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(v0, upper0), _mm_cmpeq_epi8(v0, lower0)),
                              _mm_or_si128(_mm_cmpeq_epi8(v1, upper1), _mm_cmpeq_epi8(v1, lower1)));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            while (mask != 0) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
                if (RestMatches(text + at + 1, phrase + 1)) {
                    return text + at;
                }
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i < length; ++i) {
        const char c = text[i];
        if ((c == first_upper || c == first_lower) && RestMatches(text + i + 1, phrase + 1)) {
            return text + i;
        }
    }
    return nullptr;
}

std::size_t FindNoCase(std::string_view text, std::string_view phrase) {
    if (phrase.empty() || phrase.size() > text.size()) {
        return std::string_view::npos;
    }
    const char first_upper = AsciiUpper(phrase[0]);
    const char first_lower = AsciiLower(first_upper);
    const std::string_view rest = phrase.substr(1);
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
