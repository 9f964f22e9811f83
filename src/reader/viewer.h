#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/outcome.h"
#include "console/screen.h"
#include "platform/text_stream.h"

namespace quire {

// The file position of every shown line of one piece, in order; -1 for an entry that no line
// filled (the file ended first).
using LineIndex = std::vector<std::int64_t>;

// Finds the lines of the piece at offset, as many as index holds entries (all -1 to begin
// with), dropping what the index drops when it counts them: page headers, and every blank
// line after the first of a run.
void BuildLineIndex(TextStream& file, std::int64_t offset, LineIndex& index);

// Reads one line as it is shown and printed: at most 80 characters, cut to 78, without its
// line end. False when nothing could be read.
bool ReadShownLine(TextStream& file, char (&buf)[81]);

// Shows one section or article of the open newsletter, lines lines from the title line at
// offset, a page at a time, until Esc (or Alt+X or F3, which end the program).
Outcome ViewPiece(Screen& screen, const std::string& file_name, const std::string& title,
                  TextStream& file, std::int64_t offset, std::int64_t lines,
                  const Settings& settings);

}  // namespace quire
