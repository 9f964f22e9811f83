#include "control/program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/chooser.h"
#include "chooser/discovery.h"
#include "console/console.h"
#include "control/command_line.h"
#include "index/newsletter.h"
#include "platform/directory.h"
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

constexpr char kNothingToOffer[] = "quire: no newsletters here\n";
constexpr char kOutOfMemory[] = "\n**Out of memory\n";

// The directory whose newsletters the chooser offers, when the name asks for the chooser: ""
// (the current one) for a name beginning with "*", the directory itself, or the directory
// before a final "/*".
std::optional<std::string> ChooserDirectory(const std::string& name) {
    if (name.starts_with('*')) {
        return std::string();
    }
    if (name.ends_with("/*")) {
        return name.substr(0, name.size() - 1);
    }
    if (IsDirectory(name)) {
        return name;
    }
    return std::nullopt;
}

// The name of a plain file in the directory of path whose name equals path's last component,
// letters compared without regard to case.
std::optional<std::string> FindNoCase(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        return std::nullopt;
    }
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0             ? std::string("/")
                                                           : path.substr(0, slash);
    const std::optional<std::string> found = FindPlainFileNoCase(directory, base);
    if (!found) {
        return std::nullopt;
    }
    return slash == std::string::npos ? *found : path.substr(0, slash + 1) + *found;
}

// Messages are written once the display is handed back, so they stay readable.
void WriteMessage(ScreenProvider& screens, std::FILE* to, std::string_view text) {
    screens.Release();
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

class Program {
  public:
    Program(const UserEnvironment& env, ScreenProvider& screens, std::FILE* out, std::FILE* err)
        : screens_(screens), out_(out), err_(err), config_file_(kPlatformMode, env) {}

    int Run(const std::vector<std::string>& args) {
        const CommandLine command = ParseCommandLine(args);
        switch (command.kind) {
            case CommandLine::Kind::kUsage:
                Say(UsageText());
                return kExitSuccess;
            case CommandLine::Kind::kHelp:
                Say(UsageText() + kOptionsText);
                return kExitSuccess;
            case CommandLine::Kind::kVersion:
                Say(VersionText());
                return kExitSuccess;
            case CommandLine::Kind::kUnknownOption:
                Complain("quire: unknown option " + EscapeName(command.text) +
                         " (try quire --help)\n");
                return kExitUsageError;
            case CommandLine::Kind::kName:
                break;
        }
        const int status = RunOn(command.text);
        screens_.Release();
        return status;
    }

  private:
    enum class Read { kBrowsed, kNextIssue, kPreviousIssue, kEndProgram, kFailed };

    // The newsletter name names, or the chooser of the directory it names. QUIRE.INI is read
    // once the program stands where the newsletters are.
    int RunOn(const std::string& name) {
        if (const std::optional<std::string> directory = ChooserDirectory(name)) {
            if (!directory->empty()) {
                if (const int error = ChangeDirectory(*directory)) {
                    Say("quire: cannot enter \"" + EscapeName(*directory) +
                        "\": " + std::strerror(error) + "\n");
                    return kExitFailure;
                }
            }
            config_ = config_file_.Read();
            return ChooseAndRead();
        }
        config_ = config_file_.Read();
        const Read read = ReadNewsletter(name, UniqueFd());
        if (read == Read::kBrowsed) {
            LeaveScreen();
        }
        return read == Read::kFailed ? kExitFailure : kExitSuccess;
    }

    // Offers the newsletters of the current directory until the user cancels; an issue
    // extracted from an archive is removed as soon as it has been read.
    int ChooseAndRead() {
        if (ScanNewsletters().empty()) {
            Say(kNothingToOffer);  // and the display is never taken
            return kExitSuccess;
        }
        if (!OpenScreen()) {
            return kExitFailure;
        }
        ChooserStart start;
        for (;;) {
            Choice choice = ChooseNewsletter(*screen_, start);
            if (choice.outcome == Outcome::kEndProgram) {
                return kExitSuccess;
            }
            if (choice.name.empty()) {
                LeaveScreen();
                if (!choice.offered) {
                    Say(kNothingToOffer);
                }
                return kExitSuccess;
            }
            // Back in the chooser, the newsletter read last is selected again.
            start = ChooserStart{choice.entry, choice.position, false, {}};
            if (const std::optional<int> status = ReadChosen(std::move(choice), start)) {
                return *status;
            }
        }
    }

    // Reads the chosen newsletter, and on } or { the entry after or before it in the chooser's
    // order, until one is left for the chooser (start then says where it opens) or the
    // program ends with the status given.
    std::optional<int> ReadChosen(Choice choice, ChooserStart& start) {
        // The list as the chooser showed it: an issue extracted meanwhile is no entry of it.
        const std::vector<std::string> names = std::move(choice.listed);
        for (;;) {
            const long at = choice.position;
            BrowseOptions options;
            options.has_previous_issue = at > 0;
            options.has_next_issue = at + 1 < static_cast<long>(names.size());
            const Read read = ReadNewsletter(choice.name, std::move(choice.file), options);
            if (read == Read::kFailed || read == Read::kEndProgram) {
                return read == Read::kFailed ? kExitFailure : kExitSuccess;
            }
            // Removed before another issue is taken out of its archive.
            RemoveExtracted();
            if (read == Read::kBrowsed) {
                return std::nullopt;
            }
            const long next = at + (read == Read::kNextIssue ? 1 : -1);
            const std::string& entry = names[static_cast<std::size_t>(next)];
            // A new size while the archive is extracted: an empty frame, the chooser's once back.
            choice = OpenChooserEntry(*screen_, entry, [this] { DrawFrame(*screen_, "", ""); });
            if (choice.outcome == Outcome::kEndProgram) {
                return kExitSuccess;
            }
            choice.entry = entry;
            choice.position = next;
            start = ChooserStart{entry, next, choice.name.empty() && !choice.cancelled,
                                 choice.refusal};
            if (choice.name.empty()) {
                return std::nullopt;
            }
        }
    }

    // Opens, indexes and shows one newsletter: by name, or through the descriptor it was
    // extracted through.
    Read ReadNewsletter(const std::string& name, UniqueFd extracted,
                        const BrowseOptions& options = {}) {
        Newsletter newsletter;
        if (!Open(name, std::move(extracted), newsletter)) {
            Say("\nCan't open \"" + EscapeName(newsletter.path) + "\"\n");
            return Read::kFailed;
        }
        if (ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles,
                            config_.filters)
                .out_of_memory) {
            Say("\nLoad error.\n");
            return Read::kFailed;
        }
        if (screen_ == nullptr && !OpenScreen()) {
            return Read::kFailed;
        }
        switch (BrowseNewsletter(*screen_, newsletter, config_, config_file_, options)) {
            case Outcome::kEndProgram:
                return Read::kEndProgram;
            case Outcome::kNextIssue:
                return Read::kNextIssue;
            case Outcome::kPreviousIssue:
                return Read::kPreviousIssue;
            case Outcome::kLeave:
            case Outcome::kNoMemory:
                break;
        }
        return Read::kBrowsed;
    }

    bool Open(const std::string& name, UniqueFd extracted, Newsletter& newsletter) {
        if (!extracted) {
            return OpenNewsletter(name, kPlatformMode, newsletter);
        }
        newsletter.path = QualifyPath(name);
        return newsletter.file.Open(std::move(extracted));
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

    void Say(std::string_view text) { WriteMessage(screens_, out_, text); }
    void Complain(std::string_view text) { WriteMessage(screens_, err_, text); }

    ScreenProvider& screens_;
    std::FILE* out_;
    std::FILE* err_;
    const ConfigFile config_file_;
    Config config_;
    Screen* screen_ = nullptr;
};

}  // namespace

const char kOptionsText[] =
    "\n"
    " Options:   -h, --help   print this text\n"
    "            --version    print the version\n"
    "            --           end the options: the name that follows may begin\n"
    "                         with \"-\"\n"
    "\n"
    " Names:     quire FIDO1227   that issue (\".NWS\" is added when it does not open\n"
    "                             as typed)\n"
    "            quire '*'        choose an issue from the current directory\n"
    "                             (quoted, or the shell puts file names there)\n"
    "            quire DIR        choose an issue from DIR, as if started there\n"
    "\n"
    " QUIRE.INI: read from the current directory, else from\n"
    "            $XDG_CONFIG_HOME/quire/QUIRE.INI (~/.config/quire/QUIRE.INI when\n"
    "            XDG_CONFIG_HOME is unset, empty or not an absolute path)\n";

std::string VersionText() {
    return std::string("quire ") + QUIRE_VERSION + "\n";
}

std::string UsageText() {
    const int size = std::snprintf(nullptr, 0, kUsageFormat, __DATE__, __TIME__);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, kUsageFormat, __DATE__, __TIME__);
    return text;
}

bool OpenNewsletter(const std::string& name, PlatformMode mode, Newsletter& newsletter) {
    std::string& path = newsletter.path;
    TextStream& stream = newsletter.file;
    path = mode == PlatformMode::kProtectedMode ? QualifyPath(name) : name;
    if (stream.Open(path)) {
        return true;
    }
    std::vector<std::string> tried = {path};
    // Only a name without an extension (or ending in a bare dot) is tried again with ".NWS".
    const std::string::size_type dot = ExtensionDot(path);
    if (dot == std::string::npos || dot + 1 == path.size()) {
        if (dot != std::string::npos) {
            path.pop_back();
        }
        path += ".NWS";
        if (stream.Open(path)) {
            return true;
        }
        tried.push_back(path);
    }
    // Failing that, the same names in any letter case; path keeps the last one tried.
    for (const std::string& candidate : tried) {
        const std::optional<std::string> found = FindNoCase(candidate);
        if (found && stream.Open(*found)) {
            path = *found;
            return true;
        }
    }
    return false;
}

int RunProgram(const std::vector<std::string>& args, const UserEnvironment& env,
               ScreenProvider& screens, std::FILE* out, std::FILE* err) {
    try {
        return Program(env, screens, out, err).Run(args);
    } catch (const std::bad_alloc&) {
        // The one message left to give when memory runs out: it needs none of its own.
        WriteMessage(screens, out, kOutOfMemory);
        return kExitFailure;
    }
}

}  // namespace quire
