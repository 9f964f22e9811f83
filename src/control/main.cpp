#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/terminal_screen.h"
#include "control/program.h"
#include "platform/ends.h"
#include "platform/environment.h"

namespace {

// The terminal the program runs in, taken over when there is something to show and handed
// back before the program's messages and at every end.
class TerminalScreens : public quire::ScreenProvider {
  public:
    quire::Screen* Open(std::string& error) override {
        if (!screen_) {
            screen_ = quire::TerminalScreen::Open(error);
        }
        return screen_.get();
    }
    void Release() override {
        if (screen_) {
            screen_->Restore();
        }
    }

  private:
    std::unique_ptr<quire::TerminalScreen> screen_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before anything else, so that no end can pass them by; the locale first, as it decides
    // how names are written in messages.
    quire::TakeUsersLocale();
    quire::InstallEndActions();
    int status = 0;
    {
        TerminalScreens screens;
        status = quire::RunProgram(std::vector<std::string>(argv, argv + argc),
                                   quire::ProcessEnvironment(), screens, stdout, stderr);
    }
    quire::RunEndActions();
    return status;
}
