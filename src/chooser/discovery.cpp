#include "chooser/discovery.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/directory.h"

namespace quire {

namespace {

constexpr char kVolumes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kVolumeAt = 5;  // right after "QUIRE"

// The standard decimal conversion: leading blanks and tabs, a sign, digits up to the first
// other character; no digits give 0. Values beyond a long's range stay at its end.
long ToLong(const char* text) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        if (value > (std::numeric_limits<long>::max() - digit) / 10) {
            value = std::numeric_limits<long>::max();
        } else {
            value = value * 10 + digit;
        }
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<ArchiveIssue> ArchiveIssueName(const std::string& archive) {
    if (archive.size() <= kVolumeAt) {
        return std::nullopt;
    }
    char c = archive[kVolumeAt];
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - ('a' - 'A'));
    }
    const char* found = c == '\0' ? nullptr : std::strchr(kVolumes, c);
    if (found == nullptr) {
        return std::nullopt;
    }
    ArchiveIssue result;
    result.volume = static_cast<int>(found - kVolumes);
    const char* rest = archive.c_str() + kVolumeAt + 1;
    result.issue = ToLong(rest);
    char name[32];
    std::snprintf(name, sizeof name, "FIDO%02d%2.2s.NWS", result.volume, rest);
    result.name = name;
    return result;
}

std::vector<std::string> ScanNewsletters() {
    const std::vector<std::string> files = ListPlainFiles(".");
    std::vector<std::string> names;
    for (const std::string& file : files) {
        if (MatchesNoCase(file, "*.NWS")) {
            names.push_back(file);
        }
    }
    for (const std::string& file : files) {
        if (!MatchesNoCase(file, "QUIRE*.LZH")) {
            continue;
        }
        const std::optional<ArchiveIssue> issue = ArchiveIssueName(file);
        if (!issue || issue->issue < kFirstIssue || issue->issue > kLastIssue) {
            continue;
        }
        bool present = false;
        for (const std::string& name : names) {
            present = present || EqualsNoCase(name, issue->name);
        }
        if (!present) {
            names.push_back(file);
        }
    }
    return names;
}

}  // namespace quire
