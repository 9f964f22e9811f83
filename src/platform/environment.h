#pragma once

#include <string>
#include <string_view>

namespace quire {

// The variables of the process environment that decide where QUIRE.INI is, which editor C
// runs and where the places of issues are kept. Taken once at start and handed to the parts that need them, so that each part runs
// the same under tests, whatever the environment of the one who runs them.
struct UserEnvironment {
    std::string home;         // HOME
    std::string config_home;  // XDG_CONFIG_HOME
    std::string state_home;   // XDG_STATE_HOME
    std::string cache_home;   // XDG_CACHE_HOME
    std::string visual;       // VISUAL
    std::string editor;       // EDITOR
    std::string path;         // PATH
};

// The variables as this process has them; an unset one is empty.
UserEnvironment ProcessEnvironment();

// Takes the user's locale for the two things the program takes from it: the character set
// (LC_CTYPE: how names are written in messages, what the terminal is sent) and the language
// of the system's own messages (LC_MESSAGES: strerror's). The other categories stay "C", as
// nothing here formats numbers, money or dates, or compares by collation; taking them too
// would read a file for each at every start.
void TakeUsersLocale();

// Whether an executable file called program is in one of the directories of path, a PATH
// value (an empty entry stands for the current directory, as the shell takes it).
bool IsOnPath(std::string_view program, std::string_view path);

}  // namespace quire
