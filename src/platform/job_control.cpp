#include "platform/job_control.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quire {

namespace {

// The parent of another process, from /proc; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    return fields ? static_cast<pid_t>(parent) : 0;
}

bool TstpIgnored() {
    struct sigaction current {};
    return sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

bool UnderJobControl(int tty_fd) {
    const pid_t group = getpgrp();
    if (TstpIgnored() || tcgetpgrp(tty_fd) != group) {
        return false;
    }
    // Up the line of parents within the group: the first one outside it must be of this
    // session. That is the shell as a rule, or a wrapper such as make between it and us.
    const pid_t session = getsid(0);
    pid_t parent = getppid();
    for (int hops = 0; parent > 1 && hops < 64; ++hops) {
        if (getpgid(parent) != group) {
            return getsid(parent) == session;
        }
        parent = ParentOf(parent);
    }
    return false;
}

void StopJob() {
    kill(0, SIGTSTP);
}

}  // namespace quire
