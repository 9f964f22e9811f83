/*
 * Lists and matches plain files, and tests, enters and creates directories through POSIX calls.
 * Both file lookups draw on PlainFiles, which sorts the names it gathers, so their results do not
 * depend on the order the system returns entries. Failures show up as an empty list, an empty
 * optional, false or an errno value, depending on the function.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"

namespace quire {

namespace {

// The plain files of a directory (regular files, or links to one), in byte order; a name
// beginning with "." only when hidden ones are wanted.
std::vector<std::string> PlainFiles(const std::string& directory, bool hidden_too) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    // A directory that cannot be opened looks the same to callers as one without files.
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || (name[0] == '.' && (!hidden_too || name == "." || name == ".."))) {
            continue;
        }
        struct stat st {};
        // stat follows links, so a link to a regular file counts and a dangling one is dropped.
        if (::stat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ListPlainFiles(const std::string& directory) {
    return PlainFiles(directory, false);
}

bool MatchesNoCase(std::string_view name, std::string_view pattern) {
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern[0] == '*') {
        // The bound includes name.size(), so '*' may take nothing or the whole name. For "a.txt"
        // and "*.TXT", skip 1 leaves ".txt", which matches the rest.
        for (std::size_t skip = 0; skip <= name.size(); ++skip) {
            if (MatchesNoCase(name.substr(skip), pattern.substr(1))) {
                return true;
            }
        }
        return false;
    }
    return !name.empty() && AsciiUpper(name[0]) == AsciiUpper(pattern[0]) &&
           MatchesNoCase(name.substr(1), pattern.substr(1));
}

std::optional<std::string> FindPlainFileNoCase(const std::string& directory,
                                               std::string_view name) {
    for (std::string& file : PlainFiles(directory, true)) {
        if (EqualsNoCase(file, name)) {
            return std::move(file);
        }
    }
    return std::nullopt;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ChangeDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

int MakePrivateDirectories(const std::string& path) {
    if (path.empty() || IsDirectory(path)) {
        return 0;
    }
    const std::string::size_type slash = path.find_last_of('/');
    // A slash at position 0 is the root, which needs no making, so the recursion stops there.
    if (slash != std::string::npos && slash > 0) {
        // Parents come first because mkdir makes only the last component: "a/b/c" makes "a", then
        // "a/b", then itself.
        if (const int error = MakePrivateDirectories(path.substr(0, slash))) {
            return error;
        }
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        return 0;
    }
    // Saved at once, because the stat inside IsDirectory can overwrite errno.
    const int error = errno;
    // Also reached when another process makes the directory after the check above, or for "a/b/",
    // whose recursion has just made "a/b"; both count as success.
    if (error == EEXIST) {
        return IsDirectory(path) ? 0 : ENOTDIR;  // taken by a file: no directory can be there
    }
    return error;
}

}  // namespace quire
