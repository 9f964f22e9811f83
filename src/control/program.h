#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/screen.h"
#include "index/newsletter.h"
#include "platform/environment.h"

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
    // The time of the screen Open hands out, read before it is opened: a long job that shows
    // itself only once it runs long counts by it, as by the screen's own time later.
    virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// The text printed when the program is started without an argument.
std::string UsageText();
// What --help prints after the usage text.
extern const char kOptionsText[];
// What --version prints.
std::string VersionText();

// Opens the newsletter called name, as the user typed it or the chooser returned it, into
// newsletter's file. Its path receives what was opened, or on failure what was tried last: the fully qualified name in
// protected mode, the name as typed in real mode, with ".NWS" appended when the name has no
// extension and does not open as it stands. When neither opens, the same two names are looked
// for in the name's directory with the case of their letters ignored, as the DOS file systems
// took names: as typed first, then with ".NWS".
bool OpenNewsletter(const std::string& name, PlatformMode mode, Newsletter& newsletter);

// The exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;     // a message says why
inline constexpr int kExitUsageError = 2;  // the command line names an unknown option

// The program after the process start: the command line (args[0] is the program's name), the
// configuration and the newsletter the command line names, or the chooser. A directory, or a
// name ending in "/*", runs the chooser there, as if the program had been started in it. env
// tells where the user's QUIRE.INI and editor are. Messages go to out once the display has
// been handed back; an unknown option is told on err. Returns the exit status.
int RunProgram(const std::vector<std::string>& args, const UserEnvironment& env,
               ScreenProvider& screens, std::FILE* out, std::FILE* err);

}  // namespace quire
