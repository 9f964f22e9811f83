#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/process.h"
#include "control/program.h"

namespace {

// Until the terminal is available, no newsletter can be shown.
class NoTerminal : public quire::ScreenProvider {
  public:
    quire::Screen* Open(std::string& error) override {
        error = "quire: showing a newsletter needs a terminal";
        return nullptr;
    }
    void Release() override {}
};

}  // namespace

int main(int argc, char** argv) {
    std::atexit(quire::RemoveExtracted);
    NoTerminal screens;
    return quire::RunProgram(std::vector<std::string>(argv, argv + argc), screens, stdout);
}
