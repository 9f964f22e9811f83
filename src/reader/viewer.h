#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "console/outcome.h"
#include "console/screen.h"
#include "index/newsletter.h"
#include "index/query.h"
#include "reader/line_index.h"
#include "reader/places.h"

namespace quire {

// What the browser's status line says when a piece's line index cannot be had, until the
// next key.
inline constexpr char kNoMemoryStatus[] = " Not enough memory to show this piece";
// What the viewer's and the browser's status line say when a search finds nothing, until the
// next key.
inline constexpr char kNotFoundStatus[] = " Not found";
// What they say when a search went on past the end of the list shown.
inline constexpr char kSearchWrappedStatus[] = " Search wrapped";
// What they say after Esc stopped a search, and what a long search shows meanwhile.
inline constexpr char kSearchCancelledStatus[] = " Search cancelled";
inline constexpr char kSearchingLabel[] = "Searching";

// How a piece opens, and what lies beyond it in the list it was opened from.
struct ViewOptions {
    std::int64_t top_line = 0;  // the line shown first, clamped as End is
    std::string search;         // the text that N looks for until / gives another
    bool marked = false;        // the search text is marked from the first page on
    std::int64_t found_line = -1;  // with marked, the line N goes on after; -1: the top line
    bool has_previous = false;  // the list has an entry before this piece and after it,
    bool has_next = false;      // which [ and ] open
    bool search_on = false;     // N past the piece's last match leaves to search the next pieces
    std::string notice;         // what the status line says from the first page until a key
    // A piece found by a search of the library: it opens at the first line that matches the
    // query (the top line is then not looked at), every match on the page is marked, and N
    // goes to the next line that matches, until / looks for a text of its own. The query
    // stays the caller's.
    const QueryNode* query = nullptr;
    // The list it was opened from has an issue before it and after it, which { and } open.
    bool has_previous_issue = false;
    bool has_next_issue = false;
    // Where the top line is kept, once it stood still a while and when the piece is left,
    // as part of place; none keeps nothing.
    PlaceKeeper* places = nullptr;
    ReadingPlace place;
};

// Where the user went from the piece: back to the list, on to the entry after or before, or on
// to search the pieces after it (N found nothing more in it).
enum class PieceStep { kNone, kNext, kPrevious, kSearchOn };

struct ViewEnd {
    Outcome outcome = Outcome::kLeave;
    PieceStep step = PieceStep::kNone;
    std::string search;         // the text N looked for when the viewer was left
    std::int64_t top_line = 0;     // the line shown first when it was left
    std::int64_t found_line = -1;  // the line the search text was found on last, or -1
};

// Shows one section or article of the open newsletter, a page at a time, until Esc (or Alt+X
// or F3, which end the program), ], [, } or {. Without memory for the piece's line index it
// draws nothing and ends with kNoMemory.
ViewEnd ViewPiece(Screen& screen, Newsletter& newsletter, const Piece& piece,
                  const Settings& settings, ViewOptions options = {});

}  // namespace quire
