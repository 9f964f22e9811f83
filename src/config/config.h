#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/filters.h"
#include "platform/file_id.h"
#include "platform/text_stream.h"

namespace quire {

// Which platform section of QUIRE.INI applies: "[OS/2]" in protected mode, "[DOS]" in real
// mode. Fixed once when the program starts.
enum class PlatformMode { kRealMode = 0, kProtectedMode = 1 };

struct Settings {
    std::string printer = "PRN";   // device or file that print jobs are written to
    std::string editor = "Q.EXE";  // run as "<editor> QUIRE.INI" by the Config command
    std::int16_t Pagelen = 54;     // lines per printed page, top lines included
    std::int16_t PageTop = 6;      // empty lines at the top of every printed page
    std::int16_t PageMargin = 4;   // blanks before every printed line

    // QUIRE.INI as it was read, which no print job may write over; none when none was read.
    std::optional<FileId> config_file;
    // QUIRE.INI is not the user's own, so its Printer= and Editor= were ignored; the user is
    // yet to be told so, by the first P or C, which clears this. The one thing about the
    // settings that changes after start, so the screens that only read them can clear it.
    mutable bool commands_ignored_untold = false;
};

// Everything QUIRE.INI sets, read once at start.
struct Config {
    Settings settings;
    FilterLists filters;
};

// Reads the configuration file to its end. A null stream changes nothing. Printer= and
// Editor= are taken only from a file that is the user's own (IsUsersOwn): what anyone else
// wrote may set the filters and the page layout, but never what runs or what is written over.
void LoadConfig(TextStream* stream, PlatformMode mode, Config& config);

// Reads the entries of one list section, from the line after its header up to the next
// header line, which is left to be read next. A section with entries replaces the list.
void ReadNameList(TextStream* stream, std::vector<NameNode>& list);

}  // namespace quire
