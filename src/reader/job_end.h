#pragma once

#include <optional>
#include <string>

#include "config/config.h"
#include "console/outcome.h"

namespace quire {

// How a job started from a screen (a print job, the editor) ended: the outcome, and what the
// status line is to say about it (after the blank every status text begins with) until the
// next key, which then acts as usual; nothing when the job simply got done.
struct JobEnd {
    Outcome outcome = Outcome::kLeave;
    std::string message;
};

inline constexpr char kCommandsIgnoredNotice[] =
    "QUIRE.INI is not yours: its Printer= and Editor= are ignored";

// The first P or C after a QUIRE.INI that is not the user's own does nothing but say so, so
// that nobody prints or edits unaware of which printer and editor apply. None afterwards.
inline std::optional<JobEnd> TakeCommandsIgnoredNotice(const Settings& settings) {
    if (!settings.commands_ignored_untold) {
        return std::nullopt;
    }
    settings.commands_ignored_untold = false;
    return JobEnd{Outcome::kLeave, kCommandsIgnoredNotice};
}

}  // namespace quire
