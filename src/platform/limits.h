#pragma once

#include <cstdint>

namespace quire {

// The largest newsletter the system takes out of an archive: 256 MiB. A member that declares
// more is refused before a byte is written, so a small archive cannot fill a disk, and no
// member's data is read past its declared size.
inline constexpr std::uint64_t kMaxIssueBytes = std::uint64_t{256} * 1024 * 1024;

}  // namespace quire
