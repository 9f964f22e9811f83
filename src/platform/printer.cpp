#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/ascii.h"
#include "platform/command.h"
#include "platform/ends.h"

namespace quire {

namespace {

bool IsQueueName(std::string name) {
    if (!name.empty() && name.back() == ':') {
        name.pop_back();
    }
    for (const char* queue : {"PRN", "LPT1", "LPT2", "LPT3"}) {
        if (EqualsNoCase(name, queue)) {
            return true;
        }
    }
    return false;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string QueueProgram(const std::string& device) {
    if (!IsQueueName(device)) {
        return {};
    }
    for (const char* program : {"lp", "lpr"}) {
        if (OnPath(program)) {
            return program;
        }
    }
    return {};
}

PrinterJob::~PrinterJob() {
    CloseOutput();
    if (child_ > 0) {
        Cancel();
    }
    RestoreSigpipe();
}

std::string PrinterJob::Describe(int error) {
    if (error == kNoQueueProgram) {
        return "no lp or lpr to print with";
    }
    return std::strerror(error);
}

int PrinterJob::Open(const std::string& device) {
    if (!device.empty() && device[0] == '|') {
        // The command is the user's own setting: running it through the shell is the point.
        std::string command = device.substr(1);
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(),
                              nullptr};
        return OpenCommand("/bin/sh", argv);
    }
    if (IsQueueName(device)) {
        std::string program = QueueProgram(device);
        if (program.empty()) {
            return kNoQueueProgram;
        }
        char* const argv[] = {program.data(), nullptr};
        return OpenCommand(program.c_str(), argv);
    }
    // Not truncated here: the caller first makes sure this is not a file that must be kept.
    // Non-blocking, so that a FIFO without a reader fails at once (ENXIO) and a device that
    // stalls cannot hold the program.
    out_fd_ = ::open(device.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    return out_fd_ < 0 ? errno : 0;
}

std::optional<FileId> PrinterJob::OpenedFile() const {
    if (child_ > 0) {
        return std::nullopt;
    }
    return IdentityOf(out_fd_);
}

int PrinterJob::Replace() {
    struct stat st {};
    if (child_ > 0 || out_fd_ < 0 || ::fstat(out_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return ::ftruncate(out_fd_, 0) == 0 ? 0 : errno;
}

int PrinterJob::OpenCommand(const char* program, char* const argv[]) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    // A command that stops reading must end the job, not the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigpipe_saved_ = ::sigaction(SIGPIPE, &ignore, &old_sigpipe_) == 0;

    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        // A process group of its own, so that cancelling the job ends all the command started.
        ::setpgid(0, 0);
        // The command reads the job; what it says would only scribble over the screen.
        signal(SIGPIPE, SIG_DFL);
        ::dup2(fds[0], STDIN_FILENO);
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(null_fd, STDERR_FILENO);
        }
        ::execvp(program, argv);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(fds[0]);
    if (child_ < 0) {
        ::close(fds[1]);
        child_ = -1;
        RestoreSigpipe();
        return fork_error;
    }
    ::setpgid(child_, child_);  // as the child does, whichever runs first
    RegisterPrintCommand(child_);
    // Through the system call itself: the C library's header for it is not usable from C++.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
    if (pidfd_ >= 0) {
        ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    }
    // Only this end is non-blocking: the command reads its input as usual.
    out_fd_ = fds[1];
    const int flags = ::fcntl(out_fd_, F_GETFL);
    ::fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK);
    return 0;
}

int PrinterJob::Write(std::string_view data, std::size_t& written) {
    written = 0;
    if (out_fd_ < 0) {
        return EBADF;
    }
    while (written < data.size()) {
        const ssize_t n = ::write(out_fd_, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int PrinterJob::CloseOutput() {
    if (out_fd_ < 0) {
        return 0;
    }
    const int result = ::close(out_fd_) == 0 || errno == EINTR ? 0 : errno;
    out_fd_ = -1;
    return result;
}

void PrinterJob::Reap() {
    // Forgotten by the end actions while the ended command still holds its number.
    RegisterPrintCommand(0);
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done < 0) {
        status = W_EXITCODE(127, 0);  // no longer ours to wait for: counted as failed
    }
    exit_status_ = ShellExitStatus(status);
    child_ = -1;
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    RestoreSigpipe();
}

bool PrinterJob::CommandEnded(bool wait) {
    siginfo_t info{};
    int result;
    // Looked at without reaping it: see Reap.
    while ((result = ::waitid(P_PID, static_cast<id_t>(child_), &info,
                              WEXITED | WNOWAIT | (wait ? 0 : WNOHANG))) < 0 &&
           errno == EINTR) {
    }
    return result < 0 || info.si_pid == child_;
}

std::optional<int> PrinterJob::CommandStatus() {
    if (child_ > 0 && CommandEnded(false)) {
        Reap();
    }
    return exit_status_;
}

void PrinterJob::Cancel() {
    CloseOutput();
    if (child_ <= 0) {
        return;
    }
    ::kill(-child_, SIGTERM);
    // A command that ignores SIGTERM is not allowed to hold the program.
    for (int waited_ms = 0; waited_ms < 1000 && !CommandStatus(); waited_ms += 10) {
        ::usleep(10000);
    }
    if (child_ > 0) {
        ::kill(-child_, SIGKILL);
        CommandEnded(true);
        Reap();
    }
}

void PrinterJob::RestoreSigpipe() {
    if (sigpipe_saved_) {
        ::sigaction(SIGPIPE, &old_sigpipe_, nullptr);
        sigpipe_saved_ = false;
    }
}

}  // namespace quire
