#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/ascii.h"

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
    Close();
}

bool PrinterJob::Open(const std::string& device) {
    Close();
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
            return false;
        }
        char* const argv[] = {program.data(), nullptr};
        return OpenCommand(program.c_str(), argv);
    }
    if (device.empty()) {
        return false;
    }
    stream_ = std::fopen(device.c_str(), "w");
    return stream_ != nullptr;
}

bool PrinterJob::OpenCommand(const char* program, char* const argv[]) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    // A command that stops reading must end the job, not the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigpipe_saved_ = ::sigaction(SIGPIPE, &ignore, &old_sigpipe_) == 0;

    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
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
    ::close(fds[0]);
    if (child_ < 0) {
        ::close(fds[1]);
        Close();
        return false;
    }
    stream_ = ::fdopen(fds[1], "w");
    if (stream_ == nullptr) {
        ::close(fds[1]);
        Close();
        return false;
    }
    return true;
}

void PrinterJob::Close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (child_ > 0) {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child_ = -1;
    if (sigpipe_saved_) {
        ::sigaction(SIGPIPE, &old_sigpipe_, nullptr);
        sigpipe_saved_ = false;
    }
}

}  // namespace quire
