/*
 * Sorts the argument list into one CommandLine by its first argument alone, which either selects
 * an option or starts the names that Names then classes by count.
 */
#include "control/command_line.h"

namespace quire {

namespace {

// One name is read as it always was; two or more make a library of them.
CommandLine Names(std::vector<std::string>::const_iterator first,
                  std::vector<std::string>::const_iterator last) {
    using Kind = CommandLine::Kind;
    if (first == last) {
        return CommandLine{};
    }
    if (last - first == 1) {
        return CommandLine{Kind::kName, *first, {}};
    }
    return CommandLine{Kind::kNames, {}, std::vector<std::string>(first, last)};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    using Kind = CommandLine::Kind;
    if (args.size() <= 1) {
        return CommandLine{};
    }
    const std::string& first = args[1];
    // At least two entries exist here, so begin() + 2 never passes end(); a bare "--" leaves an
    // empty range, which Names turns into kUsage.
    if (first == "--") {
        return Names(args.begin() + 2, args.end());
    }
    // An empty argument counts as a name; a lone "-" does not, and ends as kUnknownOption.
    if (first.empty() || first[0] != '-') {
        return Names(args.begin() + 1, args.end());
    }
    if (first == "-h" || first == "--help") {
        return CommandLine{Kind::kHelp, {}, {}};
    }
    if (first == "--version") {
        return CommandLine{Kind::kVersion, {}, {}};
    }
    if (first == "-l" || first == "--library") {
        return CommandLine{Kind::kLibrary, args.size() > 2 ? args[2] : std::string("."), {}};
    }
    return CommandLine{Kind::kUnknownOption, first, {}};
}

}  // namespace quire
