#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/screen.h"
#include "platform/text_stream.h"

namespace quire {

// Where the program gets the screen it shows newsletters on: the terminal for the real
// program, an in-memory screen for tests.
class ScreenProvider {
  public:
    virtual ~ScreenProvider() = default;
    // The screen, set up on first use. Null when none can be had here; error then says why,
    // in one line.
    virtual Screen* Open(std::string& error) = 0;
    // Hands the display back as it was before the program started. Does nothing when it was
    // never opened or is already handed back.
    virtual void Release() = 0;
};

// The text printed when the program is started without an argument.
std::string UsageText();

// Opens the newsletter called name, as the user typed it or the chooser returned it. path
// receives what was tried last: the fully qualified name in protected mode, the name as typed
// in real mode, with ".NWS" appended when the name has no extension and does not open as it
// stands.
bool OpenNewsletter(const std::string& name, PlatformMode mode, std::string& path,
                    TextStream& stream);

// The program after the process start: the configuration, the command line (args[0] is the
// program's name) and the newsletter it names. Messages go to out once the display has been
// handed back. Returns the exit status: 0 after a normal end, 1 when the newsletter cannot be
// opened or indexed, memory runs out, or there is no terminal it can be shown on.
int RunProgram(const std::vector<std::string>& args, ScreenProvider& screens, std::FILE* out);

}  // namespace quire
