#pragma once

// What the end-to-end timings share: the builds they time, a newsletter whose Start section is
// long, and the load of the machine they ran on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/reading_model.h"
#include "support/lines.h"

#ifndef QUIRE_RELEASE_BINARY
#define QUIRE_RELEASE_BINARY ""
#endif

namespace quire::testing::e2e {

// One build of the program to time.
struct TimedBuild {
    const char* name;
    std::string program;
};

inline void PrintTo(const TimedBuild& build, std::ostream* os) {
    *os << build.name;
}

// This build, and the release build beside it.
inline auto TimedBuilds() {
    return ::testing::Values(TimedBuild{"this_build", QUIRE_BINARY},
                             TimedBuild{"release_build", QUIRE_RELEASE_BINARY});
}

inline std::string TimedBuildName(const ::testing::TestParamInfo<TimedBuild>& param_info) {
    return param_info.param.name;
}

// Why the build cannot be timed here, or nothing.
inline std::string NotTimed(const TimedBuild& build) {
    namespace fs = std::filesystem;
    if (build.program.empty() || !fs::exists(build.program)) {
        return "no program at \"" + build.program + "\" (make build makes the release one)";
    }
    if (build.program != QUIRE_BINARY && fs::equivalent(build.program, QUIRE_BINARY)) {
        return "the release build is this build";
    }
    return {};
}

// A newsletter whose Start section holds lines lines "line 0000001" on, line special (from 1)
// being special_text instead when it is given, and then one short section.
inline std::string LongStartNewsletter(long lines, long special = 0,
                                       std::string_view special_text = {}) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(lines) * 14 + 200);
    char line[32];
    for (long i = 1; i <= lines; ++i) {
        if (i == special) {
            bytes.append(special_text).append("\r\n");
        } else {
            std::snprintf(line, sizeof line, "line %07ld\r\n", i);
            bytes += line;
        }
    }
    return bytes + CrLfLines({kSectionRule, "Closing", kSectionRule, "The end."});
}

// How long a timed step may take before the test gives up on it.
inline constexpr std::chrono::milliseconds kTimedBound = std::chrono::seconds(60);

// Sends keys and gives the milliseconds until the status line reads status, or -1 when it did
// not within kTimedBound.
inline long MillisecondsUntilStatus(PtyTerminal& term, std::string_view keys,
                                    const std::string& status) {
    const auto started = PtyTerminal::Clock::now();
    term.SendKeys(keys);
    const bool shown = term.WaitUntil([&] { return StatusRow(term) == status; }, kTimedBound);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        PtyTerminal::Clock::now() - started);
    return shown ? static_cast<long>(elapsed.count()) : -1;
}

// Esc back to the list and Esc again: the program ends as it should.
inline void LeaveViewerAndProgram(PtyTerminal& term) {
    term.Esc();
    ASSERT_TRUE(term.WaitForText(0, " Sections ")) << term.ScreenText();
    term.Esc();
    EXPECT_EQ(term.WaitExit(), 0);
}

// The load average of the last 1, 5 and 15 minutes, as the kernel gives it.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace quire::testing::e2e
