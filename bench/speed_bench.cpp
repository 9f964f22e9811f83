// quire_speed: the speed and memory goals of the reader, each printed as a ratio, in one run.
// Every timing is of the whole program in a pseudo-terminal, its screen kept by libvterm as
// the end-to-end tests keep it, measured from the start of the process (or from the key) until
// the screen shows the result; the reference, `wc -l` on the same file, runs in the same
// loop the same way. Medians of --reps runs; the load average is printed before and after.
//
//   first frame      the Sections frame of a generated newsletter of 100 MB and of 1 GB, and
//                    of a 100 MB one of short lines (0-12 words of 3-6 letters, many blank
//                    lines), against wc -l                              [goals <= 2, <= 2.5]
//                    and of a 1 GB file of one-character lines ("a" CR LF) [goal <= 6]
//                    and, for the record, of a tiny one (about 20 KB, a real issue's size):
//                    the program's fixed cost of starting, against wc -l's
//   filters          the same frame at --filter_mb with 10 excluded authors and 10 excluded
//                    phrases of 4 words drawn from the newsletter's 15 commonest words, and
//                    with 10,000 and 100,000 phrases of 1-3 words of its own vocabulary, each
//                    checked never to occur, against none       [goals <= 1.25, 1.5, 2]
//   Enter            on the largest piece of each 1 GB file against a one-page piece of the
//                    same file, medians of 21                             [goal <= 1.5]
//   viewer           Enter to the first page and End to the last of a million-line piece,
//                    and a search from its first page to a line near its end
//   piece memory     peak resident memory at the first frame of the 1 GB file of
//                    one-character lines and with its 1 GB piece open  [goals <= 24.4 MiB]
//   index memory     peak resident memory of indexing the 100 MB and 1 GB newsletters, in a
//                    fresh process (quire_index_rss), against the file   [goal < 0.1]
//
// Flags: --program=PATH (the quire to measure; default: this build's), --reps=N,
// --big_mb=N (default 1024), --filter_mb=N (default 100), --seed=N, and for some times
// alone --only=viewer, --only=enter or --only=start (the first frames of the tiny and the
// 100 MB newsletters). Generated files go to a temporary directory that is removed at the end.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_newsletter.h"
#include "filter_phrases.h"
#include "e2e/pty_terminal.h"
#include "index/newsletter.h"
#include "index/text.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace gen = quire::testing;
using gen::PtyTerminal;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kTimeout = std::chrono::minutes(3);
constexpr long kPieceLines = 1000000;
constexpr int kRows = 25;
constexpr int kPage = kRows - 3;
constexpr std::size_t kTinyBytes = 8 << 10;

struct Options {
    std::string program = PtyTerminal::DefaultProgram();
    std::string index_rss;  // quire_index_rss, beside this program
    int reps = 9;
    std::size_t big_mb = 1024;
    std::size_t filter_mb = 100;
    std::uint64_t seed = quire::bench::kSeed;
    bool viewer_only = false;  // --only=viewer: the viewer's times alone
    bool enter_only = false;   // --only=enter: Enter on the largest pieces against one page
    bool start_only = false;   // --only=start: the tiny and 100 MB newsletters' first frames
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Ends the run: unwinding to main removes the generated files and ends the programs started.
[[noreturn]] void Fail(const std::string& what, const PtyTerminal* t = nullptr) {
    std::string message = "quire_speed: " + what;
    if (t != nullptr) {
        message += "\n" + t->ScreenText();
    }
    throw std::runtime_error(message);
}

bool ShowsSections(const PtyTerminal& t) {
    return t.RowText(0).find(" Sections ") != std::string::npos &&
           t.RowText(kRows - 1).find("[Esc] = Exit") != std::string::npos;
}

std::string ViewerStatus(long lines, long first, long last) {
    return " " + std::to_string(lines) + " total lines   " + std::to_string(first) + "-" +
           std::to_string(last) + "   ";
}

bool StatusHas(const PtyTerminal& t, const std::string& text) {
    return t.RowText(kRows - 1).find(text) != std::string::npos;
}

// Starts the reader on file in cwd and waits for the Sections frame; returns the time it took.
double StartToSections(PtyTerminal& t, const Options& o, const fs::path& cwd,
                       const fs::path& file) {
    const Clock::time_point start = Clock::now();
    if (!t.Start({file.string()}, cwd, kRows, 80, PtyTerminal::DefaultEnvironment(),
                 o.program)) {
        Fail("cannot start " + o.program);
    }
    if (!t.WaitUntil([&] { return ShowsSections(t); }, kTimeout)) {
        Fail("no Sections frame for " + file.string(), &t);
    }
    return Ms(Clock::now() - start);
}

void Leave(PtyTerminal& t) {
    t.Esc();
    if (t.WaitExit(kTimeout) != 0) {
        Fail("the reader did not end with status 0", &t);
    }
}

double FirstFrame(const Options& o, const fs::path& cwd, const fs::path& file) {
    PtyTerminal t;
    const double ms = StartToSections(t, o, cwd, file);
    Leave(t);
    return ms;
}

// wc -l in the same kind of terminal, until its count shows.
double LineCount(const fs::path& file) {
    PtyTerminal t;
    const Clock::time_point start = Clock::now();
    if (!t.Start({"-l", file.string()}, file.parent_path(), kRows, 80,
                 PtyTerminal::DefaultEnvironment(), "/usr/bin/wc")) {
        Fail("cannot start /usr/bin/wc");
    }
    if (!t.WaitForText(0, file.string(), kTimeout)) {
        Fail("wc -l showed nothing", &t);
    }
    const double ms = Ms(Clock::now() - start);
    t.WaitExit(kTimeout);
    return ms;
}

// The median of a measure's runs, and its best run.
struct Timing {
    double median = 0;
    double best = 0;
};

struct Ratio {
    std::string label;
    Timing top;
    Timing bottom;  // the reference
    double goal = 0;  // at most; 0: none
};

std::vector<Ratio> results;

void Report(const std::string& label, Timing top, Timing bottom, double goal,
            const char* unit = "ms") {
    results.push_back({label, top, bottom, goal});
    const int digits = *unit != '\0' ? 1 : 4;
    std::printf("  %-52s %8.*f %s / %8.*f %s = %6.3f  (best runs: %.3f)\n", label.c_str(),
                digits, top.median, unit, digits, bottom.median, unit, top.median / bottom.median,
                top.best / bottom.best);
    std::fflush(stdout);
}

Timing Once(double value) {
    return Timing{value, value};
}

// Runs every measure of one round in turn, reps times.
std::vector<Timing> Interleaved(int reps, const std::vector<std::function<double()>>& measures) {
    std::vector<std::vector<double>> times(measures.size());
    for (int r = 0; r < reps; ++r) {
        for (std::size_t m = 0; m < measures.size(); ++m) {
            times[m].push_back(measures[m]());
        }
    }
    std::vector<Timing> timings;
    for (const auto& t : times) {
        timings.push_back(Timing{Median(t), *std::min_element(t.begin(), t.end())});
    }
    return timings;
}

fs::path Generate(const fs::path& dir, const std::string& name, std::size_t bytes,
                  std::uint64_t seed) {
    gen::GeneratorOptions options;
    options.seed = seed;
    options.target_bytes = bytes;
    const fs::path path = dir / name;
    const Clock::time_point start = Clock::now();
    gen::WriteNewsletter(options, path.string(), nullptr);
    std::printf("wrote %s: %ju bytes (seed %ju) in %.1f s\n", path.filename().c_str(),
                static_cast<std::uintmax_t>(fs::file_size(path)), static_cast<std::uintmax_t>(seed),
                Ms(Clock::now() - start) / 1000);
    std::fflush(stdout);
    return path;
}

// A directory whose QUIRE.INI lists these authors and phrases.
fs::path FilterDir(const fs::path& root, const std::string& name,
                   const std::vector<std::string>& authors,
                   const std::vector<std::string>& phrases) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    std::string ini = "[Assholes]\r\n";
    for (const std::string& a : authors) {
        ini += a + "\r\n";
    }
    ini += "[Exclude]\r\n";
    for (const std::string& p : phrases) {
        ini += p + "\r\n";
    }
    gen::WriteFile(dir / "QUIRE.INI", ini);
    return dir;
}

// The filters must hide nothing, so that every line of every article is searched.
quire::FilterLists MakeFilters(const std::vector<std::string>& authors,
                               const std::vector<std::string>& phrases) {
    quire::FilterLists filters;
    for (const std::string& a : authors) {
        filters.authors.push_back({a});
    }
    for (const std::string& p : phrases) {
        filters.phrases.push_back({p});
    }
    return filters;
}

// The articles the filters hide when the newsletter is indexed with them.
std::vector<quire::Article> Hidden(const fs::path& file, const quire::FilterLists& filters) {
    quire::TextStream stream;
    stream.Open(file.string());
    std::vector<quire::Section> sections;
    std::vector<quire::Article> articles;
    quire::ParseNewsletter(stream, sections, articles, filters);
    std::vector<quire::Article> hidden;
    for (quire::Article& a : articles) {
        if (a.hidden) {
            hidden.push_back(std::move(a));
        }
    }
    return hidden;
}

// The filters must hide nothing, so that every line of every article is searched.
void CheckHidesNothing(const fs::path& file, const std::vector<std::string>& authors,
                       const std::vector<std::string>& phrases) {
    const std::size_t hidden = Hidden(file, MakeFilters(authors, phrases)).size();
    if (hidden != 0) {
        Fail("the never-matching filters hide " + std::to_string(hidden) + " articles");
    }
}

void FirstFrames(const Options& o, const std::vector<std::pair<fs::path, double>>& files) {
    std::printf("\nfirst Sections frame against wc -l (medians of %d):\n", o.reps);
    const fs::path plain = files.front().first.parent_path() / "plain";
    fs::create_directories(plain);
    for (const auto& [file, goal] : files) {
        const auto m = Interleaved(o.reps, {[&] { return FirstFrame(o, plain, file); },
                                            [&] { return LineCount(file); }});
        const std::uintmax_t size = fs::file_size(file);
        Report("first frame, " + file.stem().string() + " " +
                   (size >> 20 != 0 ? std::to_string(size >> 20) + " MiB"
                                    : std::to_string(size >> 10) + " KiB") +
                   " / wc -l",
               m[0], m[1], goal);
    }
}

void Filters(const Options& o, const fs::path& file) {
    std::printf("\nfilters that never match against none, %ju MiB (medians of %d):\n",
                static_cast<std::uintmax_t>(fs::file_size(file) >> 20), o.reps);
    std::vector<std::string> authors;
    for (int i = 0; i < 10; ++i) {
        authors.push_back("Nobody Number " + std::to_string(i));
    }
    const auto counts = quire::bench::WordCounts(file);
    std::vector<std::string> common;
    std::vector<std::string> vocabulary;
    for (const auto& [word, n] : counts) {
        if (common.size() < 15) {
            common.push_back(word);
        }
        vocabulary.push_back(word);
    }
    std::printf("  the 15 commonest words:");
    for (const std::string& w : common) {
        std::printf(" %s", w.c_str());
    }
    std::printf("\n");
    const auto ten = quire::bench::NeverOccurring(file, common, 10, 4, 4, 1);
    const auto many = quire::bench::NeverOccurring(file, vocabulary, 10000, 1, 3, 2);
    const auto most = quire::bench::NeverOccurring(file, vocabulary, 100000, 1, 3, 3);
    std::printf("  e.g. \"%s\", \"%s\", \"%s\"\n", ten[0].c_str(), many[0].c_str(),
                most[1].c_str());
    for (const auto* phrases : {&ten, &many, &most}) {
        CheckHidesNothing(file, authors, *phrases);
    }
    const fs::path root = file.parent_path();
    const fs::path none = FilterDir(root, "none", {}, {});
    const fs::path d10 = FilterDir(root, "ten", authors, ten);
    const fs::path d10k = FilterDir(root, "many", {}, many);
    const fs::path d100k = FilterDir(root, "most", {}, most);
    const auto m = Interleaved(o.reps, {[&] { return FirstFrame(o, none, file); },
                                        [&] { return FirstFrame(o, d10, file); },
                                        [&] { return FirstFrame(o, d10k, file); },
                                        [&] { return FirstFrame(o, d100k, file); }});
    Report("10 authors + 10 phrases of 4 common words / none", m[1], m[0], 1.25);
    Report("10,000 phrases of 1-3 words / none", m[2], m[0], 1.5);
    Report("100,000 phrases of 1-3 words / none", m[3], m[0], 2);
}

void Viewer(const Options& o, const fs::path& dir) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kPieceLines) * 14 + 200);
    char line[32];
    for (long i = 1; i <= kPieceLines; ++i) {
        std::snprintf(line, sizeof line, "line %07ld\r\n", i);
        bytes += line;
    }
    bytes += std::string(72, '=') + "\r\nClosing\r\n" + std::string(72, '=') + "\r\nThe end.\r\n";
    const fs::path file = dir / "PIECE.NWS";
    gen::WriteFile(file, bytes);
    std::vector<double> enter, down, page_down, end, page_up, line_up, search;
    const std::string first = ViewerStatus(kPieceLines, 1, kPage);
    const std::string last = ViewerStatus(kPieceLines, kPieceLines - kPage + 1, kPieceLines);
    for (int r = 0; r < o.reps; ++r) {
        PtyTerminal t;
        StartToSections(t, o, dir / "plain", file);
        Clock::time_point start = Clock::now();
        t.Enter();
        if (!t.WaitUntil([&] { return StatusHas(t, first); }, kTimeout)) {
            Fail("no first page", &t);
        }
        enter.push_back(Ms(Clock::now() - start));
        // A line and a page on from the first page.
        start = Clock::now();
        t.Down();
        if (!t.WaitUntil([&] { return StatusHas(t, ViewerStatus(kPieceLines, 2, kPage + 1)); },
                         kTimeout)) {
            Fail("no line down", &t);
        }
        down.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        t.PgDn();
        if (!t.WaitUntil(
                [&] { return StatusHas(t, ViewerStatus(kPieceLines, kPage + 1, 2 * kPage)); },
                kTimeout)) {
            Fail("no page down", &t);
        }
        page_down.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        t.End();
        if (!t.WaitUntil([&] { return StatusHas(t, last); }, kTimeout)) {
            Fail("no last page", &t);
        }
        end.push_back(Ms(Clock::now() - start));
        // Back a page and a line: both lie before the last page's checkpoint.
        const long top = kPieceLines - kPage + 1 - (kPage - 1);
        start = Clock::now();
        t.PgUp();
        if (!t.WaitUntil([&] { return StatusHas(t, ViewerStatus(kPieceLines, top, top + kPage - 1)); },
                         kTimeout)) {
            Fail("no page up", &t);
        }
        page_up.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        t.Up();
        if (!t.WaitUntil(
                [&] { return StatusHas(t, ViewerStatus(kPieceLines, top - 1, top + kPage - 2)); },
                kTimeout)) {
            Fail("no line up", &t);
        }
        line_up.push_back(Ms(Clock::now() - start));
        // From the first page, a search that reads on to a line on the last page.
        t.Home();
        if (!t.WaitUntil([&] { return StatusHas(t, first); }, kTimeout)) {
            Fail("no first page again", &t);
        }
        const std::string typed = "/line 0999990";
        t.SendKeys(typed);
        if (!t.WaitUntil([&] { return StatusHas(t, typed); }, kTimeout)) {
            Fail("no search prompt", &t);
        }
        start = Clock::now();
        t.Enter();
        if (!t.WaitUntil([&] { return StatusHas(t, last); }, kTimeout)) {
            Fail("no page found", &t);
        }
        search.push_back(Ms(Clock::now() - start));
        t.Esc();
        t.WaitUntil([&] { return ShowsSections(t); }, kTimeout);
        Leave(t);
    }
    std::printf("\nviewer, a piece of %ld lines (medians of %d):\n", kPieceLines, o.reps);
    std::printf("  %-52s %8.2f ms\n", "Enter to the first page", Median(enter));
    std::printf("  %-52s %8.2f ms\n", "then Down", Median(down));
    std::printf("  %-52s %8.2f ms\n", "then PgDn", Median(page_down));
    std::printf("  %-52s %8.2f ms\n", "End to the last page", Median(end));
    std::printf("  %-52s %8.2f ms\n", "then PgUp", Median(page_up));
    std::printf("  %-52s %8.2f ms\n", "then Up", Median(line_up));
    std::printf("  %-52s %8.2f ms\n", "Enter on / from the first page to line 999,990",
                Median(search));
}

long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

constexpr long long kOneCharLines = 333333333;  // "a" CR LF: 999,999,999 bytes

// A 1 GB newsletter of one-character lines ("a" CR LF) in its "Start", then one short section.
fs::path WriteOneChar(const fs::path& dir) {
    const fs::path file = dir / "ONECHAR.NWS";
    std::ofstream out(file, std::ios::binary);
    std::string block;
    for (int i = 0; i < (1 << 20); ++i) {
        block += "a\r\n";
    }
    long long left = kOneCharLines;
    while (left > 0) {
        const long long n = std::min<long long>(left, 1 << 20);
        out.write(block.data(), static_cast<std::streamsize>(n * 3));
        left -= n;
    }
    out << std::string(72, '=') << "\r\nClosing\r\n" << std::string(72, '=') << "\r\nThe end.\r\n";
    if (!out) {
        Fail("cannot write " + file.string());
    }
    return file;
}

// A 100 MB newsletter of short lines: 0 to 12 words of 3 to 6 letters, many blank lines, in
// sections and articles of the usual layout.
fs::path WriteShortLines(const fs::path& dir, std::size_t mb, std::uint64_t seed) {
    const fs::path file = dir / "SHORT.NWS";
    std::ofstream out(file, std::ios::binary);
    gen::SplitMix64 random(seed);
    std::string text;
    std::size_t written = 0;
    const std::string rule72(72, '='), rule70(70, '-');
    auto line = [&] {
        const int words = static_cast<int>(random.Below(13));
        for (int w = 0; w < words; ++w) {
            if (w > 0) {
                text += ' ';
            }
            const int letters = 3 + static_cast<int>(random.Below(4));
            for (int l = 0; l < letters; ++l) {
                text += static_cast<char>('a' + random.Below(26));
            }
        }
        text += "\r\n";
        if (random.Below(3) == 0) {
            text += "\r\n";
        }
    };
    for (int section = 0; written < (mb << 20); ++section) {
        text += rule72 + "\r\n" + (section % 10 == 5 ? "Articles" : "Section " + std::to_string(section)) +
                "\r\n" + rule72 + "\r\n";
        if (section % 10 == 5) {
            for (int a = 0; a < 40; ++a) {
                text += "Article " + std::to_string(a) + "\r\nBy: Writer " + std::to_string(a % 7) + "\r\n";
                for (int l = 0; l < 60; ++l) {
                    line();
                }
                text += rule70 + "\r\n";
            }
        } else {
            for (int l = 0; l < 2000; ++l) {
                line();
            }
        }
        out << text;
        written += text.size();
        text.clear();
    }
    out << rule72 << "\r\nClosing\r\n" << rule72 << "\r\nThe end.\r\n";
    if (!out) {
        Fail("cannot write " + file.string());
    }
    std::printf("wrote %s: %ju bytes (seed %ju)\n", file.filename().c_str(),
                static_cast<std::uintmax_t>(fs::file_size(file)), static_cast<std::uintmax_t>(seed));
    return file;
}

// Moves the list's selection to section index.
void Select(PtyTerminal& t, long index) {
    t.Home();
    // A hundred keys at a time, the screen taken in after each: a program that cannot write
    // its screen stops reading its keys.
    for (long sent = 0; sent < index;) {
        std::string downs;
        for (; sent < index && downs.size() < 300; ++sent) {
            downs += "\x1b[B";
        }
        t.SendKeys(downs);
        t.WaitStable(5, kTimeout);
    }
    t.WaitStable(200, kTimeout);
}

// Enter on the selected section, until its first page shows, then Esc back to the list.
double EnterOnSelected(PtyTerminal& t, long lines) {
    const std::string first = ViewerStatus(lines, 1, std::min<long>(lines, kPage));
    const Clock::time_point start = Clock::now();
    t.Enter();
    if (!t.WaitUntil([&] { return StatusHas(t, first); }, kTimeout)) {
        Fail("no first page of a piece of " + std::to_string(lines) + " lines", &t);
    }
    const double ms = Ms(Clock::now() - start);
    t.Esc();
    if (!t.WaitUntil([&] { return ShowsSections(t); }, kTimeout)) {
        Fail("no Sections list after Esc", &t);
    }
    return ms;
}

// Enter on the largest section of file against a one-page one, medians of 21 in one process.
void EnterGoal(const Options& o, const fs::path& dir, const fs::path& file) {
    std::vector<quire::Section> sections;
    {
        quire::TextStream stream;
        stream.Open(file.string());
        std::vector<quire::Article> articles;
        quire::ParseNewsletter(stream, sections, articles, {});
    }
    long largest = 0;
    long small = -1;
    for (long i = 0; i < static_cast<long>(sections.size()); ++i) {
        const auto& piece = sections[static_cast<std::size_t>(i)];
        if (piece.lines > sections[static_cast<std::size_t>(largest)].lines) {
            largest = i;
        }
        if (small < 0 && piece.lines > 0 && piece.lines <= kPage) {
            small = i;
        }
    }
    if (small < 0) {
        Fail("no one-page section in " + file.string());
    }
    PtyTerminal t;
    StartToSections(t, o, dir / "plain", file);
    const long big_lines = static_cast<long>(sections[static_cast<std::size_t>(largest)].lines);
    const long small_lines = static_cast<long>(sections[static_cast<std::size_t>(small)].lines);
    std::vector<double> big_times, small_times;
    Select(t, largest);
    for (int r = 0; r < 21; ++r) {
        big_times.push_back(EnterOnSelected(t, big_lines));
    }
    Select(t, small);
    for (int r = 0; r < 21; ++r) {
        small_times.push_back(EnterOnSelected(t, small_lines));
    }
    Leave(t);
    auto timing = [](std::vector<double> v) {
        return Timing{Median(v), *std::min_element(v.begin(), v.end())};
    };
    Report("Enter, " + file.stem().string() + "'s largest piece (" + std::to_string(big_lines) +
               " lines) / one page",
           timing(big_times), timing(small_times), 1.5);
}

void PieceMemory(const Options& o, const fs::path& dir, const fs::path& file) {
    PtyTerminal t;
    StartToSections(t, o, dir / "plain", file);
    const long indexed = PeakKiB(t.Pid());
    const Clock::time_point start = Clock::now();
    t.Enter();
    const std::string first = ViewerStatus(static_cast<long>(kOneCharLines), 1, kPage);
    if (!t.WaitUntil([&] { return StatusHas(t, first); }, kTimeout)) {
        Fail("no first page of the one-character piece", &t);
    }
    const double enter = Ms(Clock::now() - start);
    const long viewing = PeakKiB(t.Pid());
    t.End();
    t.WaitUntil(
        [&] { return StatusHas(t, ViewerStatus(static_cast<long>(kOneCharLines), kOneCharLines - kPage + 1,
                                               static_cast<long>(kOneCharLines))); },
        kTimeout);
    t.Esc();
    t.WaitUntil([&] { return ShowsSections(t); }, kTimeout);
    Leave(t);
    std::printf("\na piece of %lld one-character lines (one run): Enter to the first page %.1f ms\n",
                kOneCharLines, enter);
    Report("peak RSS at the first frame / 24.4 MiB", Once(indexed / 1024.0), Once(24.4), 1, "MiB");
    Report("peak RSS with the 1 GB piece open / 24.4 MiB", Once(viewing / 1024.0), Once(24.4), 1,
           "MiB");
}

void IndexMemory(const Options& o, const fs::path& file) {
    const std::string command = o.index_rss + " " + file.string();
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        Fail("cannot run " + o.index_rss);
    }
    char line[512];
    double ratio = -1;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::printf("  %s", line);
        if (const char* at = std::strstr(line, "file size = ")) {
            ratio = std::strtod(at + 12, nullptr);
        }
    }
    if (::pclose(p) != 0 || ratio < 0) {
        Fail(o.index_rss + " failed");
    }
    Report("index peak RSS, " + std::to_string(fs::file_size(file) >> 20) + " MiB / file",
           Once(ratio), Once(1), 0.1, "");
}

int Run(int argc, char** argv) {
    Options o;
    o.index_rss = (fs::path(argv[0]).parent_path() / "quire_index_rss").string();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view flag) { return std::string(arg.substr(flag.size())); };
        if (arg.starts_with("--program=")) {
            o.program = value("--program=");
        } else if (arg.starts_with("--reps=")) {
            o.reps = std::max(1, std::atoi(value("--reps=").c_str()));
        } else if (arg.starts_with("--big_mb=")) {
            o.big_mb = std::strtoull(value("--big_mb=").c_str(), nullptr, 10);
        } else if (arg.starts_with("--filter_mb=")) {
            o.filter_mb = std::strtoull(value("--filter_mb=").c_str(), nullptr, 10);
        } else if (arg == "--only=viewer") {
            o.viewer_only = true;
        } else if (arg == "--only=enter") {
            o.enter_only = true;
        } else if (arg == "--only=start") {
            o.start_only = true;
        } else if (arg.starts_with("--seed=")) {
            o.seed = std::strtoull(value("--seed=").c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr, "quire_speed: unknown flag %s\n", argv[i]);
            return 2;
        }
    }
    if (!fs::exists(o.program)) {
        Fail("no program at " + o.program);
    }
    std::printf("quire_speed: %s, load average before: %s\n", o.program.c_str(),
                LoadAverage().c_str());
    gen::TempDir dir;
    if (o.viewer_only) {
        fs::create_directories(dir.path() / "plain");  // no QUIRE.INI
        Viewer(o, dir.path());
        std::printf("\nquire_speed: load average after: %s\n", LoadAverage().c_str());
        return 0;
    }
    if (o.enter_only) {
        fs::create_directories(dir.path() / "plain");
        const fs::path big = Generate(dir.path(), "BIG.NWS", o.big_mb << 20, o.seed + 1);
        const fs::path onechar = WriteOneChar(dir.path());
        EnterGoal(o, dir.path(), big);
        EnterGoal(o, dir.path(), onechar);
        std::printf("\nquire_speed: load average after: %s\n", LoadAverage().c_str());
        return 0;
    }
    // A real issue's size: what the program costs before any of its text is read.
    const fs::path tiny = Generate(dir.path(), "TINY.NWS", kTinyBytes, o.seed + 4);
    const fs::path small = Generate(dir.path(), "SMALL.NWS", quire::bench::kBytes, o.seed);
    if (o.start_only) {
        LineCount(small);
        FirstFrames(o, {{tiny, 0}, {small, 2}});
        std::printf("\nquire_speed: load average after: %s\n", LoadAverage().c_str());
        return 0;
    }
    const fs::path big = Generate(dir.path(), "BIG.NWS", o.big_mb << 20, o.seed + 1);
    const fs::path filtered = o.filter_mb == quire::bench::kBytes >> 20
                                  ? small
                                  : Generate(dir.path(), "FILTER.NWS", o.filter_mb << 20, o.seed + 2);
    const fs::path shortlines = WriteShortLines(dir.path(), quire::bench::kBytes >> 20, o.seed + 3);
    const fs::path onechar = WriteOneChar(dir.path());
    // Reading each file once leaves it in the page cache for every run.
    for (const fs::path& f : {tiny, small, big, filtered, shortlines, onechar}) {
        LineCount(f);
    }
    std::printf("page cache: warm; times in ms from the start of the process (or the key) until "
                "the screen shows the result\n");

    FirstFrames(o, {{tiny, 0}, {small, 2}, {big, 2}, {shortlines, 2.5}, {onechar, 6}});
    Filters(o, filtered);
    std::printf("\nEnter on the largest piece against a one-page piece (medians of 21):\n");
    EnterGoal(o, dir.path(), big);
    EnterGoal(o, dir.path(), onechar);
    Viewer(o, dir.path());
    PieceMemory(o, dir.path(), onechar);
    std::printf("\nmemory of indexing, each in a fresh process:\n");
    IndexMemory(o, small);
    IndexMemory(o, big);

    std::printf("\nload average after: %s\n", LoadAverage().c_str());
    std::printf("\ngoals, from this run (ratios of the medians):\n");
    for (const Ratio& r : results) {
        const double ratio = r.top.median / r.bottom.median;
        if (r.goal > 0) {
            std::printf("  %-52s %7.3f  goal <= %-5g %s\n", r.label.c_str(), ratio, r.goal,
                        ratio <= r.goal ? "met" : "NOT met");
        } else {
            std::printf("  %-52s %7.3f  (for the record)\n", r.label.c_str(), ratio);
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
