#include "control/program.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chooser/chooser.h"
#include "console/console.h"
#include "control/process.h"
#include "index/newsletter.h"
#include "platform/paths.h"
#include "reader/browser.h"

namespace quire {

namespace {

// Linux runs the program in protected mode: the "[OS/2]" section of QUIRE.INI applies and
// newsletter paths are fully qualified.
constexpr PlatformMode kPlatformMode = PlatformMode::kProtectedMode;

constexpr char kUsageFormat[] =
    "\n"
    "QUIRE, a free Fidonews reader for OS/2 and DOS, with source.\n"
    "Compiled %s @ %s\n"
    "\n"
    " Usage:     QUIRE <filename> or <*>\n"
    "\n"
    " Examples:  QUIRE FIDO1227.NWS\n"
    "            QUIRE *\n"
    "\n"
    "Tired of articles by particular people?  Place their names, one\n"
    "per line, in QUIRE.INI in the current directory under the header\n"
    "[Assholes].  Tired of certain words or phrases?  Place them in\n"
    "QUIRE.INI in the current directory under the header [Exclude],\n"
    "one per line.  See the example that came with this program.\n"
    "\n"
    "Need more help?  Use The Source, Luke.\n"
    "\n"
    " Ostrel wuz here.\n";

Config LoadStartupConfig() {
    Config config;
    TextStream ini;
    if (ini.Open("QUIRE.INI")) {
        LoadConfig(&ini, kPlatformMode, config);
    }
    return config;
}

class Program {
  public:
    Program(ScreenProvider& screens, std::FILE* out) : screens_(screens), out_(out) {}

    int Run(const std::vector<std::string>& args) {
        config_ = LoadStartupConfig();
        if (args.size() <= 1) {
            Say(UsageText());
            return 0;
        }
        const std::string& name = args[1];
        if (!name.empty() && name[0] == '*') {
            ChooseAndRead();
        } else if (ReadNewsletter(name) == Read::kBrowsed) {
            LeaveScreen();
        }
        screens_.Release();
        return 0;
    }

  private:
    enum class Read { kBrowsed, kEndProgram, kFailed };

    // Offers the newsletters of the current directory until the user cancels; an issue
    // extracted from an archive is deleted as soon as it has been read.
    void ChooseAndRead() {
        if (!OpenScreen()) {
            return;
        }
        for (;;) {
            Process().path.clear();
            const Choice choice = ChooseNewsletter(*screen_);
            if (choice.outcome == Outcome::kEndProgram) {
                return;
            }
            if (choice.name.empty()) {
                LeaveScreen();
                return;
            }
            if (choice.extracted) {
                MarkExtracted(choice.name);
            }
            if (ReadNewsletter(choice.name) != Read::kBrowsed) {
                return;
            }
            DeleteExtracted();
        }
    }

    // Opens, indexes and shows one newsletter.
    Read ReadNewsletter(const std::string& name) {
        ProcessState& process = Process();
        TextStream stream;
        if (!OpenNewsletter(name, kPlatformMode, process.path, stream)) {
            Say("\nCan't open \"" + process.path + "\"\n");
            return Read::kFailed;
        }
        process.newsletter = &stream;
        std::vector<Section> sections;
        std::vector<Article> articles;
        if (ParseNewsletter(stream, sections, articles, config_.filters).out_of_memory) {
            Forget(stream);
            Say("\nLoad error.\n");
            return Read::kFailed;
        }
        if (screen_ == nullptr && !OpenScreen()) {
            Forget(stream);
            return Read::kFailed;
        }
        const Outcome outcome =
            BrowseNewsletter(*screen_, process.path, stream, sections, articles, config_.settings);
        Forget(stream);
        return outcome == Outcome::kLeave ? Read::kBrowsed : Read::kEndProgram;
    }

    // Takes the display over and sets it up; says why when there is none.
    bool OpenScreen() {
        std::string error;
        screen_ = screens_.Open(error);
        if (screen_ == nullptr) {
            Say(error + "\n");
            return false;
        }
        InitScreen(*screen_);
        return true;
    }

    // A normal end: the cursor at the start of the last row, visible.
    void LeaveScreen() {
        screen_->SetCursorPos(screen_->Rows() - 1, 0);
        ShowCursor(*screen_);
    }

    // Messages are written once the display is handed back, so they stay readable.
    void Say(const std::string& text) {
        screens_.Release();
        std::fputs(text.c_str(), out_);
        std::fflush(out_);
    }

    static void Forget(TextStream& stream) {
        Process().newsletter = nullptr;
        stream.Close();
    }

    ScreenProvider& screens_;
    std::FILE* out_;
    Config config_;
    Screen* screen_ = nullptr;
};

}  // namespace

std::string UsageText() {
    const int size = std::snprintf(nullptr, 0, kUsageFormat, __DATE__, __TIME__);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, kUsageFormat, __DATE__, __TIME__);
    return text;
}

bool OpenNewsletter(const std::string& name, PlatformMode mode, std::string& path,
                    TextStream& stream) {
    path = mode == PlatformMode::kProtectedMode ? QualifyPath(name) : name;
    if (stream.Open(path)) {
        return true;
    }
    // Only a name without an extension (or ending in a bare dot) is tried again with ".NWS".
    const std::string::size_type dot = ExtensionDot(path);
    if (dot != std::string::npos && dot + 1 != path.size()) {
        return false;
    }
    if (dot != std::string::npos) {
        path.pop_back();
    }
    path += ".NWS";
    return stream.Open(path);
}

int RunProgram(const std::vector<std::string>& args, ScreenProvider& screens, std::FILE* out) {
    return Program(screens, out).Run(args);
}

}  // namespace quire
