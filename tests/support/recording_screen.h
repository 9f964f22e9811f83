#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/memory_screen.h"

namespace quire::testing {

// An in-memory screen that notes what the status line said, and the whole screen, each time a
// key was read, to see what a screen showed while it waited.
class RecordingScreen : public MemoryScreen {
  public:
    using MemoryScreen::MemoryScreen;

    unsigned char ReadKeyByte() override {
        std::string status = Text(Rows() - 1, 1, kScreenColumns - 1);  // the status text
        status.erase(status.find_last_not_of(' ') + 1);
        status_at_key.push_back(status);
        screen_at_key.push_back(static_cast<const MemoryScreen&>(*this));
        return MemoryScreen::ReadKeyByte();
    }

    std::vector<std::string> status_at_key;
    std::vector<MemoryScreen> screen_at_key;
};

// A screen that runs a step of the test each time a key is read, to look at the directory
// while the program waits, or change it.
class WatchingScreen : public MemoryScreen {
  public:
    using MemoryScreen::MemoryScreen;
    std::function<void()> on_key;
    unsigned char ReadKeyByte() override {
        if (on_key) {
            on_key();
        }
        return MemoryScreen::ReadKeyByte();
    }
};

}  // namespace quire::testing
