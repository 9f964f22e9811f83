#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace quire::testing {

// Whether a process has ended: gone, or a zombie that only its parent (perhaps an init that
// never reaps) still has to collect.
inline bool ProcessEnded(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 0; i < 3 && stat >> field; ++i) {
    }
    return field == "Z";
}

// Files that are not the user's own, as QUIRE.INI may be. Each returns 0, or -1 with errno set
// (EPERM where the test may not give a file away: it is then skipped).
inline int GiveToAnotherUser(const char* path) {
    return ::chown(path, ::geteuid() == 4242 ? 4243 : 4242, static_cast<gid_t>(-1));
}
inline int MakeGroupWritable(const char* path) {
    return ::chmod(path, 0664);
}

// Makes the file the user's own (mode 0644), then applies make_foreign when given. False when
// this system does not allow that (EPERM: the caller skips the case); any other failure fails
// the test.
inline bool Prepare(const std::string& path, int (*make_foreign)(const char*)) {
    if (::chmod(path.c_str(), 0644) == 0 &&
        (make_foreign == nullptr || make_foreign(path.c_str()) == 0)) {
        return true;
    }
    EXPECT_EQ(errno, EPERM) << path;
    std::printf("skipped for %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// Runs body where permissions hold: in this process for an ordinary user; for root, which
// reads every file, in a child process as the user "nobody" (65534), after the tree at root_dir
// was given to that user. The body's result, false when the child could not be made so.
inline bool WherePermissionsHold(const std::filesystem::path& root_dir,
                                 const std::function<bool()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    constexpr uid_t kNobody = 65534;
    std::error_code error;
    ::chown(root_dir.c_str(), kNobody, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_dir, error)) {
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child starts in the tree it was given: the directory the tests run in may lie
        // below one that only root may enter, and the body comes back to where it started.
        const bool ok = ::chdir(root_dir.c_str()) == 0 && ::setgid(kNobody) == 0 &&
                        ::setuid(kNobody) == 0 && body();
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace quire::testing
