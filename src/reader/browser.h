#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "reader/job_end.h"
#include "console/screen.h"
#include "index/newsletter.h"
#include "reader/places.h"

namespace quire {

// The browser's status line: the key help of its key table.
extern const std::string kBrowserStatus;

// What the browser knows beyond its newsletter: whether the list it was opened from has an
// issue before and after it, which { and } open, and where the reader's place is kept.
struct BrowseOptions {
    bool has_previous_issue = false;
    bool has_next_issue = false;
    // The browser opens on the list and the piece kept there, Enter opens that piece at the
    // top line kept, and every change of place is handed back; none keeps nothing.
    PlaceKeeper* places = nullptr;
};

// Shows the sections or the articles of an indexed newsletter in the frame and acts on keys
// until Esc (kLeave), } or { (kNextIssue, kPreviousIssue). The newsletter's path is shown in
// the bottom border. Once C has run the editor, config is read again from config_file and the
// newsletter indexed again with it, so that what was changed applies at once.
Outcome BrowseNewsletter(Screen& screen, Newsletter& newsletter, Config& config,
                         const ConfigFile& config_file, const BrowseOptions& options = {});

// Runs the configured editor on the QUIRE.INI file and sets the screen up again afterwards.
// An editor that could not be found or run, or that failed, is reported in the result's
// message.
JobEnd EditConfig(Screen& screen, const Settings& settings, const std::string& file);

}  // namespace quire
