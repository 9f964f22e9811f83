#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/filters.h"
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
};

// Everything QUIRE.INI sets, read once at start.
struct Config {
    Settings settings;
    FilterLists filters;
};

// Reads the configuration file to its end. A null stream changes nothing.
void LoadConfig(TextStream* stream, PlatformMode mode, Config& config);

// Reads the entries of one list section, from the line after its header up to the next
// header line, which is left to be read next. A section with entries replaces the list.
void ReadNameList(TextStream* stream, std::vector<NameNode>& list);

}  // namespace quire
