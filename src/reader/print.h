#pragma once

#include "config/config.h"
#include "console/screen.h"
#include "platform/text_stream.h"

namespace quire {

// Prints the whole newsletter to the printer device of the settings.
void PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings);

}  // namespace quire
