#pragma once

#include <string>

namespace quire {

// Runs a command line through the shell and waits for it to end. The result is the shell's
// exit status, or -1 when it could not be run.
int RunShellCommand(const std::string& command_line);

}  // namespace quire
