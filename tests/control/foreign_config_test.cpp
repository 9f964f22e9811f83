// A QUIRE.INI that is not the user's own comes with the newsletters of a directory from anyone:
// its Printer= and Editor= must never run or be written to, through the whole program.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "control/program.h"
#include "reader/browser.h"
#include "support/lines.h"
#include "support/posix.h"
#include "support/recording_screen.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::RecordingScreen;
using testing::TempDir;

class RecordingScreens : public ScreenProvider {
  public:
    Screen* Open(std::string&) override { return &screen; }
    void Release() override {}
    RecordingScreen screen{25};
};

// Runs the program in dir on FIDO1227.NWS with nothing on PATH and no editor named by the
// environment, so that neither a print queue nor the default editor can be found.
void RunIn(const fs::path& dir, RecordingScreens& screens) {
    const fs::path old_cwd = fs::current_path();
    const char* old_path = std::getenv("PATH");
    const std::string saved_path = old_path != nullptr ? old_path : "";
    TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    fs::current_path(dir);
    std::FILE* out = std::tmpfile();
    RunProgram({"quire", "FIDO1227.NWS"}, UserEnvironment{}, screens, out, stderr);
    std::fclose(out);
    fs::current_path(old_cwd);
    ::setenv("PATH", saved_path.c_str(), 1);
}

TEST(ForeignQuireIni, PrinterAndEditorDoNotRun) {
    const std::string kNotice = std::string(" ") + kCommandsIgnoredNotice;
    const std::string kNoQueue = " Print failed: no lp or lpr to print with";
    const std::string kNoEditor = " Editor failed: Q.EXE not found";
    struct {
        const char* name;
        int (*prepare)(const char* path);  // what makes the file as the case needs it
        const char* keys;                  // each followed by a pause: typed after its job
        bool commands_run;
        std::vector<std::string> said;  // the status line as each key is read
    } cases[] = {
        {"own_file_runs_them",
         nullptr,
         "PC\x1b",
         true,
         {kBrowserStatus, " Printed 2 lines to |: > printed", kBrowserStatus}},
        {"owned_by_another_user",
         testing::GiveToAnotherUser,
         "PPC\x1b",
         false,
         {kBrowserStatus, kNotice, kNoQueue, kNoEditor}},
        {"group_writable",
         testing::MakeGroupWritable,
         "CCP\x1b",
         false,
         {kBrowserStatus, kNotice, kNoEditor, kNoQueue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("FIDO1227.NWS", CrLfLines({"Masthead", std::string(72, '=')}));
        // Shell built-ins only, as nothing is on PATH; "#" leaves out the file name the
        // editor is given.
        const std::string ini = dir.Write(
            "QUIRE.INI", CrLfLines({"[OS/2]", "Printer=|: > printed", "Editor=: > edited #"}));
        if (!testing::Prepare(ini, c.prepare)) {
            continue;
        }
        RecordingScreens screens;
        for (const char* k = c.keys; *k != '\0'; ++k) {
            screens.screen.PushKeys(std::string(1, *k));
            screens.screen.PushPause();
        }
        RunIn(dir.path(), screens);
        // The first status is read before the browser draws: the screen was still blank.
        std::vector<std::string> said = screens.screen.status_at_key;
        ASSERT_FALSE(said.empty());
        said.front() = kBrowserStatus;
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(fs::exists(dir.path() / "printed"), c.commands_run);
        EXPECT_EQ(fs::exists(dir.path() / "edited"), c.commands_run);
    }
}

}  // namespace
}  // namespace quire
