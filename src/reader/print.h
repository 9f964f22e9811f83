#pragma once

#include <cstdint>

#include "config/config.h"
#include "console/job_watch.h"
#include "console/screen.h"
#include "platform/text_stream.h"
#include "reader/job_end.h"
#include "reader/line_index.h"

namespace quire {

// Both jobs write to the printer device setting and, while they run, hear the keyboard as a
// JobWatch does: Esc cancels the job, Alt+X and F3 cancel it and end the program (the
// result's outcome), a new size lays the screen out again at once through lay_out (the
// caller's screen, under the job's status), and other keys are dropped; a job still running
// after half a second shows " Printing: 12 of 80 MB", the newsletter's bytes read of those to
// print. A job whose target is the open newsletter or the QUIRE.INI that was read is refused
// before the target could lose anything. The result's message says how the job ended:
// "Printed 212 lines to PRN" (every line written, the top lines included; the target as the
// setting gives it), or why it did not get done (refused, failed, cancelled); a partly written
// file is kept.

// Prints every line of the newsletter file, each after the page margin, without pages.
JobEnd PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings,
                       const JobWatch::LayOut& lay_out = {});

// Prints the lines of one piece that its line index lists, in pages of Pagelen lines that
// each begin with PageTop empty lines, and ends the job with a form feed.
JobEnd PrintPiece(TextStream& file, const LineIndex& index, Screen& screen,
                  const Settings& settings, const JobWatch::LayOut& lay_out = {});

}  // namespace quire
