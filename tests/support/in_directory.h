#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace quire::testing {

// Runs run in cwd with a temporary file for the program's output, and gives back what was
// written there; the current directory is the test's own again afterwards.
inline std::string OutputInDirectory(const std::filesystem::path& cwd,
                                     const std::function<void(std::FILE*)>& run) {
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    std::FILE* file = std::tmpfile();
    run(file);
    std::rewind(file);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) {
        out.append(buf, n);
    }
    std::fclose(file);
    std::filesystem::current_path(old_cwd);
    return out;
}

}  // namespace quire::testing
