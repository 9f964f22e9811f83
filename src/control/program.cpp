#include "control/program.h"

#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "chooser/chooser.h"
#include "chooser/discovery.h"
#include "console/console.h"
#include "index/newsletter.h"
#include "platform/ends.h"
#include "platform/escape.h"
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

constexpr char kNothingToOffer[] = "quire: no newsletters here\n";
constexpr char kOutOfMemory[] = "\n**Out of memory\n";

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

class Program {
  public:
    Program(ScreenProvider& screens, std::FILE* out) : screens_(screens), out_(out) {}

    int Run(const std::vector<std::string>& args) {
        config_ = LoadStartupConfig();
        if (args.size() <= 1) {
            Say(UsageText());
            return kSuccess;
        }
        const std::string& name = args[1];
        int status = kSuccess;
        if (!name.empty() && name[0] == '*') {
            status = ChooseAndRead();
        } else {
            const Read read = ReadNewsletter(name, UniqueFd());
            if (read == Read::kBrowsed) {
                LeaveScreen();
            }
            status = read == Read::kFailed ? kFailure : kSuccess;
        }
        screens_.Release();
        return status;
    }

    // The one message left to give when memory runs out: it needs none of its own.
    void SayOutOfMemory() { Say(kOutOfMemory); }

  private:
    enum class Read { kBrowsed, kEndProgram, kFailed };

    // Offers the newsletters of the current directory until the user cancels; an issue
    // extracted from an archive is removed as soon as it has been read.
    int ChooseAndRead() {
        if (ScanNewsletters().empty()) {
            Say(kNothingToOffer);  // and the display is never taken
            return kSuccess;
        }
        if (!OpenScreen()) {
            return kFailure;
        }
        for (;;) {
            Choice choice = ChooseNewsletter(*screen_);
            if (choice.outcome == Outcome::kEndProgram) {
                return kSuccess;
            }
            if (choice.name.empty()) {
                LeaveScreen();
                if (!choice.offered) {
                    Say(kNothingToOffer);
                }
                return kSuccess;
            }
            const Read read = ReadNewsletter(choice.name, std::move(choice.file));
            if (read != Read::kBrowsed) {
                return read == Read::kFailed ? kFailure : kSuccess;
            }
            RemoveExtracted();
        }
    }

    // Opens, indexes and shows one newsletter: by name, or through the descriptor it was
    // extracted through.
    Read ReadNewsletter(const std::string& name, UniqueFd extracted) {
        TextStream stream;
        if (!Open(name, std::move(extracted), stream)) {
            Say("\nCan't open \"" + EscapeName(path_) + "\"\n");
            return Read::kFailed;
        }
        std::vector<Section> sections;
        std::vector<Article> articles;
        if (ParseNewsletter(stream, sections, articles, config_.filters).out_of_memory) {
            Say("\nLoad error.\n");
            return Read::kFailed;
        }
        if (screen_ == nullptr && !OpenScreen()) {
            return Read::kFailed;
        }
        const Outcome outcome =
            BrowseNewsletter(*screen_, path_, stream, sections, articles, config_.settings);
        return outcome == Outcome::kLeave ? Read::kBrowsed : Read::kEndProgram;
    }

    bool Open(const std::string& name, UniqueFd extracted, TextStream& stream) {
        if (!extracted) {
            return OpenNewsletter(name, kPlatformMode, path_, stream);
        }
        path_ = QualifyPath(name);
        return stream.Open(std::move(extracted));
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
    void Say(std::string_view text) {
        screens_.Release();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
    }

    ScreenProvider& screens_;
    std::FILE* out_;
    Config config_;
    std::string path_;  // the newsletter being read, as it was opened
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
    Program program(screens, out);
    try {
        return program.Run(args);
    } catch (const std::bad_alloc&) {
        program.SayOutOfMemory();
        return kFailure;
    }
}

}  // namespace quire
