#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/terminal_screen.h"
#include "control/process.h"
#include "control/program.h"

namespace {

// The terminal the program runs in, taken over when there is something to show and handed
// back before the program's messages and at every end.
class TerminalScreens : public quire::ScreenProvider {
  public:
    quire::Screen* Open(std::string& error) override {
        if (!screen_) {
            screen_ = quire::TerminalScreen::Open(error);
            if (screen_) {
                quire::TerminalScreen::InstallSignalHandlers(quire::RemoveExtractedAfterSignal);
            }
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
    std::atexit(quire::RemoveExtracted);
    TerminalScreens screens;
    return quire::RunProgram(std::vector<std::string>(argv, argv + argc), screens, stdout);
}
