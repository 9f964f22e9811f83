#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/ascii.h"

namespace quire {

std::vector<std::string> ListPlainFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        struct stat st {};
        if (::stat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool MatchesNoCase(std::string_view name, std::string_view pattern) {
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern[0] == '*') {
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

}  // namespace quire
