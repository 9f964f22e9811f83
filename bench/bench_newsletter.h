#pragma once

#include <cstddef>
#include <cstdint>

namespace quire::bench {

// The newsletter that quire_bench measures and quire_gen writes: the same seed and size give
// the same bytes.
constexpr std::uint64_t kSeed = 1995;
constexpr std::size_t kBytes = std::size_t{100} << 20;

}  // namespace quire::bench
