#pragma once

#include <string>

#include "console/outcome.h"
#include "console/screen.h"
#include "platform/unique_fd.h"

namespace quire {

// What the user chose: a newsletter file of the current directory, as its name is on disk.
// For an issue just extracted from an archive, file is the descriptor the issue was written
// through: it is read from there, never opened again by name, and it counts as extracted (to
// be removed after reading, and at every end) from its creation on. An empty name with kLeave
// means the user cancelled; offered is false when there was nothing to offer. entry is the
// chosen entry as listed (for an extracted issue, its archive) and position its place in the
// list.
struct Choice {
    Outcome outcome = Outcome::kLeave;
    std::string name;
    UniqueFd file;  // open only for an extracted issue
    bool offered = true;
    std::string entry;
    long position = 0;
};

// Where the menu opens: on the entry listed as entry, else on the one at position, or the
// last when the list is shorter.
struct ChooserStart {
    std::string entry;
    long position = 0;
};

// Offers the newsletters and archives of the current directory and extracts an archive's
// issue into the current directory when one is chosen.
Choice ChooseNewsletter(Screen& screen, const ChooserStart& start = {});

}  // namespace quire
