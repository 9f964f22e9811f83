#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/filters.h"
#include "platform/environment.h"
#include "platform/file_id.h"
#include "platform/text_stream.h"

namespace quire {

// Which platform section of QUIRE.INI applies: "[OS/2]" in protected mode, "[DOS]" in real
// mode. Fixed once when the program starts.
enum class PlatformMode { kRealMode = 0, kProtectedMode = 1 };

struct Settings {
    std::string printer = "PRN";   // device or file that print jobs are written to
    std::string editor = "Q.EXE";  // run on QUIRE.INI by the Config command
    std::int16_t Pagelen = 54;     // lines per printed page, top lines included
    std::int16_t PageTop = 6;      // empty lines at the top of every printed page
    std::int16_t PageMargin = 4;   // blanks before every printed line

    // QUIRE.INI as it was read, which no print job may write over; none when none was read.
    std::optional<FileId> config_file;
    // Where that QUIRE.INI was opened; empty when none was read.
    std::string config_path;
    // QUIRE.INI is not the user's own, so its Printer= and Editor= were ignored.
    bool commands_ignored = false;
    // The same, and the user is
    // yet to be told so, by the first P or C, which clears this. The one thing about the
    // settings that changes after start, so the screens that only read them can clear it.
    mutable bool commands_ignored_untold = false;
};

// Everything QUIRE.INI sets, read at start and again each time the Config command has run.
struct Config {
    Settings settings;
    FilterLists filters;
};

// The file C edits, ready to be edited; error is the errno of a directory that could not be
// made for it, and 0 when there was none to make or it was made.
struct ConfigToEdit {
    std::string path;
    int error = 0;
};

// What became of adding an entry to a list of QUIRE.INI.
struct ListChange {
    enum class Result { kChanged, kNotYours, kFailed };
    Result result = Result::kChanged;
    std::string message;  // what failed, for kFailed
};

// Where QUIRE.INI is found and how it is read: the one in the current directory, else the
// user's own, $XDG_CONFIG_HOME/quire/QUIRE.INI (~/.config/quire/QUIRE.INI when that variable
// is unset, empty or not an absolute path). The editor of a file without Editor=, or with an
// empty one, or of none: $VISUAL, else $EDITOR, else sensible-editor when it is on PATH, else
// the built-in default.
class ConfigFile {
  public:
    ConfigFile(PlatformMode mode, const UserEnvironment& env);

    // The first QUIRE.INI there is, read (LoadConfig); the defaults when there is none.
    Config Read() const;
    // The same, once the file has been edited. A user who was told that QUIRE.INI is not
    // theirs is not told again while it still is not.
    Config ReadAgain(const Settings& before) const;
    // The file that the Config command edits: the QUIRE.INI that was read, else the user's
    // own, with its directory made (for the user alone) when missing; "QUIRE.INI" of the
    // current directory when the user has no home to keep one in.
    ConfigToEdit ToEdit(const Settings& settings) const;

    // Whether the file AddAuthor would change may be changed: not when it is a QUIRE.INI that
    // is not the user's own (IsUsersOwn), which is left as it is.
    bool MayChange(const Settings& settings) const;
    // Adds name (an IsListEntry text) to the authors list in force, in the file C edits: as a
    // line after the last entry of the last authors section that holds one, else in a new
    // "[Authors]" section at the end of what is read, in the file's own line ends (CR LF
    // unless it ends its lines with LF alone). Every other byte stays as it was.
    ListChange AddAuthor(const Settings& settings, const std::string& name) const;

  private:
    PlatformMode mode_;
    std::string user_file_;
    UserEnvironment env_;
};

// Reads the configuration file to its end. A null stream changes nothing. Printer= and
// Editor= are taken only from a file that is the user's own (IsUsersOwn): what anyone else
// wrote may set the filters and the page layout, but never what runs or what is written over.
void LoadConfig(TextStream* stream, PlatformMode mode, Config& config);

// Reads the entries of one list section, from the line after its header up to the next
// header line, which is left to be read next. A section with entries replaces the list.
void ReadNameList(TextStream* stream, std::vector<NameNode>& list);

// Whether text, written as a line of a list section, is read back as that very entry.
bool IsListEntry(std::string_view text);

}  // namespace quire
