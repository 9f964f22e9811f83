#pragma once

#include "console/console.h"

namespace quire::testing {

// The keys that stop a long job: Esc cancels it, Alt+X and F3 end the program.
struct StopKey {
    const char* name;
    KeyCode key;
    bool ends_program;
};
inline constexpr StopKey kStopKeys[] = {
    {"esc", kKeyEsc, false},
    {"alt_x", kKeyAltX, true},
    {"f3", kKeyF3, true},
};

}  // namespace quire::testing
