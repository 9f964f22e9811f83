#pragma once

#include <cstdint>

#include "config/config.h"
#include "console/screen.h"
#include "platform/text_stream.h"
#include "reader/job_end.h"
#include "reader/line_index.h"

namespace quire {

// Both jobs write to the printer device setting and, while they run, hear the keyboard: Esc
// cancels the job, Alt+X and F3 cancel it and end the program (the result's outcome), and
// other keys are dropped. A job whose target is the open newsletter or the QUIRE.INI that was
// read is refused before the target could lose anything. The result's message says how a job
// that did not get done ended (refused, failed, cancelled); a partly written file is kept.

// Prints every line of the newsletter file, each after the page margin, without pages.
JobEnd PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings);

// Prints the lines of one piece that its line index lists, in pages of Pagelen lines that
// each begin with PageTop empty lines, and ends the job with a form feed.
JobEnd PrintPiece(TextStream& file, const LineIndex& index, std::int64_t lines, Screen& screen,
                  const Settings& settings);

}  // namespace quire
