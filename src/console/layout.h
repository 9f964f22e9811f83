#pragma once

#include <algorithm>

#include "console/screen.h"
#include "platform/line_length.h"

namespace quire {

// Where every screen puts its content, on a screen of rows x columns: the top border on row 0,
// the content on rows 1 to rows - 3, the bottom border on row rows - 2 and the status line on
// the last row. Content lines start at column 2.
inline constexpr int kContentColumn = 2;
inline constexpr int kFirstContentRow = 1;

// A screen's size as its screens lay themselves out for it; a screen whose size is no longer
// the one it was laid out for lays itself out again.
struct ScreenSize {
    int rows = 0;
    int columns = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};
inline ScreenSize SizeOf(const Screen& screen) { return {screen.Rows(), screen.Columns()}; }

// How far one turn of the mouse wheel moves a list or a piece.
inline constexpr int kWheelStep = 3;

// How many lines the frame holds: 22 on a 25-row screen.
constexpr int ContentRows(int rows) { return rows - 3; }

// How many characters of a line the frame shows: 75 on 80 columns (columns 2 to 76), more on a
// wider screen, but never more than one read holds.
constexpr int ContentWidth(int columns) { return std::min(columns - 5, kLineChars); }

// How many characters of a title or caption a border shows: as many as a content line.
constexpr int BorderTextWidth(int columns) { return ContentWidth(columns); }

// How many characters of a piece's title the viewer shows on its top border, with a blank on
// either side: 70 on 80 columns.
constexpr int PieceTitleWidth(int columns) { return ContentWidth(columns) - 5; }

// How many characters of status text the last row shows: all but its first column.
constexpr int StatusTextWidth(int columns) { return columns - 1; }

}  // namespace quire
