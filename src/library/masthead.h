#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quire {

// A calendar date as an issue prints it, taken as printed: nothing is checked against the
// calendar beyond the day being 1 to 31.
struct IssueDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    auto operator<=>(const IssueDate&) const = default;
};

// What an issue's first lines say of it.
struct Masthead {
    std::optional<int> volume;
    std::optional<int> number;
    std::optional<IssueDate> date;
    // A masthead, or a page header or footer with the volume and number, lies within the
    // first kMastheadLines lines: what makes a *.NWS or *.TXT file an issue.
    bool found = false;
};

// The lines a masthead is looked for in, and those a page header or footer is.
inline constexpr int kMastheadLines = 60;
inline constexpr int kHeaderLines = 400;
// The bytes of an issue's start that ReadMasthead needs at most: kHeaderLines lines of a
// generous length.
inline constexpr std::size_t kMastheadBytes = std::size_t{64} << 10;

// Reads the masthead from an issue's first bytes (lines end in LF or CR LF, a Ctrl-Z ends the
// text): "Volume 6, Number 10" or "Vol. 9 No. 20" within the first kMastheadLines lines, the
// date on the same line or, after "Volume ..., Number ...", on the next; failing those, the
// first page header or footer "FIDONEWS 15-42  Page 1  19 Oct 1998" within kHeaderLines
// lines. Letter case and runs of blanks do not matter.
Masthead ReadMasthead(std::string_view head);

// The first date written in text as day, month name (in full or its first three letters) and
// year, between blanks or '-': "1 Dec 84", "22 April 1985", "03-Jul-1995". Two-digit years
// 84 to 99 are 19xx, 00 to 83 20xx.
std::optional<IssueDate> FindDate(std::string_view text);

struct IssueNumbers {
    int volume = 0;
    int number = 0;
    auto operator<=>(const IssueNumbers&) const = default;
};

// The volume and number that a name of the form FIDOvvnn.NWS or FIDOvnn.NWS gives (any
// letter case; only the last component of a path is looked at); none for any other name.
std::optional<IssueNumbers> NumbersFromName(std::string_view name);

}  // namespace quire
