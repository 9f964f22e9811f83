#pragma once

#include <string>

namespace quire {

// Runs a command line through the shell and waits for it to end. The result is the shell's
// exit status (128 + n when the command was ended by signal n, as a shell gives it), or -1
// when no shell could be run.
int RunShellCommand(const std::string& command_line);

}  // namespace quire
