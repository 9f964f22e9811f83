#include "platform/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace quire {

int RunShellCommand(const std::string& command_line) {
    std::fflush(nullptr);
    int status = std::system(command_line.c_str());
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace quire
