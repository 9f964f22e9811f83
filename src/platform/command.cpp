#include "platform/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace quire {

int RunShellCommand(const std::string& command_line) {
    std::fflush(nullptr);
    const int status = std::system(command_line.c_str());
    if (status == -1) {
        return -1;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quire
