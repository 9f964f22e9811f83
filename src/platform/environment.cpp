/*
 * Copies selected environment variables into one struct, sets two locale categories from the
 * environment, and searches a PATH value that the caller hands in for an executable file.
 */
#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

namespace quire {

namespace {

std::string Variable(const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void TakeUsersLocale() {
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

UserEnvironment ProcessEnvironment() {
    UserEnvironment env;
    env.home = Variable("HOME");
    env.config_home = Variable("XDG_CONFIG_HOME");
    env.state_home = Variable("XDG_STATE_HOME");
    env.cache_home = Variable("XDG_CACHE_HOME");
    env.visual = Variable("VISUAL");
    env.editor = Variable("EDITOR");
    env.path = Variable("PATH");
    return env;
}

bool IsOnPath(std::string_view program, std::string_view path) {
    if (program.empty()) {
        return false;
    }
    // The end is tested only after an entry was tried, so an empty path still counts as one empty
    // entry, the current directory.
    for (std::size_t start = 0;;) {
        const std::size_t colon = path.find(':', start);
        const std::string_view dir =
            path.substr(start, colon == std::string_view::npos ? colon : colon - start);
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate.append("/").append(program);
        struct stat st {};
        // A directory can pass the execute check too, so only regular files count; stat follows
        // links, so a link to a program is found.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        start = colon + 1;
    }
}

}  // namespace quire
