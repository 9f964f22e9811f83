#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "console/outcome.h"
#include "console/screen.h"
#include "platform/text_stream.h"
#include "reader/line_index.h"

namespace quire {

// What the browser's status line says when a piece's line index cannot be had, until the
// next key.
inline constexpr char kNoMemoryStatus[] = " Not enough memory to show this piece";

// Shows one section or article of the open newsletter, lines lines from the title line at
// offset, a page at a time, until Esc (or Alt+X or F3, which end the program). Without memory
// for the piece's line index it draws nothing and returns kNoMemory.
Outcome ViewPiece(Screen& screen, const std::string& file_name, const std::string& title,
                  TextStream& file, std::int64_t offset, std::int64_t lines,
                  const Settings& settings);

}  // namespace quire
