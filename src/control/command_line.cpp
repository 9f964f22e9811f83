/*
 * Sorts the argument list into one CommandLine by ordered tests, the first match returning at
 * once.
 */
#include "control/command_line.h"

namespace quire {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    using Kind = CommandLine::Kind;
    if (args.size() <= 1) {
        return CommandLine{};
    }
    const std::string& first = args[1];
    if (first == "--") {
        // With nothing after "--" the result is the default kind, kUsage.
        return args.size() > 2 ? CommandLine{Kind::kName, args[2]} : CommandLine{};
    }
    // An empty argument counts as a name, while a lone "-" falls through to kUnknownOption.
    if (first.empty() || first[0] != '-') {
        return CommandLine{Kind::kName, first};
    }
    if (first == "-h" || first == "--help") {
        return CommandLine{Kind::kHelp, {}};
    }
    if (first == "--version") {
        return CommandLine{Kind::kVersion, {}};
    }
    return CommandLine{Kind::kUnknownOption, first};
}

}  // namespace quire
