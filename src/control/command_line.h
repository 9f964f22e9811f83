#pragma once

#include <string>
#include <vector>

namespace quire {

// What the command line asks for: an option, a library, or the names given (after "--", what
// follows are names, whatever they begin with).
struct CommandLine {
    enum class Kind {
        kUsage,          // no name: the usage text
        kHelp,           // -h, --help: the usage text and the options
        kVersion,        // --version
        kUnknownOption,  // text is the option as typed
        kName,           // text is the one name given
        kNames,          // names holds the two or more names given
        kLibrary,        // -l, --library: text is the folder, "." when none follows
    };
    Kind kind = Kind::kUsage;
    std::string text;
    std::vector<std::string> names;
};

// args[0] is the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quire
