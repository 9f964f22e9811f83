#pragma once

#include <string>

#include "config/config.h"
#include "platform/text_stream.h"

namespace quire {

// The text printed when the program is started without an argument.
std::string UsageText();

// Opens the newsletter called name, as the user typed it or the chooser returned it. path
// receives what was tried last: the fully qualified name in protected mode, the name as typed
// in real mode, with ".NWS" appended when the name has no extension and does not open as it
// stands.
bool OpenNewsletter(const std::string& name, PlatformMode mode, std::string& path,
                    TextStream& stream);

// The program: start-up, the command line, and the newsletter it names. Returns the exit
// status, which is 0 on every path.
int RunProgram(int argc, char** argv);

}  // namespace quire
