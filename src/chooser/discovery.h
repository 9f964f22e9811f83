#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quire {

// What an archive's name says of the issue inside it: QUIREC27.LZH holds volume 12 ('C' in
// the volume table), issue 27, as FIDO1227.NWS.
struct ArchiveIssue {
    int volume = 0;
    long issue = 0;
    std::string name;  // the issue file's name
};

// Decodes an archive name; fails when the character after "QUIRE" is not a volume. The issue
// number is not judged here.
std::optional<ArchiveIssue> ArchiveIssueName(const std::string& archive);

// The issue numbers an archive may hold: one issue a week.
inline constexpr long kFirstIssue = 0;
inline constexpr long kLastIssue = 52;

// The newsletters of the current directory that can be offered: every "*.NWS" file, then
// every "QUIRE*.LZH" archive whose issue is not already there as a plain file.
std::vector<std::string> ScanNewsletters();

}  // namespace quire
