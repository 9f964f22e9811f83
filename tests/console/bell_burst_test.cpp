/*
 * Asks a fresh BellBurst about beeps at chosen times and checks which ones sound, without waiting
 * on a real clock.
 */
#include "console/bell_burst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quire {
namespace {

// The gap is measured from the last request, heard or silent: at 0, 99 and 198 the third stays
// silent though it comes 198 ms after the only beep heard, while exactly 100 ms apart counts as a
// new burst.
TEST(BellBurst, ABurstRingsOnce) {
    struct {
        const char* name;
        std::vector<int> at_ms;  // when each beep is asked for
        std::string heard;       // per beep: x heard, . silent
    } cases[] = {
        {"one", {0}, "x"},
        {"a paste at once", {0, 0, 0, 0, 0}, "x...."},
        {"a held key, every 90 ms", {0, 90, 180, 270, 360, 450}, "x....."},
        {"apart by the gap", {0, 100, 200}, "xxx"},
        {"just within the gap", {0, 99, 198}, "x.."},
        {"a pause ends the burst", {0, 50, 300, 310}, "x.x."},
        {"keys typed one by one", {0, 400, 800}, "xxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BellBurst bell;
        const BellBurst::Clock::time_point start{std::chrono::seconds(1000)};
        std::string heard;
        for (int ms : c.at_ms) {
            heard += bell.Sounds(start + std::chrono::milliseconds(ms)) ? 'x' : '.';
        }
        EXPECT_EQ(heard, c.heard);
    }
}

}  // namespace
}  // namespace quire
