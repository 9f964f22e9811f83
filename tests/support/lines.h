#pragma once

#include <string>
#include <vector>

namespace quire::testing {

// The bytes of a newsletter or QUIRE.INI made of these lines, each ended by CR LF as DOS
// editors write them.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

}  // namespace quire::testing
