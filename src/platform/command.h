#pragma once

#include <string>
#include <string_view>

namespace quire {

// Runs a command line through the shell and waits for it to end. The result is the shell's
// exit status (128 + n when the command was ended by signal n, as a shell gives it), or -1
// when no shell could be run.
int RunShellCommand(const std::string& command_line);

// A waited-for process's exit status as a shell gives it: 128 + n when signal n ended it.
int ShellExitStatus(int wait_status);

// A word the shell takes as exactly these bytes: as it is when it holds only characters the
// shell gives no meaning (letters, digits and "%+,-./:=@_"), else in single quotes, each
// single quote inside written as '\''.
std::string QuoteForShell(std::string_view word);

}  // namespace quire
