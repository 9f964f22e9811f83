#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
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

}  // namespace quire::testing
