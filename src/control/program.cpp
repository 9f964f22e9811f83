#include "control/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "chooser/chooser.h"
#include "chooser/discovery.h"
#include "chooser/library_screen.h"
#include "console/console.h"
#include "control/command_line.h"
#include "control/library_search.h"
#include "index/newsletter.h"
#include "library/cache.h"
#include "library/catalogue.h"
#include "library/places.h"
#include "library/search_hook.h"
#include "library/search_index.h"
#include "library/walk.h"
#include "platform/archive.h"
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

// Whether the file name names begins with an archive's bytes.
bool IsArchiveFile(const std::string& name) {
    const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    std::string first(kArchiveMarkBytes, '\0');
    const ssize_t n = ::pread(fd.get(), first.data(), first.size(), 0);
    if (n <= 0) {
        return false;
    }
    first.resize(static_cast<std::size_t>(n));
    return ArchiveKindOf(first) != ArchiveKind::kNone;
}

// The current directory's full path, as a library of the names given shows it.
std::string CurrentDirectory() {
    std::string path = QualifyPath(".");
    if (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    return path;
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
        : screens_(screens), out_(out), err_(err), env_(env), config_file_(kPlatformMode, env) {}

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
            case CommandLine::Kind::kNames:
            case CommandLine::Kind::kLibrary:
                break;
        }
        const int status = command.kind == CommandLine::Kind::kName      ? RunOn(command.text)
                           : command.kind == CommandLine::Kind::kLibrary ? RunLibrary(command.text)
                                                                         : RunNames(command.names);
        screens_.Release();
        return status;
    }

  private:
    // What ShowLibrary returns when it found no issue, for its caller's own status.
    static constexpr int kExitNothing = -1;

    enum class Read { kBrowsed, kNextIssue, kPreviousIssue, kRefused, kEndProgram, kFailed };

    // The newsletter name names, or the chooser of the directory it names, or the library of
    // an archive's issues. QUIRE.INI is read once the program stands where the newsletters are.
    int RunOn(const std::string& name) {
        if (const std::optional<std::string> directory = ChooserDirectory(name)) {
            if (!directory->empty() && !Enter(*directory)) {
                return kExitFailure;
            }
            config_ = config_file_.Read();
            if (ScanNewsletters().empty()) {
                // Nothing here for the chooser: the folders below may hold a library.
                const int status =
                    ShowLibrary(WalkDirectory("."),
                                directory->empty() ? std::string(".") : *directory,
                                kNothingToOffer, false);
                return status == kExitNothing ? kExitSuccess : status;
            }
            return ChooseAndRead();
        }
        config_ = config_file_.Read();
        if (IsArchiveFile(name)) {
            const int status = ShowLibrary(WalkNames({name}), name,
                                           "quire: no newsletters in " + EscapeName(name) + "\n",
                                           true);
            return status == kExitNothing ? kExitFailure : status;
        }
        const Read read = ReadNewsletter(name, UniqueFd());
        if (read == Read::kBrowsed) {
            LeaveScreen();
        }
        return read == Read::kFailed ? kExitFailure : kExitSuccess;
    }

    // Changes into the directory the newsletters are in, or says why it cannot.
    bool Enter(const std::string& directory) {
        if (const int error = ChangeDirectory(directory)) {
            Say("quire: cannot enter \"" + EscapeName(directory) + "\": " + std::strerror(error) +
                "\n");
            return false;
        }
        return true;
    }

    // The library of a folder and every folder below it, from inside it.
    int RunLibrary(const std::string& directory) {
        if (!Enter(directory)) {
            return kExitFailure;
        }
        config_ = config_file_.Read();
        const int status = ShowLibrary(WalkDirectory("."), directory,
                                       "quire: no newsletters in " + EscapeName(directory) + "\n",
                                       false);
        return status == kExitNothing ? kExitSuccess : status;
    }

    // The library of the names given: files whatever their names, archives' issues, folders
    // walked. One issue alone opens as a file named alone does.
    int RunNames(const std::vector<std::string>& names) {
        config_ = config_file_.Read();
        const std::string here = CurrentDirectory();
        const int status =
            ShowLibrary(WalkNames(names), here,
                        "quire: no newsletters in " + EscapeName(here) + "\n", true);
        return status == kExitNothing ? kExitSuccess : status;
    }

    // Indexes the files found and shows their library, caption on its border, until the user
    // leaves it; one issue alone opens in the browser when one_opens. With no issue found,
    // says nothing_found and returns kExitNothing.
    int ShowLibrary(const WalkResult& found, const std::string& caption,
                    const std::string& nothing_found, bool one_opens) {
        if (found.files.empty()) {
            Say(nothing_found);  // and the display is never taken
            return kExitNothing;
        }
        const std::unique_ptr<LibraryCache> cache =
            LibraryCache::Open(LibraryCacheFile(env_.cache_home, env_.home));
        // The search index lives beside the catalogue in the cache and is filled in the same
        // pass; a cache that cannot hold it is still a catalogue.
        std::optional<SearchIndex> search =
            cache ? SearchIndex::Open(cache->Database(), nullptr) : std::nullopt;
        std::optional<SearchIndexHook> hook;
        CatalogueOptions options;
        options.filters = config_.filters;
        options.cache = cache.get();
        if (search) {
            options.hook = &hook.emplace(*search);
        }
        // The display is taken only for something to show, or for the indexing's box once it
        // runs long: files that only look like issues leave the terminal as it was.
        bool no_screen = false;
        IndexedLibrary indexed = IndexLibrary(
            [&]() -> Screen* {
                no_screen = no_screen || (screen_ == nullptr && !OpenScreen());
                return screen_;
            },
            [&] { return screens_.Now(); }, found, std::move(options));
        if (indexed.outcome == Outcome::kEndProgram) {
            return kExitSuccess;
        }
        Catalogue& catalogue = indexed.catalogue;
        if (catalogue.entries.empty()) {
            LeaveScreen();
            Say(nothing_found);
            return kExitNothing;
        }
        if (one_opens && catalogue.entries.size() == 1 && !catalogue.stopped) {
            const Read read = ReadEntry(catalogue.entries.front(), nullptr, {});
            if (read == Read::kRefused) {
                LeaveScreen();
                Say("quire: " + refusal_.substr(1) + "\n");
                return kExitFailure;
            }
            if (read != Read::kEndProgram && read != Read::kFailed) {
                LeaveScreen();
            }
            return read == Read::kFailed ? kExitFailure : kExitSuccess;
        }
        if (no_screen || (screen_ == nullptr && !OpenScreen())) {
            return kExitFailure;
        }
        Places places(PlacesPath(env_));
        LibraryView view;
        view.caption = caption;
        view.opened = [&places](const IssueBytes& bytes) { return places.Opened(bytes); };
        view.left_out = catalogue.left_out.Line();
        for (const std::string& notice :
             {view.left_out, cache ? cache->Notice() : std::string(),
              places.error().empty() ? std::string() : " Places are not saved: " + places.error(),
              catalogue.stopped ? IndexingStoppedNotice(catalogue.progress) : std::string()}) {
            if (!notice.empty()) {
                view.notices.push_back(notice);
            }
        }
        std::optional<ProgramSearcher> searcher;
        if (search) {
            view.searcher = &searcher.emplace(*screen_, *search, *cache, catalogue.entries,
                                              config_, catalogue.stopped);
        }
        return BrowseLibrary(catalogue.entries, view, places);
    }

    // The library screen, and the issues opened from it, until the user leaves.
    int BrowseLibrary(std::vector<CatalogueEntry>& entries, LibraryView& view,
                      Places& places) {
        std::size_t selected = 0;
        for (;;) {
            const LibraryChoice choice = ChooseFromLibrary(*screen_, entries, view, selected);
            if (choice.outcome == Outcome::kEndProgram) {
                return kExitSuccess;
            }
            if (!choice.entry) {
                LeaveScreen();
                return kExitSuccess;
            }
            // } and { go on through the library's order; Esc comes back with the issue read
            // last selected.
            for (std::size_t at = *choice.entry;;) {
                BrowseOptions options;
                options.has_previous_issue = at > 0;
                options.has_next_issue = at + 1 < entries.size();
                const Read read = ReadEntry(entries[at], &places, options);
                if (read == Read::kEndProgram) {
                    return kExitSuccess;
                }
                if (read == Read::kNextIssue || read == Read::kPreviousIssue) {
                    at = read == Read::kNextIssue ? at + 1 : at - 1;
                    continue;
                }
                if (read == Read::kRefused) {
                    view.notices.push_back(refusal_);
                }
                selected = at;
                break;
            }
        }
    }

    // Opens one issue of a library from its bytes and shows it, where it lies on the border;
    // its place is kept in places when there are any. One that cannot be opened is refused,
    // refusal_ saying why. An issue not indexed yet, or changed since, is known from then on
    // by the bytes opened, so that its place and its mark on the library follow them; a changed
    // one's line says what it holds now.
    Read ReadEntry(CatalogueEntry& entry, Places* places, const BrowseOptions& given) {
        OpenedEntry opened = OpenEntry(entry);
        Newsletter newsletter;
        newsletter.path = EscapeName(entry.where, false);
        if (opened.file && opened.changed) {
            DescribeAgain(entry, opened.file.get(), config_.filters);  // its line follows too
        } else if (opened.file && entry.bytes.hash == 0) {
            entry.bytes = IdentifyBytes(opened.file.get()).value_or(entry.bytes);
        }
        const IssueBytes bytes = entry.bytes;
        if (!opened.file || !newsletter.file.Open(std::move(opened.file))) {
            if (screen_ != nullptr) {
                Beep(*screen_, kRefusedBeep);
            }
            refusal_ = " Cannot open " + newsletter.path + ": " +
                       std::strerror(opened.error != 0 ? opened.error : EIO);
            return Read::kRefused;
        }
        std::unique_ptr<PlaceKeeper> keeper = places ? places->KeeperFor(bytes) : nullptr;
        BrowseOptions options = given;
        options.places = keeper.get();
        return IndexAndBrowse(newsletter, options);
    }

    // Indexes an open newsletter and shows it, taking the display first when it is not yet.
    Read IndexAndBrowse(Newsletter& newsletter, const BrowseOptions& options) {
        if (ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles,
                            config_.filters)
                .out_of_memory) {
            Say("\nLoad error.\n");
            return Read::kFailed;
        }
        if (screen_ == nullptr && !OpenScreen()) {
            return Read::kFailed;
        }
        return ReadOutcome(BrowseNewsletter(*screen_, newsletter, config_, config_file_, options));
    }

    static Read ReadOutcome(Outcome outcome) {
        switch (outcome) {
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
        return IndexAndBrowse(newsletter, options);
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
        if (screen_ == nullptr) {
            return;  // never taken
        }
        screen_->SetCursorPos(screen_->Rows() - 1, 0);
        ShowCursor(*screen_);
    }

    void Say(std::string_view text) { WriteMessage(screens_, out_, text); }
    void Complain(std::string_view text) { WriteMessage(screens_, err_, text); }

    ScreenProvider& screens_;
    std::FILE* out_;
    std::FILE* err_;
    const UserEnvironment env_;
    const ConfigFile config_file_;
    Config config_;
    Screen* screen_ = nullptr;
    std::string refusal_;  // why the issue last refused could not be opened
};

}  // namespace

const char kOptionsText[] =
    "\n"
    " Options:   -l, --library [DIR]  the library of DIR (the current directory\n"
    "                         when none) and of every folder below it\n"
    "            -h, --help   print this text\n"
    "            --version    print the version\n"
    "            --           end the options: the name that follows may begin\n"
    "                         with \"-\"\n"
    "\n"
    " Names:     quire FIDO1227   that issue (\".NWS\" is added when it does not open\n"
    "                             as typed)\n"
    "            quire '*'        choose an issue from the current directory\n"
    "                             (quoted, or the shell puts file names there)\n"
    "            quire DIR        choose an issue from DIR, as if started there; its\n"
    "                             library when only folders below hold issues\n"
    "            quire A B ...    the library of the files, archives and folders\n"
    "                             named\n"
    "            quire X.ZIP      an archive's issue, or the library of its issues\n"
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
