/*
 * Gathers candidate files from a folder tree or a list of names, each with the size, time, inode
 * and device that stat gives. WalkDirectory and WalkNames open a starting folder and hand its
 * descriptor to WalkFolder, which keeps a stack of open folders instead of recursing and reaches
 * the entries below through openat and fstatat. What is found and what is skipped goes into one
 * WalkResult, so a folder that fails to open is counted and the walk goes on. No file's content is
 * read here.
 */
#include "library/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/unique_fd.h"

namespace quire {

namespace {

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    // Strictly longer, so a file called just ".txt" does not match and the subtraction cannot
    // wrap: for "a.nws", 5 > 4 and the tail starts at 1.
    return name.size() > suffix.size() &&
           EqualsNoCase(name.substr(name.size() - suffix.size()), suffix);
}

constexpr std::array<std::string_view, 12> kArchiveSuffixes = {
    ".zip", ".lzh", ".lha", ".7z", ".tar", ".tgz", ".tar.gz", ".tbz", ".tbz2", ".tar.bz2",
    ".txz", ".tar.xz"};

FoundFile Found(std::string where, const struct stat& st, bool named) {
    FoundFile file;
    file.where = std::move(where);
    file.named = named;
    file.size = static_cast<std::uint64_t>(st.st_size);
    // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    file.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    file.inode = st.st_ino;
    file.device = st.st_dev;
    return file;
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder is the root of a walk whose paths carry no prefix; a "/" in front would make
    // them absolute.
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folders still to walk: each open, with its path as shown.
struct Folder {
    // Held open while it waits, so a folder renamed in the meantime is still the one walked.
    UniqueFd fd;
    std::string where;
};

// Depth first: a folder's own files come before those of its subfolders, and with subfolders a and
// b, b is pushed first, so a and all below it are walked before b.
void WalkFolder(UniqueFd root, const std::string& root_where, WalkResult& result) {
    std::vector<Folder> pending;
    pending.push_back(Folder{std::move(root), root_where});
    while (!pending.empty()) {
        Folder folder = std::move(pending.back());
        pending.pop_back();
        // On failure the descriptor is not taken over, so folder.fd still owns it.
        DIR* dir = ::fdopendir(folder.fd.get());
        if (dir == nullptr) {
            ++result.folders_unreadable;
            continue;
        }
        folder.fd.Release();  // the stream owns it now
        std::vector<std::string> names;
        std::vector<std::string> folders;
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            if (entry->d_type == DT_DIR) {
                folders.emplace_back(name);
            } else if (entry->d_type == DT_UNKNOWN) {
                // Some file systems give no type, so it is asked for here without following links;
                // a link to a folder thus falls to the name test, and the S_ISREG test below drops
                // it.
                struct stat st {};
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode)) {
                    folders.emplace_back(name);
                } else if (IsCandidateName(name)) {
                    names.emplace_back(name);
                }
            } else if (IsCandidateName(name)) {
                names.emplace_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            struct stat st {};
            // Through a link to a regular file; a link to a folder is never followed.
            if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
                result.files.push_back(Found(Join(folder.where, name), st, false));
            }
        }
        // Walked in byte order: pushed last to first.
        std::sort(folders.begin(), folders.end());
        for (auto name = folders.rbegin(); name != folders.rend(); ++name) {
            // Opened relative to dir, which therefore has to stay open until this loop ends.
            UniqueFd fd(::openat(::dirfd(dir), name->c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd) {
                // A link found as DT_UNKNOWN is no folder to walk, nor unreadable.
                if (errno != ELOOP && errno != ENOTDIR) {
                    ++result.folders_unreadable;
                }
                continue;
            }
            pending.push_back(Folder{std::move(fd), Join(folder.where, *name)});
        }
        ::closedir(dir);
    }
}

}  // namespace

bool IsIssueName(std::string_view name) {
    return EndsWithNoCase(name, ".nws") || EndsWithNoCase(name, ".txt");
}

bool IsCandidateName(std::string_view name) {
    if (IsIssueName(name)) {
        return true;
    }
    return std::any_of(kArchiveSuffixes.begin(), kArchiveSuffixes.end(),
                       [&](std::string_view suffix) { return EndsWithNoCase(name, suffix); });
}

WalkResult WalkDirectory(const std::string& dir) {
    WalkResult result;
    // No O_NOFOLLOW here: the starting folder may itself be a link, unlike those below it.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        ++result.folders_unreadable;
        return result;
    }
    WalkFolder(std::move(fd), "", result);
    return result;
}

WalkResult WalkNames(const std::vector<std::string>& names) {
    WalkResult result;
    for (const std::string& name : names) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            ++result.names_skipped;
        } else if (S_ISREG(st.st_mode)) {
            // Taken without a name test, and once for each time it is named.
            result.files.push_back(Found(name, st, true));
        } else if (S_ISDIR(st.st_mode)) {
            UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd) {
                ++result.folders_unreadable;
                continue;
            }
            // "news//" becomes "news" and "/" stays whole; "./" becomes "." and then empty, so its
            // files show as "a.nws".
            std::string where = name;
            while (where.size() > 1 && where.back() == '/') {
                where.pop_back();
            }
            WalkFolder(std::move(fd), where == "." ? "" : where, result);
        } else {
            ++result.names_skipped;
        }
    }
    return result;
}

}  // namespace quire
