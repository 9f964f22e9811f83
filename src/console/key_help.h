#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "console/key_table.h"
#include "console/outcome.h"
#include "console/screen.h"

namespace quire {

// Lists keys in the frame, one per row with what it does, as many as fit; PgDn and PgUp page
// through a longer list, Alt+X and F3 end the program, and any other key returns. The caller
// draws its own screen again afterwards.
Outcome ShowKeyList(Screen& screen, std::string_view caption, std::span<const KeyHelp> keys);

// Lists the keys of a screen's tables, in their order: the same tables that dispatch them.
template <typename... Tables>
Outcome ShowKeyHelp(Screen& screen, std::string_view caption, const Tables&... tables) {
    std::vector<KeyHelp> keys;
    (tables.AppendHelp(keys), ...);
    return ShowKeyList(screen, caption, keys);
}

}  // namespace quire
