#pragma once

#include <functional>
#include <string>
#include <vector>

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
// list. A refused entry has no name; refusal then says why, when there is more to say than the
// beep, and cancelled tells a refusal that was the user's own choice (Esc during the
// extraction), which does not beep.
struct Choice {
    Outcome outcome = Outcome::kLeave;
    std::string name;
    UniqueFd file;  // open only for an extracted issue
    bool offered = true;
    std::string entry;
    long position = 0;
    std::string refusal;
    bool cancelled = false;
    std::vector<std::string> listed;  // the menu's entries in their order, for } and {
};

// Where the menu opens: on the entry listed as entry, else on the one at position, or the
// last when the list is shorter. With refused, that entry could not be opened: the menu beeps
// and shows refusal until the next key.
struct ChooserStart {
    std::string entry;
    long position = 0;
    bool refused = false;
    std::string refusal;
};

// Opens an entry of the menu's list as Enter does: a newsletter file as it is, an archive
// by extracting its issue into the current directory, its progress shown on screen after a
// while; lay_out draws the screen under it again after a resize.
Choice OpenChooserEntry(Screen& screen, const std::string& entry,
                        const std::function<void()>& lay_out);

// Offers the newsletters and archives of the current directory and extracts an archive's
// issue into the current directory when one is chosen.
Choice ChooseNewsletter(Screen& screen, const ChooserStart& start = {});

}  // namespace quire
