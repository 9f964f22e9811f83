#pragma once

// Runs the program as a machine too busy to give it more than a sliver of its time would, so
// that a long job is still under way when a test looks at it, however fast the build is.

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quire::testing::e2e {

// While it lives, the program is stopped and let go in turn: it runs kRunMs of every
// kPeriodMs of the wall clock, which goes on meanwhile, so a job that needs a tenth of a
// second of its own time takes two seconds as seen from the keyboard and the screen. Let go
// before the program is waited for, so that no signal reaches a process id given again.
class SlowMachine {
  public:
    static constexpr int kRunMs = 1;
    static constexpr int kPeriodMs = 20;

    explicit SlowMachine(pid_t pid)
        : pid_(pid), thread_([this] {
              while (!done_.load()) {
                  ::kill(pid_, SIGCONT);
                  std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
                  if (done_.load()) {
                      break;
                  }
                  ::kill(pid_, SIGSTOP);
                  std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs - kRunMs));
              }
              ::kill(pid_, SIGCONT);
          }) {}
    ~SlowMachine() {
        done_.store(true);
        thread_.join();
    }
    SlowMachine(const SlowMachine&) = delete;
    SlowMachine& operator=(const SlowMachine&) = delete;

  private:
    pid_t pid_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace quire::testing::e2e
