#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "console/screen.h"
#include "platform/text_stream.h"
#include "reader/outcome.h"

namespace quire {

// Shows one section or article of the open newsletter, lines lines from the title line at
// offset, a page at a time.
Outcome ViewPiece(Screen& screen, const std::string& file_name, const std::string& title,
                  TextStream& file, std::int64_t offset, std::int64_t lines,
                  const Settings& settings);

}  // namespace quire
