#pragma once

#include <chrono>
#include <optional>

namespace quire {

// Which beeps a terminal's one bell sounds: a beep that comes within kBurstGap of the beep
// before it belongs to the same burst and stays silent, so that a burst of ignored keys (a
// paste, a held key) rings once instead of once per key. The gap is measured from the beep
// asked for last, heard or not, so a burst rings once however long it goes on.
class BellBurst {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kBurstGap{100};

    // Whether a beep asked for at now is to be heard.
    bool Sounds(Clock::time_point now) {
        const bool sounds = !last_ || now - *last_ >= kBurstGap;
        last_ = now;
        return sounds;
    }

  private:
    std::optional<Clock::time_point> last_;
};

}  // namespace quire
