/*
 * Keeps the keyboard heard and the progress drawn while a long job runs. Advance records the
 * progress and reads the clock just now and then; when a look is due, Look takes the waiting keys
 * first and draws afterwards. Await serves a job blocked on a descriptor, waiting in short slices
 * with a look before each. Both answer from verdict_, which is not set back once it has left
 * kGoOn.
 */
#include "console/job_watch.h"

#include <algorithm>
#include <utility>

#include "console/console.h"
#include "platform/decimal.h"

namespace quire {

namespace {

// The clock is read at most this often by the job's calls, by count or by progress, so that
// a job that calls for every line pays next to nothing for being watched.
constexpr int kCallsPerClock = 64;
constexpr std::uint64_t kBytesPerClock = 64 * 1024;
// A job waiting on a descriptor looks at the keyboard and a new size this often.
constexpr int kAwaitSliceMs = 50;

}  // namespace

JobWatch::JobWatch(Screen& screen, std::string label, LayOut lay_out)
    : screen_(screen), lay_out_(std::move(lay_out)), label_(std::move(label)) {
    started_ = screen_.Now();
    next_look_ = started_ + std::chrono::milliseconds(kPollMs);
}

JobWatch::JobWatch(Screen& screen, Show show, LayOut lay_out)
    : JobWatch(screen, std::move(show), std::move(lay_out), screen.Now()) {
    // Undoes the immediate look that the delegated constructor arranges, as this job has only just
    // begun.
    next_look_ = started_ + std::chrono::milliseconds(kPollMs);
    calls_since_clock_ = 0;
}

// The call counter starts full, so the first Advance makes it 65 and reads the clock, and
// next_look_ is already due by then.
JobWatch::JobWatch(Screen& screen, Show show, LayOut lay_out, Clock::time_point started)
    : screen_(screen),
      show_(std::move(show)),
      lay_out_(std::move(lay_out)),
      started_(started),
      next_look_(started),
      calls_since_clock_(kCallsPerClock) {}

std::string JobWatch::ProgressLine(std::string_view label, std::uint64_t done,
                                   std::uint64_t total) {
    std::string line = " ";
    line.append(label);
    line += ": " + Megabytes(done) + " of " + Megabytes(total) + " MB";
    return line;
}

bool JobWatch::Advance(std::uint64_t done, std::uint64_t total) {
    done_ = done;
    total_ = total;
    if (verdict_ != JobVerdict::kGoOn) {
        return false;
    }
    // If done falls back, the unsigned difference would wrap, so it counts as a full
    // kBytesPerClock and the clock is read. Otherwise steps of 100 bytes reach the clock on the
    // 64th call, and one step of 70,000 bytes does so at once.
    const std::uint64_t moved = done >= done_at_clock_ ? done - done_at_clock_ : kBytesPerClock;
    if (++calls_since_clock_ < kCallsPerClock && moved < kBytesPerClock) {
        return true;
    }
    calls_since_clock_ = 0;
    done_at_clock_ = done;
    const Clock::time_point now = screen_.Now();
    if (now >= next_look_) {
        Look(now);
    }
    return verdict_ == JobVerdict::kGoOn;
}

bool JobWatch::Await(int fd, short events, int timeout_ms) {
    const Clock::time_point deadline = screen_.Now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Look(screen_.Now());
        if (verdict_ != JobVerdict::kGoOn) {
            return false;
        }
        int wait = kAwaitSliceMs;
        // With 120 ms allowed, the waits are at most 50, 50 and 20 ms. A negative timeout leaves
        // the deadline unused.
        if (timeout_ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - screen_.Now());
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, wait));
        }
        if (screen_.WaitKeyOrReady(fd, events, wait) == Wakeup::kReady) {
            return true;
        }
        if (timeout_ms >= 0 && screen_.Now() >= deadline) {
            // A key that came during the last slice is still heard; the caller tells a timeout
            // from a cancelled job by verdict().
            Look(screen_.Now());
            return false;
        }
    }
}

void JobWatch::Look(Clock::time_point now) {
    next_look_ = now + std::chrono::milliseconds(kPollMs);
    HearKeys();
    if (verdict_ == JobVerdict::kGoOn) {
        ShowProgress(now, false);
    }
}

void JobWatch::HearKeys() {
    // Stops at the first key that ends the job, leaving later ones waiting for the caller.
    while (verdict_ == JobVerdict::kGoOn && screen_.InputWaiting()) {
        const KeyCode key = ReadKey(screen_);
        if (key == kKeyEsc) {
            verdict_ = JobVerdict::kCancel;
        } else if (key == kKeyAltX || key == kKeyF3) {
            verdict_ = JobVerdict::kEndProgram;
        } else if (key == kKeyResized) {
            if (lay_out_) {
                lay_out_();
            }
            // The new layout may have covered the progress, so it is drawn again whatever its age
            // or text.
            if (shown_) {
                ShowProgress(screen_.Now(), true);
            }
            screen_.Refresh();
        } else if (TakeScreenKey(screen_, key)) {
            screen_.Refresh();  // Ctrl+L: the whole screen drawn again at once
        }
    }
}

void JobWatch::ShowProgress(Clock::time_point now, bool again) {
    if (now - started_ < std::chrono::milliseconds(kShowAfterMs)) {
        return;
    }
    // Until shown_ is set, drawn_at_ holds no drawing time, so shown_ is tested first.
    if (!again && shown_ && now - drawn_at_ < std::chrono::milliseconds(kRedrawMs)) {
        return;
    }
    if (show_) {
        show_(done_, total_);
    } else {
        std::string line = ProgressLine(label_, done_, total_);
        if (!again && shown_ && line == line_) {
            return;
        }
        ShowStatus(screen_, line);
        line_ = std::move(line);
    }
    shown_ = true;
    drawn_at_ = now;
    screen_.Refresh();
}

}  // namespace quire
