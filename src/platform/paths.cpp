#include "platform/paths.h"

#include <filesystem>
#include <system_error>

namespace quire {

std::string QualifyPath(const std::string& name) {
    std::error_code error;
    // An empty name names nothing in the current directory: the directory and its separator,
    // so that what is added to it stays a name in there.
    const std::filesystem::path full = name.empty()
                                           ? std::filesystem::current_path(error) / ""
                                           : std::filesystem::absolute(name, error);
    if (error) {
        return name;
    }
    return full.lexically_normal().string();
}

std::string UserBaseDirectory(const std::string& variable, const std::string& home,
                              const std::string& below_home) {
    if (variable.starts_with('/')) {
        return variable;
    }
    return home.starts_with('/') ? home + "/" + below_home : std::string();
}

std::string::size_type ExtensionDot(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    std::string::size_type dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has them at 1 and 3, giving
    // npos.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string::npos;
    }
    return dot;
}

}  // namespace quire
