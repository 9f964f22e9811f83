#include "config/config.h"

#include <cstring>
#include <new>
#include <utility>

#include "index/text.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/directory.h"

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
void SetText(std::string& setting, const char* value) {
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
        if (stream_.ReadLine(piece_, kLineBufferSize) == nullptr) {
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

  private:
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
        while (!ended && stream_.ReadLine(piece_, kLineBufferSize) != nullptr) {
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
};

constexpr char kFileName[] = "QUIRE.INI";

// The directory of the user's own configuration files; empty when there is none. A relative
// path is not taken: it would name another place in every directory.
std::string ConfigHome(const UserEnvironment& env) {
    const auto absolute = [](const std::string& path) { return path.starts_with('/'); };
    if (absolute(env.config_home)) {
        return env.config_home;
    }
    return absolute(env.home) ? env.home + "/.config" : std::string();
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

void ReadNameList(TextStream* stream, std::vector<NameNode>& list) {
    if (stream == nullptr) {
        return;
    }
    std::vector<NameNode> entries;
    IniLines lines(*stream);
    while (!stream->Eof()) {
        std::int64_t at = stream->Tell();
        if (!lines.Next()) {
            break;
        }
        const char* line = lines.text();
        if (line[0] == '\0') {
            continue;
        }
        if (IsHeaderLine(line)) {
            stream->Seek(at);
            break;
        }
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
}

void LoadConfig(TextStream* stream, PlatformMode mode, Config& config) {
    if (stream == nullptr) {
        return;
    }
    const bool protected_mode = mode == PlatformMode::kProtectedMode;
    const char* active_header = protected_mode ? "[OS/2]" : "[DOS]";
    const char* other_header = protected_mode ? "[DOS]" : "[OS/2]";
    Settings& settings = config.settings;
    settings.config_file = stream->Identity();
    const bool users_own = stream->IsUsersOwn();
    auto set_command = [&](std::string& setting, const char* value) {
        if (users_own) {
            SetText(setting, value);
        } else {
            settings.commands_ignored = true;
            settings.commands_ignored_untold = true;
        }
    };
    bool active = false;
    IniLines lines(*stream);
    while (!stream->Eof()) {
        if (!lines.Next()) {
            return;
        }
        const char* line = lines.text();
        if (EqualsNoCase(line, active_header)) {
            active = true;
        } else if (EqualsNoCase(line, other_header)) {
            active = false;
        } else if (EqualsNoCase(line, "[Assholes]")) {
            ReadNameList(stream, config.filters.authors);
        } else if (EqualsNoCase(line, "[Exclude]")) {
            ReadNameList(stream, config.filters.phrases);
        } else if (!active) {
            continue;
        } else if (StartsWithNoCase(line, "Printer=")) {
            set_command(settings.printer, line + 8);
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

}  // namespace quire
