/*
 * Lists the current directory's newsletters, then the archives whose issue is not there as a file.
 * Archives are judged by name alone, which yields volume, issue number and issue file name;
 * callers check the issue's range.
 */
#include "chooser/discovery.h"

#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/directory.h"

namespace quire {

namespace {

constexpr char kVolumes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kVolumeAt = 5;  // right after "QUIRE"

}  // namespace

std::optional<ArchiveIssue> ArchiveIssueName(const std::string& archive) {
    if (archive.size() <= kVolumeAt) {
        return std::nullopt;
    }
    const char c = AsciiUpper(archive[kVolumeAt]);
    // strchr also matches the terminator, so a NUL byte would otherwise pass as volume 36.
    const char* found = c == '\0' ? nullptr : std::strchr(kVolumes, c);
    if (found == nullptr) {
        return std::nullopt;
    }
    ArchiveIssue result;
    result.volume = static_cast<int>(found - kVolumes);
    const char* rest = archive.c_str() + kVolumeAt + 1;
    result.issue = ParseDecimal(rest, DecimalOverflow::kSaturate);
    char name[32];
    // The two characters are copied as text, not printed from issue: QUIREA07.LZH gives volume 10
    // and FIDO1007.NWS.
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
    // A second pass, so that every .NWS name is known before an archive is compared, whatever the
    // directory order.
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
