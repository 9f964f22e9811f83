#include "index/checkpoints.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quire {
namespace {

// Every count of checkpoints reads back what was noted, on either side of the first ones'
// vector and of each block.
TEST(LineCheckpoints, KeepEveryOneNoted) {
    constexpr std::int64_t kOffset = 5'000'000'000;  // past 4 GiB: only distances are kept
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1024},
                                    std::size_t{1025}, std::size_t{1024 + 65536},
                                    std::size_t{1024 + 65536 + 1}, std::size_t{200000}}) {
        SCOPED_TRACE(count);
        LineCheckpoints checkpoints;
        for (std::size_t i = 0; i < count; ++i) {
            checkpoints.Add(kOffset, kOffset + 1 + static_cast<std::int64_t>(i) * 20000);
        }
        ASSERT_TRUE(checkpoints.whole());
        ASSERT_EQ(checkpoints.count(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(checkpoints.At(kOffset, i), kOffset + 1 + static_cast<std::int64_t>(i) * 20000)
                << "checkpoint " << i;
        }
    }
}

// A checkpoint further than 4 GiB from the piece's offset gives them all up, for good.
TEST(LineCheckpoints, GiveUpPastFourGiB) {
    LineCheckpoints checkpoints;
    checkpoints.Add(0, 100);
    checkpoints.Add(0, std::int64_t{0xFFFFFFFF});
    EXPECT_TRUE(checkpoints.whole());
    EXPECT_EQ(checkpoints.count(), 2u);
    checkpoints.Add(0, std::int64_t{0x100000000});
    EXPECT_FALSE(checkpoints.whole());
    EXPECT_EQ(checkpoints.count(), 0u);
    checkpoints.Add(0, 200);
    EXPECT_FALSE(checkpoints.whole());
    EXPECT_EQ(checkpoints.count(), 0u);
}

}  // namespace
}  // namespace quire
