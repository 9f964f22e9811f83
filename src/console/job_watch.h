#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/progress.h"

namespace quire {

// How a watched job is to go on: on, cancelled by Esc, or cancelled because the user ends the
// program (Alt+X, F3), which the job's caller passes up as every screen does.
enum class JobVerdict { kGoOn, kCancel, kEndProgram };

// Watches over one long job on a screen, so that the job never holds the keyboard. The job
// tells it its progress through Advance, as often as it likes: a call costs a few
// instructions until it is time to look again, and the job must call at least every
// kPollMs or so (every line, or every block of a few dozen kilobytes, is plenty). The watch
//  - reads the keyboard, without waiting, every kPollMs: Esc cancels the job, Alt+X and F3
//    cancel it and end the program, a new size of the screen lays the screen out again at
//    once (lay_out, which draws the screen under the job), Ctrl+L draws the whole screen
//    again, and every other key is dropped, as typed into a job that does not take keys;
//  - from kShowAfterMs after it was made, shows the job's progress until the job ends: the
//    status line " label: 42 of 100 MB" (ProgressLine), or whatever show draws, again only
//    when its text would change and at most every kRedrawMs.
// Once the verdict is not kGoOn it stays so, and Advance answers false: the job stops, undoes
// what must not stay, and its caller says how it ended. Nothing is written on the screen
// before kShowAfterMs; once shown() the caller draws its own status line again.
class JobWatch final : public JobProgress {
  public:
    // Draws the screen under the job again at the screen's new size.
    using LayOut = std::function<void()>;
    // Draws the job's progress, done of total bytes.
    using Show = std::function<void(std::uint64_t done, std::uint64_t total)>;

    static constexpr int kPollMs = 10;
    static constexpr int kShowAfterMs = 500;
    static constexpr int kRedrawMs = 100;

    // The progress shown on the status line as " label: 42 of 100 MB".
    JobWatch(Screen& screen, std::string label, LayOut lay_out = {});
    // The progress drawn by show, which draws it again after a resize too.
    JobWatch(Screen& screen, Show show, LayOut lay_out);
    // The same for a job that ran before the screen was there, since started: its progress
    // shows kShowAfterMs after that, and the first Advance looks at once.
    JobWatch(Screen& screen, Show show, LayOut lay_out,
             std::chrono::steady_clock::time_point started);

    // The job has done done of total bytes; false when it is to stop.
    bool Advance(std::uint64_t done, std::uint64_t total) override;

    // For a job that waits on a descriptor (a printer, a command): waits until fd is ready
    // for events (as poll takes them), for at most timeout_ms (-1: no limit), hearing the
    // keyboard and showing the progress last told meanwhile. True when fd is ready; false when
    // the time ran out or the job is to stop.
    bool Await(int fd, short events, int timeout_ms);

    JobVerdict verdict() const { return verdict_; }
    // Whether the progress has been drawn, over what the screen showed before.
    bool shown() const { return shown_; }

    // " label: done of total MB", in decimal megabytes rounded down, thousands separated by
    // commas: " Searching: 310 of 1,000 MB".
    static std::string ProgressLine(std::string_view label, std::uint64_t done,
                                    std::uint64_t total);

  private:
    using Clock = std::chrono::steady_clock;

    // Reads every key waiting and follows a resize; then shows the progress when it is due.
    void Look(Clock::time_point now);
    void HearKeys();
    void ShowProgress(Clock::time_point now, bool again);

    Screen& screen_;
    Show show_;
    LayOut lay_out_;
    std::string label_;
    std::string line_;  // the progress line last drawn
    Clock::time_point started_;
    Clock::time_point next_look_;
    Clock::time_point drawn_at_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t done_at_clock_ = 0;  // done when the clock was last read
    int calls_since_clock_ = 0;
    bool shown_ = false;
    JobVerdict verdict_ = JobVerdict::kGoOn;
};

}  // namespace quire
