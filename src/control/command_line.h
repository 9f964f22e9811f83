#pragma once

#include <string>
#include <vector>

namespace quire {

// What the command line asks for. Only the first argument counts: an option, or the name
// (after "--", the argument that follows is the name, whatever it begins with); any further
// arguments are ignored.
struct CommandLine {
    enum class Kind {
        kUsage,          // no name: the usage text
        kHelp,           // -h, --help: the usage text and the options
        kVersion,        // --version
        kUnknownOption,  // text is the option as typed
        kName,           // text is the name
    };
    Kind kind = Kind::kUsage;
    std::string text;
};

// args[0] is the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quire
