#include "console/job_watch.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "support/memory_screen.h"

namespace quire {
namespace {

using Clock = std::chrono::steady_clock;

// Tells the watch some progress again and again, as a job does, until it says stop or the
// time runs out; returns how long that took.
Clock::duration RunJob(JobWatch& watch, std::chrono::milliseconds limit,
                       std::uint64_t done = 42000000, std::uint64_t total = 100000000) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < limit && watch.Advance(done, total)) {
    }
    return Clock::now() - start;
}

// The status line's text, without the blanks after it.
std::string Status(const MemoryScreen& screen) {
    std::string text = screen.Text(screen.Rows() - 1, 1);
    return text.erase(text.find_last_not_of(' ') + 1);
}

TEST(JobWatch, KeysDuringAJob) {
    struct {
        const char* name;
        unsigned key;
        JobVerdict verdict;
    } cases[] = {
        {"esc_cancels", kKeyEsc, JobVerdict::kCancel},
        {"alt_x_ends", kKeyAltX, JobVerdict::kEndProgram},
        {"f3_ends", kKeyF3, JobVerdict::kEndProgram},
        {"others_are_dropped", 'X', JobVerdict::kGoOn},
        {"ctrl_l_draws_the_screen_again", kKeyCtrlL, JobVerdict::kGoOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreen screen;
        screen.PushKey('A');  // typed into the job: dropped
        screen.PushPause();
        screen.PushKey(c.key);
        JobWatch watch(screen, "Searching");
        const Clock::duration took = RunJob(watch, std::chrono::milliseconds(400));
        EXPECT_EQ(watch.verdict(), c.verdict);
        EXPECT_EQ(screen.pending_keys(), 0u);
        EXPECT_TRUE(screen.beeps().empty());
        EXPECT_EQ(screen.repaints(), c.key == kKeyCtrlL ? 1 : 0);
        if (c.verdict != JobVerdict::kGoOn) {
            // The key came after the pause and was heard within a few polls.
            EXPECT_GE(took, std::chrono::milliseconds(MemoryScreen::kPauseMs));
            EXPECT_LT(took, std::chrono::milliseconds(MemoryScreen::kPauseMs + 100));
            EXPECT_FALSE(watch.Advance(0, 1)) << "a stopped job stays stopped";
        }
    }
}

// Before half a second nothing is drawn; from then on the status line shows the progress.
TEST(JobWatch, ShowsProgressAfterHalfASecond) {
    MemoryScreen screen;
    ShowStatus(screen, " before");
    JobWatch watch(screen, "Extracting FIDO1227.NWS");
    RunJob(watch, std::chrono::milliseconds(JobWatch::kShowAfterMs - 100));
    EXPECT_EQ(Status(screen), " before");
    EXPECT_FALSE(watch.shown());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    RunJob(watch, std::chrono::milliseconds(50));
    EXPECT_TRUE(watch.shown());
    EXPECT_EQ(Status(screen), " Extracting FIDO1227.NWS: 42 of 100 MB");
    RunJob(watch, std::chrono::milliseconds(JobWatch::kRedrawMs + 20), 310000000, 1000000000);
    EXPECT_EQ(Status(screen), " Extracting FIDO1227.NWS: 310 of 1,000 MB");
}

// A new size during the job lays the screen out at once, and the progress is drawn over it.
TEST(JobWatch, FollowsAResizeAtOnce) {
    MemoryScreen screen;
    int laid_out = 0;
    JobWatch watch(screen, "Searching", [&] {
        ++laid_out;
        ShowStatus(screen, " the screen under the job");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(JobWatch::kShowAfterMs));
    RunJob(watch, std::chrono::milliseconds(20));
    ASSERT_TRUE(watch.shown());
    screen.PushResize(30, 100);
    RunJob(watch, std::chrono::milliseconds(50));
    EXPECT_EQ(laid_out, 1);
    EXPECT_EQ(screen.Rows(), 30);
    EXPECT_EQ(Status(screen), " Searching: 42 of 100 MB");
    EXPECT_EQ(watch.verdict(), JobVerdict::kGoOn);
}

// A job that waits on a descriptor hears the keyboard meanwhile.
TEST(JobWatch, AwaitHearsTheKeyboard) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    MemoryScreen screen;
    JobWatch watch(screen, "Printing");
    EXPECT_FALSE(watch.Await(fds[0], POLLIN, 60)) << "nothing to read: the time runs out";
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(watch.Await(fds[0], POLLIN, -1));
    char byte;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    screen.PushPause();
    screen.PushKey(kKeyEsc);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(watch.Await(fds[0], POLLIN, -1));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(watch.verdict(), JobVerdict::kCancel);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace quire
