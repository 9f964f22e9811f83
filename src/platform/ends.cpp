#include "platform/ends.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quire {

namespace {

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Everything here is read by the signal handler, so it lives in fixed storage and is set only
// while the end signals are blocked.
struct Terminal {
    void (*hand_back)() = nullptr;
    void (*hand_back_after_signal)() = nullptr;
};

struct Extracted {
    volatile sig_atomic_t present = 0;
    int dir_fd = -1;
    // Held open until the removal, so that the file's inode cannot pass to another file
    // meanwhile, even once its name is gone.
    int file_fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char name[256] = {};  // one path component: NAME_MAX and its terminator
};

Terminal g_terminal;
Extracted g_extracted;
volatile sig_atomic_t g_print_command = 0;  // a process group, or 0
bool g_installed = false;

// Holds the end signals off for as long as it lives, so that the handler never sees the
// items half changed.
class EndSignalsBlocked {
  public:
    EndSignalsBlocked() {
        sigset_t block;
        sigemptyset(&block);
        for (int s : kEndSignals) {
            sigaddset(&block, s);
        }
        sigprocmask(SIG_BLOCK, &block, &previous_);
    }
    ~EndSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndSignalsBlocked(const EndSignalsBlocked&) = delete;
    EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

// Async-signal-safe: fstatat, unlinkat and close only.
void UnlinkExtracted() {
    if (g_extracted.present == 0) {
        return;
    }
    g_extracted.present = 0;
    struct stat st {};
    if (fstatat(g_extracted.dir_fd, g_extracted.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == g_extracted.device && st.st_ino == g_extracted.inode) {
        unlinkat(g_extracted.dir_fd, g_extracted.name, 0);
    }
    close(g_extracted.file_fd);
    close(g_extracted.dir_fd);
    g_extracted.file_fd = -1;
    g_extracted.dir_fd = -1;
}

// Async-signal-safe: kill only.
void EndPrintCommand() {
    const pid_t group = static_cast<pid_t>(g_print_command);
    g_print_command = 0;
    if (group > 0) {
        kill(-group, SIGTERM);
    }
}

void OnEndSignal(int signal_number) {
    if (void (*hand_back)() = g_terminal.hand_back_after_signal) {
        hand_back();
    }
    UnlinkExtracted();
    EndPrintCommand();
    // End by the signal itself, so that whoever waits for the process sees which it was.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void RunAtExit() {
    RunEndActions();
}

}  // namespace

void InstallEndActions() {
    if (g_installed) {
        return;
    }
    g_installed = true;
    std::atexit(RunAtExit);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (int s : kEndSignals) {
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(s, &action, nullptr);
    }
}

void RunEndActions() {
    void (*hand_back)() = nullptr;
    {
        EndSignalsBlocked blocked;
        hand_back = g_terminal.hand_back;
        g_terminal = Terminal{};
    }
    if (hand_back != nullptr) {
        hand_back();
    }
    RemoveExtracted();
    EndSignalsBlocked blocked;
    EndPrintCommand();
}

void RegisterPrintCommand(pid_t process_group) {
    g_print_command = static_cast<sig_atomic_t>(process_group);
}

void RegisterTerminal(void (*hand_back)(), void (*hand_back_after_signal)()) {
    EndSignalsBlocked blocked;
    g_terminal.hand_back = hand_back;
    g_terminal.hand_back_after_signal = hand_back_after_signal;
}

int CreateExtracted(int dir_fd, const std::string& name) {
    if (name.empty() || name.size() >= sizeof g_extracted.name ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    RemoveExtracted();
    EndSignalsBlocked blocked;
    const int dir_copy = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (dir_copy < 0) {
        return -1;
    }
    const int fd = openat(dir_fd, name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int file_copy = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (file_copy < 0 || fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0) {
            // Made but not known: nothing else can have it yet, so it goes at once.
            unlinkat(dir_fd, name.c_str(), 0);
            close(fd);
        }
        if (file_copy >= 0) {
            close(file_copy);
        }
        close(dir_copy);
        errno = error;
        return -1;
    }
    g_extracted.dir_fd = dir_copy;
    g_extracted.file_fd = file_copy;
    g_extracted.device = st.st_dev;
    g_extracted.inode = st.st_ino;
    std::memcpy(g_extracted.name, name.c_str(), name.size() + 1);
    g_extracted.present = 1;
    return fd;
}

EndSignalsHeld::EndSignalsHeld() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : kEndSignals) {
        sigaddset(&ends, s);
    }
    sigprocmask(SIG_BLOCK, &ends, &previous_);
    fd_ = signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
}

EndSignalsHeld::~EndSignalsHeld() {
    if (fd_ >= 0) {
        // The signal is left pending, not read: unblocked, it is delivered and ends the
        // process through the usual handler.
        close(fd_);
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
}

bool HasExtracted() {
    return g_extracted.present != 0;
}

void RemoveExtracted() {
    EndSignalsBlocked blocked;
    UnlinkExtracted();
}

}  // namespace quire
