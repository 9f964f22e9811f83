#pragma once

namespace quire {

// How a screen was left: back to the screen that called it, or the user asked to end the
// program at once (Alt+X, F3), which every caller passes up to the program's control loop.
// A screen that could not open for want of memory says kNoMemory, and its caller tells the
// user. A newsletter's screens are left for the next or the previous issue of the list it was
// opened from with kNextIssue and kPreviousIssue, which the program's control opens.
enum class Outcome { kLeave, kEndProgram, kNoMemory, kNextIssue, kPreviousIssue };

}  // namespace quire
