// quire_archive_open RUNS ARCHIVE... -- NAME=PROGRAM[:PATH_PREFIX]...
//
// For each archive (an LHarc archive holding FIDO1227.NWS) and each program, RUNS times in
// turn: starts "PROGRAM *" in a pseudo-terminal, in a fresh directory holding the archive as
// QUIREC27.LZH, presses Enter on it in the chooser and measures the time until the first
// frame of the browser has been drawn. PATH_PREFIX goes before PATH for that program
// (for an outside lha). Prints each median, with the load average before and after.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quire::testing::PtyTerminal;
using std::chrono::milliseconds;

struct Program {
    std::string name;
    std::string path;
    std::string path_prefix;
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// One run: milliseconds from Enter to the browser's first frame, or -1 when it never came.
double TimeOneRun(const Program& program, const fs::path& archive) {
    quire::testing::TempDir dir;
    fs::copy_file(archive, dir.path() / "QUIREC27.LZH");
    PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
    if (!program.path_prefix.empty()) {
        env["PATH"] = program.path_prefix + ":" + env["PATH"];
    }
    PtyTerminal term;
    if (!term.Start({"*"}, dir.path(), 25, 80, env, program.path) ||
        !term.WaitUntil([&] { return term.RowText(1).find("QUIREC27.LZH") != std::string::npos; }) ||
        !term.WaitStable(300)) {
        return -1;
    }
    const auto started = PtyTerminal::Clock::now();
    term.Enter();
    const bool shown = term.WaitUntil(
        [&] {
            return term.RowText(0).find(" Sections ") != std::string::npos &&
                   term.RowText(1).find("Start (") != std::string::npos &&
                   term.RowText(24).find("[Esc]") != std::string::npos;
        },
        std::chrono::minutes(5));
    const double elapsed =
        std::chrono::duration<double, std::milli>(PtyTerminal::Clock::now() - started).count();
    term.Esc();
    term.WaitUntil([&] { return term.RowText(0).find(" Select ") != std::string::npos; });
    term.Esc();
    term.WaitExit();
    return shown ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> archives;
    std::vector<Program> programs;
    bool after_dashes = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            after_dashes = true;
        } else if (!after_dashes) {
            archives.emplace_back(arg);
        } else {
            const std::string::size_type eq = arg.find('=');
            const std::string::size_type colon = arg.find(':', eq);
            if (eq == std::string::npos) {
                continue;
            }
            programs.push_back({arg.substr(0, eq), arg.substr(eq + 1, colon - eq - 1),
                                colon == std::string::npos ? "" : arg.substr(colon + 1)});
        }
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs <= 0 || archives.empty() || programs.empty()) {
        std::fprintf(stderr, "usage: %s RUNS ARCHIVE... -- NAME=PROGRAM[:PATH_PREFIX]...\n",
                     argv[0]);
        return 2;
    }
    std::printf("load average before: %s\n", LoadAverage().c_str());
    for (const fs::path& archive : archives) {
        // Runs alternate between the programs, so that both see the same machine.
        std::vector<std::vector<double>> times(programs.size());
        for (int run = 0; run < runs; ++run) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                times[p].push_back(TimeOneRun(programs[p], archive));
            }
        }
        for (std::size_t p = 0; p < programs.size(); ++p) {
            std::vector<double>& t = times[p];
            std::sort(t.begin(), t.end());
            std::printf("%-40s %-10s median %9.1f ms  (min %.1f, max %.1f, %d runs)\n",
                        archive.filename().c_str(), programs[p].name.c_str(), t[t.size() / 2],
                        t.front(), t.back(), runs);
        }
        std::printf("  archive %s: %lld bytes\n", archive.c_str(),
                    static_cast<long long>(fs::file_size(archive)));
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
