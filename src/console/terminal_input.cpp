// The terminal screen's input: bytes read from the tty, waits, and the key decoder fed.

#include "console/terminal_screen.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "console/console.h"
#include "console/terminal_resize.h"

namespace quire {

namespace {

int ElapsedMilliseconds(std::chrono::steady_clock::time_point& since) {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
    since += elapsed;  // the fraction left over counts towards the next time
    return static_cast<int>(std::min<long long>(elapsed.count(), 1 << 30));
}

}  // namespace

bool TerminalScreen::Pump(int timeout_ms, bool follow_resize, pollfd* other) {
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {}};
    if (other != nullptr) {
        fds[1] = *other;
        fds[1].revents = 0;
    }
    sigset_t resize_only;
    sigset_t previous;
    sigemptyset(&resize_only);
    sigaddset(&resize_only, SIGWINCH);
    // SIGWINCH is held off between looking at the flag and waiting, and let in only during
    // the wait, so that a resize cannot slip in unnoticed before a long wait.
    sigprocmask(SIG_BLOCK, &resize_only, &previous);
    if (follow_resize && ResizePending()) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        FollowResize();
        return false;
    }
    timespec wait{};
    if (timeout_ms >= 0) {
        wait.tv_sec = timeout_ms / 1000;
        wait.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    }
    const int ready =
        ppoll(fds, other != nullptr ? 2 : 1, timeout_ms < 0 ? nullptr : &wait, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    const bool other_ready = ready > 0 && other != nullptr && fds[1].revents != 0;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        unsigned char bytes[256];
        const ssize_t n = read(in_fd_, bytes, sizeof bytes);
        if (n > 0) {
            // Bytes end a wait by themselves: no time has passed for the decoder.
            decoder_.Receive(std::string_view(reinterpret_cast<const char*>(bytes),
                                              static_cast<std::size_t>(n)));
            clock_ = std::chrono::steady_clock::now();
            TakeDecodedKeys();
            return other_ready;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            Hangup();
        }
    }
    decoder_.Elapse(ElapsedMilliseconds(clock_));
    TakeDecodedKeys();
    return other_ready;
}

void TerminalScreen::TakeDecodedKeys() {
    while (decoder_.HasBytes()) {
        // The decoder gives whole keys: an extended key's scan code is there with its prefix.
        const unsigned char first = decoder_.TakeByte();
        const bool extended = first == 0 || first == 0xE0;
        const unsigned char second = extended ? decoder_.TakeByte() : 0;
        const KeyCode key = extended ? static_cast<KeyCode>(0x100 + second) : first;
        const bool pointer = first == 0 && IsScreenEvent(key);
        PointerReport report;
        if (pointer) {
            report = decoder_.TakePointer();
            report.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 clock_.time_since_epoch())
                                 .count();
        }
        // While the terminal is too small only the keys that end the program count.
        if (too_small_ && key != kKeyAltX && key != kKeyF3) {
            continue;
        }
        if (key == kKeyCtrlZ) {
            StopForShell();
            continue;
        }
        ready_.push_back(ReadyByte{first, false});
        if (extended) {
            ready_.push_back(ReadyByte{second, pointer});
            if (pointer) {
                pointers_.push_back(report);
            }
        }
    }
}

unsigned char TerminalScreen::TakeReadyByte() {
    const ReadyByte next = ready_.front();
    ready_.pop_front();
    if (next.pointer) {
        last_pointer_ = pointers_.front();
        pointers_.pop_front();
    }
    return next.byte;
}

void TerminalScreen::Hangup() {
    // The terminal is gone (and SIGHUP, which would have ended the program, was ignored):
    // the end actions run at exit.
    Restore();
    std::exit(1);
}

unsigned char TerminalScreen::ReadKeyByte() {
    if (!open_ || suspended_) {
        return 0x1B;  // no keyboard: Esc, which every screen leaves by
    }
    while (ready_.empty()) {
        // A new size is told once the keys typed before it have been read.
        if (relayout_due_ && !too_small_) {
            relayout_due_ = false;
            ready_.push_back(ReadyByte{0, false});
            ready_.push_back(ReadyByte{static_cast<unsigned char>(kKeyResized - 0x100), false});
            break;
        }
        Flush();
        Pump(decoder_.TimeToDecision(), true);
    }
    return TakeReadyByte();
}

bool TerminalScreen::KeyWaiting() {
    if (!open_ || suspended_) {
        return false;
    }
    if (ready_.empty()) {
        Pump(0, false);
        // A sequence already begun is decided now, which takes at most the decision delay,
        // so that a lone Esc counts as waiting and bytes that give no key do not.
        while (ready_.empty() && decoder_.TimeToDecision() >= 0) {
            Pump(decoder_.TimeToDecision(), false);
        }
    }
    return !ready_.empty();
}

bool TerminalScreen::InputWaiting() {
    if (!open_ || suspended_) {
        return false;
    }
    if (ready_.empty() && !relayout_due_) {
        Pump(0, true);  // takes a new size already signalled, and nothing else
    }
    return KeyWaiting() || (relayout_due_ && !too_small_);
}

Wakeup TerminalScreen::WaitKeyOrReady(int fd, short events, int timeout_ms) {
    pollfd other{fd, events, 0};
    if (!open_ || suspended_) {
        return ::poll(&other, 1, timeout_ms) > 0 ? Wakeup::kReady : Wakeup::kTimeout;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!ready_.empty()) {
            return Wakeup::kKey;
        }
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        // A sequence already begun is decided by time too: a lone Esc must not wait on the job.
        const int decision = decoder_.TimeToDecision();
        if (decision >= 0 && (wait < 0 || decision < wait)) {
            wait = decision;
        }
        Flush();
        // A resize is followed once the job is over, when the screen can lay itself out.
        if (Pump(wait, false, &other)) {
            return Wakeup::kReady;
        }
        if (ready_.empty() && timeout_ms >= 0 && Clock::now() >= deadline) {
            return Wakeup::kTimeout;
        }
    }
}

}  // namespace quire
