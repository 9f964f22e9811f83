#pragma once

#include <cstdint>

#include "config/config.h"
#include "console/screen.h"
#include "platform/text_stream.h"
#include "reader/line_index.h"

namespace quire {

// Prints every line of the newsletter file, each after the page margin, without pages.
void PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings);

// Prints the lines of one piece that its line index lists, in pages of Pagelen lines that
// each begin with PageTop empty lines, and ends the job with a form feed.
void PrintPiece(TextStream& file, const LineIndex& index, std::int64_t lines, Screen& screen,
                const Settings& settings);

}  // namespace quire
