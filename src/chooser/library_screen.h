#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "console/screen.h"
#include "library/catalogue.h"

namespace quire {
class LibrarySearcher;
}

namespace quire {

// The library screen's status line.
extern const std::string kLibraryStatus;

// An issue's volume and number as the library shows them, "12-27" (the volume right-aligned in
// two columns, the number in two digits), or "??-??"; its date, "1995-07-03" or "????-??-??".
std::string IssueNumberText(const CatalogueEntry& entry);
std::string IssueDateText(const CatalogueEntry& entry);

// One line of the library: "N 12-27  1995-07-03   14 articles  1995/FIDO1227.NWS", the N
// while the issue was never opened from a library, the count "  ?" for an issue not indexed
// yet, the hidden articles counted after the count, where it lies escaped.
std::string LibraryLine(const CatalogueEntry& entry, bool opened);

// The entry a Go to issue text names, in library order: "1227", "927", "12-27" or "12/27" a
// volume and number (of plain digits, the last two are the number); four plain digits from
// 1984 on a year, its first issue; "1995-07" or "1995-07-03" the first issue dated on or after
// it. None when no entry answers or the text is none of these.
std::optional<std::size_t> FindIssue(const std::vector<CatalogueEntry>& entries,
                                     std::string_view text);

// What the library screen shows besides its entries.
struct LibraryView {
    std::string caption;  // the library's directory as given, on the bottom border
    // Whether the issue of these bytes was ever opened from a library.
    std::function<bool(const IssueBytes&)> opened;
    // Said on the status line when the screen first shows, one after the other, each until the
    // next key.
    std::vector<std::string> notices;
    // The line about the files left out, also said at the end of the keys list; empty when
    // none were.
    std::string left_out;
    // What / searches with; none: / beeps. The text searched for last, which an empty text
    // searches for again.
    LibrarySearcher* searcher = nullptr;
    std::string last_search;
};

// What the user picked: an entry to open, or nothing when the library was left (Esc, Q) or
// the program is to end (Alt+X, F3).
struct LibraryChoice {
    Outcome outcome = Outcome::kLeave;
    std::optional<std::size_t> entry;
};

// Shows the library's entries in a framed list, entry selected, until one is opened with Enter
// or the user leaves.
LibraryChoice ChooseFromLibrary(Screen& screen, const std::vector<CatalogueEntry>& entries,
                                LibraryView& view, std::size_t selected);

// The box that shows how far the indexing of a large library has gone: its title, "1,234 of
// 2,000 issues" and a bar that follows the bytes read.
void DrawIndexingBox(Screen& screen, const IndexProgress& progress);

// Reads the library's files into a catalogue, showing DrawIndexingBox once that takes half a
// second: Esc stops the indexing (the catalogue says so, and lists the rest by name), Alt+X and
// F3 end the program (outcome kEndProgram), a new size lays the box out again. The screen is
// asked for (take_screen) only when the box is due, so that a quick indexing that finds
// nothing to show never touches the terminal; none given, the indexing goes on unwatched. The
// half second is counted by now, the time of the screen that is to be taken (the steady
// clock for the terminal), as the box's watch counts by the screen's own once it is there.
struct IndexedLibrary {
    Catalogue catalogue;
    Outcome outcome = Outcome::kLeave;
};
IndexedLibrary IndexLibrary(const std::function<Screen*()>& take_screen,
                            const std::function<std::chrono::steady_clock::time_point()>& now,
                            const WalkResult& found, CatalogueOptions options);

// " Indexing stopped: 1,234 of 2,000 issues".
std::string IndexingStoppedNotice(const IndexProgress& progress);

}  // namespace quire
