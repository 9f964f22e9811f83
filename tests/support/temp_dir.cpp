/*
 * Gives each test its own scratch directory through mkdtemp and moves whole files in and out as
 * raw bytes, with TempDir::Write going through the free WriteFile.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quire::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quire-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards, as in
    // "quire-a1B2c3".
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing, which would end
    // the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
    std::filesystem::path file = path_ / name;
    WriteFile(file, bytes);
    return file.string();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, because the stream stays in its failed state through the
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // If the open failed, the first iterator already equals the end one, which gives the empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quire::testing
