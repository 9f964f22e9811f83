#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace quire {

namespace {

// The file a path finally names, links followed; the path itself when nothing is there yet.
int Resolve(const std::string& path, std::string& resolved) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) {
        resolved = buffer;
        return 0;
    }
    struct stat st {};
    if (errno == ENOENT && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        resolved = path;
        return 0;
    }
    return errno;
}

// The new content in a new file beside target, its mode that of the file it replaces.
int WriteBeside(const std::string& target, std::string_view bytes, std::string& written) {
    const std::string::size_type slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<char> name_template(directory.begin(), directory.end());
    for (char c : "." + base + ".XXXXXX") {
        name_template.push_back(c);
    }
    name_template.push_back('\0');
    const UniqueFd fd(::mkostemp(name_template.data(), O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    written = name_template.data();
    struct stat st {};
    int error = 0;
    if (::stat(target.c_str(), &st) == 0) {
        // A group the user is no member of cannot be given: the file then takes the user's.
        (void)::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) {
            error = errno;
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd.get(), 0666 & ~mask) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = WriteAll(fd.get(), bytes);
    }
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(written.c_str());
    }
    return error;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only a regular file is read.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
    std::string target;
    if (const int error = Resolve(path, target)) {
        return error;
    }
    std::string written;
    if (const int error = WriteBeside(target, bytes, written)) {
        return error;
    }
    if (::rename(written.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(written.c_str());
        return error;
    }
    return 0;
}

}  // namespace quire
