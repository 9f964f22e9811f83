/*
 * Runs command lines through the shell, reduces wait statuses to shell-style exit numbers, and
 * quotes words for such lines.
 */
#include "platform/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace quire {

namespace {

bool IsPlainShellChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

}  // namespace

int RunShellCommand(const std::string& command_line) {
    // Text still buffered in stdio goes out first, so it precedes whatever the command writes.
    std::fflush(nullptr);
    const int status = std::system(command_line.c_str());
    if (status == -1) {
        return -1;
    }
    return ShellExitStatus(status);
}

int ShellExitStatus(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        // A command ended by SIGTERM, signal 15, gives 143.
        return 128 + WTERMSIG(wait_status);
    }
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

std::string QuoteForShell(std::string_view word) {
    // An empty word starts as not plain and becomes '', since unquoted it would vanish from the
    // command line.
    bool plain = !word.empty();
    for (char c : word) {
        plain = plain && IsPlainShellChar(c);
    }
    if (plain) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace quire
