#pragma once

#include <string>

#include "console/outcome.h"
#include "console/screen.h"

namespace quire {

// What the user chose: a newsletter file of the current directory, as its name is on disk,
// and whether it is an issue just extracted from an archive (to be deleted after reading).
// An empty name with kLeave means the user cancelled or there was nothing to offer.
struct Choice {
    Outcome outcome = Outcome::kLeave;
    std::string name;
    bool extracted = false;
};

// Offers the newsletters and archives of the current directory and extracts an archive's
// issue with lha when one is chosen.
Choice ChooseNewsletter(Screen& screen);

// Extracts an archive's issue file into the current directory and returns its name as it is
// on disk, or an empty name when nothing was extracted. The screen is handed to the archiver
// while it runs.
std::string ExtractIssue(Screen& screen, const std::string& archive, const std::string& issue_name);

// The name of the plain file of the current directory that is called name, letters compared
// without regard to case; empty when there is none.
std::string FindNoCase(const std::string& name);

}  // namespace quire
