#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "reader/job_end.h"
#include "console/screen.h"
#include "index/newsletter.h"
#include "platform/text_stream.h"

namespace quire {

// The browser's status line: the key help of its key table.
extern const std::string kBrowserStatus;

// Shows the sections or the articles of an indexed newsletter in the frame and acts on keys
// until Esc. file_name is the newsletter's path, shown in the bottom border.
Outcome BrowseNewsletter(Screen& screen, const std::string& file_name, TextStream& file,
                         const std::vector<Section>& sections, const std::vector<Article>& articles,
                         const Settings& settings);

// Runs the configured editor on QUIRE.INI in the current directory and sets the screen up
// again afterwards. The settings read at start stay in force. An editor that could not be
// found or run, or that failed, is reported in the result's message.
JobEnd EditConfig(Screen& screen, const Settings& settings);

// One list line of the browser, before it is cut to the width of the list.
std::string SectionLine(const Section& section);
std::string ArticleLine(const Article& article);

}  // namespace quire
