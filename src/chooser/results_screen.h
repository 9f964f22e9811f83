#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "console/screen.h"
#include "library/catalogue.h"
#include "library/library_search.h"
#include "platform/progress.h"

namespace quire {

// One line of the results: "12-27  1995-07-03  COORDINATORS CORNER (58)", of a piece of entry
// whose line in the browser is line.
std::string ResultLine(const CatalogueEntry& entry, std::string_view line);
// The results' title, " Found: TEXT ", the text cut so that the whole title fits the top border
// of a screen of columns columns.
std::string ResultsTitle(std::string_view text, int columns);
// The results' bottom border: " 37 pieces in 21 issues, in order ", best first in place of in
// order, and ", index incomplete" after it when the library's indexing was stopped.
std::string ResultsCaption(std::size_t pieces, std::size_t issues, bool best_first,
                           bool incomplete);

// What the status line says, until the next key, when Esc stopped a search of the library, and
// when its index could not be read.
inline constexpr char kSearchCancelled[] = " Search cancelled";
inline constexpr char kSearchFailed[] = " Search failed: the library's index cannot be read";

// Where the user went from a piece opened from the results.
struct ResultEnd {
    Outcome outcome = Outcome::kLeave;  // kEndProgram ends the program
    std::size_t at = 0;                 // the result read last, which the list then selects
    // An issue of the library to read in its browser instead (} and {): the results are left.
    std::optional<std::size_t> issue;
    std::string notice;  // said on the status line until the next key (a piece that cannot open)
};

// What the library's search asks of the program: to read a text as a query and find it, to
// rank what it found, and to read what it found.
class LibrarySearcher {
  public:
    virtual ~LibrarySearcher() = default;

    struct Found {
        std::string error;  // why the text cannot be read as a query; empty when it can
        LibraryFindings findings;
    };
    // The pieces the query text finds, in library order; progress is asked all along whether
    // to go on.
    virtual Found Find(std::string_view text, JobProgress& progress) = 0;
    // The pieces the last query found, best first.
    virtual LibraryFindings BestFirst(JobProgress& progress) = 0;
    // A piece's line as the browser lists it.
    virtual std::string LineOf(const FoundPiece& piece) = 0;
    // Shows pieces[at] in the viewer at its first match, ] and [ going on through pieces.
    virtual ResultEnd Open(const std::vector<FoundPiece>& pieces, std::size_t at) = 0;
    // Whether the library's indexing was stopped, so that some issues are not searched.
    virtual bool Incomplete() const = 0;
};

// How the results were left: back to the library (Esc), to an issue to read there, or the
// program ends.
struct ResultsChoice {
    Outcome outcome = Outcome::kLeave;
    std::optional<std::size_t> issue;
};

// Shows the pieces a search for text found (in library order) in a framed list until the user
// goes back to the library; Enter reads the selected piece, R switches to best first and back.
ResultsChoice ShowResults(Screen& screen, const std::vector<CatalogueEntry>& entries,
                          std::string_view text, std::vector<FoundPiece> found,
                          LibrarySearcher& searcher);

}  // namespace quire
