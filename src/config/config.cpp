#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "index/text.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace quire {

namespace {

bool IsHeaderLine(const char* line) {
    std::size_t n = std::strlen(line);
    return n > 0 && line[0] == '[' && line[n - 1] == ']';
}

// The 16-bit fields keep the low 16 bits of whatever number is written: Pagelen=70000 stores
// 4464.
std::int16_t ToInt16(const char* text) {
    return static_cast<std::int16_t>(ParseDecimal(text, DecimalOverflow::kKeepLowBits));
}

// A text setting that cannot be copied for lack of memory keeps its previous value; reading
// the configuration never stops the program.
void SetText(std::string& setting, std::string_view value) {
    try {
        setting = value;
    } catch (const std::bad_alloc&) {
    }
}

// The keys whose values name what runs and what is written over: such a line is read to its
// end, as a value cut at the 80th character would name another command or file, and its rest,
// read as a line of its own, could be taken for a header or another key.
bool IsCommandKeyLine(const char* raw) {
    while (*raw == ' ' || *raw == '\t') {
        ++raw;
    }
    return StartsWithNoCase(raw, "Printer=") || StartsWithNoCase(raw, "Editor=");
}

// Reads the lines of QUIRE.INI, each cleaned: 80 characters at a time, except a line of a
// command key, which is read whole.
class IniLines {
  public:
    explicit IniLines(TextStream& stream) : stream_(stream) {}

    // False when nothing could be read.
    bool Next() {
        whole_.clear();
        long_line_ = false;
        holds_nul_ = false;
        if (!ReadPiece()) {
            return false;
        }
        if (EndsLine(piece_) || !IsCommandKeyLine(piece_)) {
            CleanLine(piece_);
            return true;
        }
        long_line_ = true;
        ReadRestOfLine();
        return true;
    }

    // The cleaned line, valid until the next read.
    const char* text() const { return long_line_ ? whole_.c_str() : piece_; }
    // Whether the line held a NUL byte, where text() ends although the line goes on.
    bool holds_nul() const { return holds_nul_; }

  private:
    // Reads the next piece of a line. The buffer is filled first with a byte that is not NUL,
    // so that the last NUL in it ends the read and any before it was in the line.
    bool ReadPiece() {
        std::memset(piece_, 0xFF, sizeof piece_);
        if (stream_.ReadLine(piece_, kLineBufferSize) == nullptr) {
            return false;
        }
        const std::string_view read(piece_, sizeof piece_);
        holds_nul_ = holds_nul_ || read.find('\0') != read.rfind('\0');
        return true;
    }

    // A piece shorter than the most a read takes ended at the end of the file.
    static bool EndsLine(const char* piece) {
        const std::size_t n = std::strlen(piece);
        return n < static_cast<std::size_t>(kLineChars) || piece[n - 1] == '\n';
    }

    void ReadRestOfLine() {
        bool complete = true;
        try {
            whole_ = piece_;
        } catch (const std::bad_alloc&) {
            complete = false;
        }
        bool ended = false;
        while (!ended && ReadPiece()) {
            ended = EndsLine(piece_);
            try {
                if (complete) {
                    whole_ += piece_;
                }
            } catch (const std::bad_alloc&) {
                complete = false;
            }
        }
        // Without memory for all of it the line is dropped: part of a value names another
        // command or file.
        if (!complete) {
            whole_.clear();
        }
        whole_.resize(CleanLine(whole_.data()));
    }

    TextStream& stream_;
    LineBuffer piece_{};
    std::string whole_;
    bool long_line_ = false;
    bool holds_nul_ = false;
};

constexpr char kFileName[] = "QUIRE.INI";
constexpr char kNewAuthorsHeader[] = "[Authors]";

// Both names head the authors list; "[Authors]" is the one the program writes.
bool IsAuthorsHeader(const char* line) {
    return EqualsNoCase(line, "[Assholes]") || EqualsNoCase(line, kNewAuthorsHeader);
}

// Reads the entries of one list section into list (see ReadNameList). Returns the position
// just after the last entry read, or -1 when the section holds none.
std::int64_t ReadEntries(TextStream& stream, std::vector<NameNode>& list) {
    std::vector<NameNode> entries;
    std::int64_t end = -1;
    IniLines lines(stream);
    while (!stream.Eof()) {
        std::int64_t at = stream.Tell();
        if (!lines.Next()) {
            break;
        }
        const char* line = lines.text();
        if (line[0] == '\0') {
            continue;
        }
        if (IsHeaderLine(line)) {
            stream.Seek(at);
            break;
        }
        end = stream.Tell();
        // An entry that cannot be stored for lack of memory is dropped; the rest still load.
        try {
            entries.push_back(NameNode{line});
        } catch (const std::bad_alloc&) {
        }
    }
    // A section that yields entries replaces an earlier one of the same name; an empty one
    // leaves the list as it was.
    if (!entries.empty()) {
        list = std::move(entries);
    }
    return end;
}

// LoadConfig, noting in *authors_end where the entries of the authors list in force end (-1
// when no authors section holds one).
void Load(TextStream& stream, PlatformMode mode, Config& config, std::int64_t* authors_end) {
    const bool protected_mode = mode == PlatformMode::kProtectedMode;
    const char* active_header = protected_mode ? "[OS/2]" : "[DOS]";
    const char* other_header = protected_mode ? "[DOS]" : "[OS/2]";
    Settings& settings = config.settings;
    settings.config_file = stream.Identity();
    const bool users_own = stream.IsUsersOwn();
    auto set_command = [&](std::string& setting, std::string_view value) {
        if (users_own) {
            SetText(setting, value);
        } else {
            settings.commands_ignored = true;
            settings.commands_ignored_untold = true;
        }
    };
    bool active = false;
    IniLines lines(stream);
    while (!stream.Eof()) {
        if (!lines.Next()) {
            return;
        }
        const char* line = lines.text();
        if (EqualsNoCase(line, active_header)) {
            active = true;
        } else if (EqualsNoCase(line, other_header)) {
            active = false;
        } else if (IsAuthorsHeader(line)) {
            if (const std::int64_t end = ReadEntries(stream, config.filters.authors); end >= 0) {
                *authors_end = end;
            }
        } else if (EqualsNoCase(line, "[Exclude]")) {
            ReadEntries(stream, config.filters.phrases);
        } else if (!active) {
            continue;
        } else if (StartsWithNoCase(line, "Printer=")) {
            // A name that held a NUL byte keeps one, so that printing refuses it rather than
            // take it for the file it would be cut to.
            const std::string_view name = line + 8;
            set_command(settings.printer,
                        lines.holds_nul() ? std::string_view(name.data(), name.size() + 1) : name);
        } else if (StartsWithNoCase(line, "Editor=")) {
            set_command(settings.editor, line + 7);
        } else if (StartsWithNoCase(line, "Pagelen=")) {
            settings.Pagelen = ToInt16(line + 8);
        } else if (StartsWithNoCase(line, "PageMargin=")) {
            settings.PageMargin = ToInt16(line + 11);
        } else if (StartsWithNoCase(line, "PageTop=")) {
            settings.PageTop = ToInt16(line + 8);
        }
    }
}

// Lines end in LF alone when at least one does and none ends in CR LF.
bool EndsLinesWithLfAlone(std::string_view text) {
    return text.find('\n') != std::string_view::npos &&
           text.find("\r\n") == std::string_view::npos;
}

// The bytes of QUIRE.INI with name added as a line after the entry that ends at
// authors_end, or in a new authors section at the end of what is read (before a Ctrl-Z).
std::string WithAuthorAdded(const std::string& bytes, std::int64_t authors_end,
                            std::string_view name) {
    const std::size_t readable = std::min(bytes.find('\x1a'), bytes.size());
    const std::string eol = EndsLinesWithLfAlone(std::string_view(bytes).substr(0, readable))
                                ? "\n"
                                : "\r\n";
    std::size_t at = readable;
    std::string added;
    if (authors_end >= 0) {
        at = static_cast<std::size_t>(authors_end);
        // An entry read before its line ended: the line's rest is only blanks and its end, or
        // a part that the list reads as a line of its own, which the new line goes before.
        if (at > 0 && bytes[at - 1] != '\n') {
            std::size_t rest = at;
            while (rest < readable && (bytes[rest] == ' ' || bytes[rest] == '\t')) {
                ++rest;
            }
            if (rest < readable && bytes[rest] == '\n') {
                at = rest + 1;
            } else if (rest + 1 < readable && bytes[rest] == '\r' && bytes[rest + 1] == '\n') {
                at = rest + 2;
            }
        }
    } else {
        added = std::string(kNewAuthorsHeader) + eol;
    }
    added += std::string(name) + eol;
    if (at > 0 && bytes[at - 1] != '\n') {
        added = eol + added;
    }
    std::string changed = bytes;
    changed.insert(at, added);
    return changed;
}

// The directory of the user's own configuration files; empty when there is none.
std::string ConfigHome(const UserEnvironment& env) {
    return UserBaseDirectory(env.config_home, env.home, ".config");
}

std::string DefaultEditor(const UserEnvironment& env) {
    if (!env.visual.empty()) {
        return env.visual;
    }
    if (!env.editor.empty()) {
        return env.editor;
    }
    if (IsOnPath("sensible-editor", env.path)) {
        return "sensible-editor";
    }
    return Settings{}.editor;
}

}  // namespace

ConfigFile::ConfigFile(PlatformMode mode, const UserEnvironment& env)
    : mode_(mode), env_(env) {
    const std::string home = ConfigHome(env);
    if (!home.empty()) {
        user_file_ = home + "/quire/" + kFileName;
    }
}

Config ConfigFile::Read() const {
    Config config;
    // Empty until an Editor= line of the user's own file names one.
    config.settings.editor.clear();
    for (const std::string& path : {std::string(kFileName), user_file_}) {
        TextStream ini;
        if (!path.empty() && ini.Open(path)) {
            LoadConfig(&ini, mode_, config);
            config.settings.config_path = path;
            break;
        }
    }
    if (config.settings.editor.empty()) {
        // Looked for only now: PATH is searched for it, and an Editor= line makes it moot.
        config.settings.editor = DefaultEditor(env_);
    }
    return config;
}

Config ConfigFile::ReadAgain(const Settings& before) const {
    Config config = Read();
    if (before.commands_ignored && !before.commands_ignored_untold) {
        config.settings.commands_ignored_untold = false;
    }
    return config;
}

ConfigToEdit ConfigFile::ToEdit(const Settings& settings) const {
    if (!settings.config_path.empty()) {
        return ConfigToEdit{settings.config_path, 0};
    }
    if (user_file_.empty()) {
        return ConfigToEdit{kFileName, 0};
    }
    const std::string directory = user_file_.substr(0, user_file_.find_last_of('/'));
    return ConfigToEdit{user_file_, MakePrivateDirectories(directory)};
}

bool ConfigFile::MayChange(const Settings& settings) const {
    struct stat st {};
    return settings.config_path.empty() || ::stat(settings.config_path.c_str(), &st) != 0 ||
           IsUsersOwn(st);
}

ListChange ConfigFile::AddAuthor(const Settings& settings, const std::string& name) const {
    const ConfigToEdit target = ToEdit(settings);
    const auto failed = [&](int error) {
        return ListChange{ListChange::Result::kFailed,
                          "Cannot change " + target.path + ": " + std::strerror(error)};
    };
    if (target.error != 0) {
        return failed(target.error);
    }
    if (struct stat st {}; ::stat(target.path.c_str(), &st) == 0 && !IsUsersOwn(st)) {
        return ListChange{ListChange::Result::kNotYours, {}};
    }
    std::string bytes;
    std::int64_t authors_end = -1;
    if (const int error = ReadWholeFile(target.path, bytes); error == 0) {
        // Renaming a new file over one the user may not write would change it all the same.
        if (::access(target.path.c_str(), W_OK) != 0) {
            return failed(errno);
        }
        TextStream ini;
        if (!ini.Open(target.path)) {
            return failed(EINVAL);
        }
        Config read;
        Load(ini, mode_, read, &authors_end);
    } else if (error != ENOENT) {
        return failed(error);
    }
    if (const int error = ReplaceFile(target.path, WithAuthorAdded(bytes, authors_end, name))) {
        return failed(error);
    }
    return ListChange{};
}

void ReadNameList(TextStream* stream, std::vector<NameNode>& list) {
    if (stream != nullptr) {
        ReadEntries(*stream, list);
    }
}

void LoadConfig(TextStream* stream, PlatformMode mode, Config& config) {
    if (stream != nullptr) {
        std::int64_t authors_end = -1;
        Load(*stream, mode, config, &authors_end);
    }
}

bool IsListEntry(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(kLineChars) ||
        text.find_first_of(std::string_view("\n\x1a\0", 3)) != std::string_view::npos) {
        return false;
    }
    LineBuffer line{};
    text.copy(line, text.size());
    return CleanLine(line) == text.size() && !IsHeaderLine(line);
}

}  // namespace quire
