// A shell in miniature for the end-to-end tests: runs one program as a job of its own under job
// control on the terminal it was given, as an interactive shell does. When the job stops it
// takes the terminal back and says "[job stopped]"; a line "fg" continues the job in the
// foreground again. It ends with the job's exit status (128 + n after signal n).
//
// Usage: quire_job_shell PROGRAM [ARG...]

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Say(const char* text) {
    (void)!write(STDOUT_FILENO, text, std::strlen(text));
}

// Gives the terminal to the process group; the shell, then in the background, must not be
// stopped for it.
void GiveTerminal(pid_t group) {
    tcsetpgrp(STDIN_FILENO, group);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Say("usage: quire_job_shell PROGRAM [ARG...]\n");
        return 2;
    }
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    termios shell_modes{};
    tcgetattr(STDIN_FILENO, &shell_modes);
    const pid_t job = fork();
    if (job < 0) {
        return 127;
    }
    if (job == 0) {
        setpgid(0, 0);
        GiveTerminal(getpgrp());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        execv(argv[1], argv + 1);
        Say("quire_job_shell: cannot run the program\n");
        _exit(127);
    }
    setpgid(job, job);  // as the child does, whichever runs first
    GiveTerminal(job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            return 127;
        }
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        if (WIFSIGNALED(status)) {
            return 128 + WTERMSIG(status);
        }
        // Stopped: the terminal comes back to the shell, in the modes it had.
        GiveTerminal(getpgrp());
        tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
        Say("[job stopped]\r\n");
        std::string line;
        char c = 0;
        while (read(STDIN_FILENO, &c, 1) == 1) {
            if (c == '\n' || c == '\r') {
                if (line == "fg") {
                    break;
                }
                line.clear();
            } else {
                line += c;
            }
        }
        GiveTerminal(job);
        kill(-job, SIGCONT);
    }
}
