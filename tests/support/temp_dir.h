#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quire::testing {

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file of the directory and returns the file's full path.
    std::string Write(const std::string& name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

// Makes a directory the current one while it lives, and the one before current again after.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path old_;
};

// Writes bytes to a file, replacing it.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The whole content of a file, or an empty string if it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace quire::testing
