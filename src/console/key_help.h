#pragma once

#include <span>
#include <string_view>

#include "console/key_table.h"
#include "console/outcome.h"
#include "console/screen.h"

namespace quire {

// Lists the keys of a screen in the frame, one per row with what it does, as many as fit;
// PgDn and PgUp page through a longer list, Alt+X and F3 end the program, and any other key
// returns. The caller draws its own screen again afterwards.
Outcome ShowKeyHelp(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys);

}  // namespace quire
