// The library's speed and memory on a generated collection of issues, in one run, each goal as
// a ratio with the load average:
//   - 1,000 plain issues in yearly folders, 500 in per-issue ZIPs (deflate, by libarchive's
//     writer), 250 in per-issue LZH archives (stored, -lh0-, by the tests' LZH writer: liblhasa
//     cannot write, and no outside lha is run), the rest in 5 per-year ZIPs; mastheads of every
//     era ("Volume 6, Number 10", "Vol.12  No.27 (03-Jul-1995)", a page header alone, ...);
//   - first open with no cache against a program that only reads every plain file and decodes
//     every member with the same libraries, in this process;
//   - a warm open, an open after one plain issue changed and after one member of a per-year
//     ZIP changed;
//   - peak memory while indexing (a fresh process: VmHWM, plus the largest member in memory);
//   - the cache's size against the text.
//   - the program itself in a pseudo-terminal: a warm `quire -l DIR` to the library's first
//     frame against `quire DIR`'s chooser frame on a flat folder of the same issues, and
//     against grep -rilw of a word found in no issue.
// The other times are the catalogue's alone, in this process.
//
//   quire_library_bench [--issues N]
//   quire_library_bench --index-once DIR CACHE   (the fresh process of the memory measure)
//   quire_library_bench --make DIR [--issues N]  (writes the collection alone, for a profiler)

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "library/cache.h"
#include "library/catalogue.h"
#include "library/search_hook.h"
#include "library/search_index.h"
#include "platform/archive.h"
#include "support/archive_writer.h"
#include "support/lzh_writer.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quire;
using quire::testing::ArchiveFile;
using quire::testing::ArchiveFormat;

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct BenchIssue {
    int volume = 0;
    int number = 0;
    std::string text;
};

// The masthead of the era of the volume, dated one week after another from December 1984.
std::string Masthead(int volume, int number, int index) {
    using namespace std::chrono;
    const year_month_day date{sys_days{year{1984} / December / 1} + days{7 * index}};
    const int y = static_cast<int>(date.year());
    const unsigned m = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    char line[160];
    if (volume <= 3) {
        std::snprintf(line, sizeof line, "        Volume %d, Number %2d                    %u %s %02d\r\n",
                      volume, number, d, kMonths[m - 1], y % 100);
    } else if (volume <= 8) {
        std::snprintf(line, sizeof line, "     Volume %d, Number %d\r\n                    %u %s %d\r\n",
                      volume, number, d, kMonths[m - 1], y);
    } else if (volume <= 13) {
        std::snprintf(line, sizeof line,
                      "F I D O  N E W S --                   Vol.%d  No.%2d    (%02u-%s-%d)\r\n",
                      volume, number, d, kMonths[m - 1], y);
    } else if (volume <= 16) {
        // No masthead: the first page header, some lines down.
        std::string lines;
        for (int i = 0; i < 30; ++i) {
            lines += "   The first page of the issue, before its header.\r\n";
        }
        std::snprintf(line, sizeof line, "\f     FIDONEWS %d-%02d               Page 1     %02u %s %d\r\n",
                      volume, number, d, kMonths[m - 1], y);
        return lines + line;
    } else {
        std::snprintf(line, sizeof line,
                      "      F I D O N E W S         Volume %d, Number %d             %02u %s %d\r\n",
                      volume, number, d, kMonths[m - 1], y);
    }
    return line;
}

BenchIssue MakeIssue(int index, std::size_t bytes) {
    BenchIssue issue;
    issue.volume = 1 + index / 52;
    issue.number = 1 + index % 52;
    quire::testing::GeneratorOptions options;
    options.seed = static_cast<std::uint64_t>(index) + 1;
    options.target_bytes = bytes;
    issue.text = Masthead(issue.volume, issue.number, index) +
                 quire::testing::GenerateNewsletter(options);
    // What the search looks for: a word in a quarter of the issues, a phrase in another
    // quarter, words beginning so in a third.
    static const char* const kFound[] = {"A quokka was seen at the meeting.\r\n",
                                         "Ask the harbour master about it.\r\n",
                                         "The zephyrs blew all week.\r\n", ""};
    issue.text += kFound[index % 4];
    return issue;
}

std::string IssueName(const BenchIssue& issue, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "FIDO%02d%02d.%s", issue.volume, issue.number, extension);
    return name;
}

int YearOf(int index) { return 1984 + (index + 4) / 52; }

struct Collection {
    std::uint64_t text_bytes = 0;
    std::uint64_t largest = 0;
    std::vector<std::string> plain;  // paths below the library
    std::vector<int> year_zip_issues;  // the first issue of each per-year ZIP, by index
    std::vector<std::string> year_zip_names;
};

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    quire::testing::WriteFile(path, bytes);
}

// The files of a per-year ZIP: count issues from first, those in [changed_from, changed_to)
// with a line more.
std::vector<ArchiveFile> YearZipFiles(const std::vector<BenchIssue>& issues, int first, int count,
                                      int changed_from = 0, int changed_to = 0) {
    std::vector<ArchiveFile> files;
    for (int i = first; i < first + count; ++i) {
        std::string text = issues[static_cast<std::size_t>(i)].text;
        if (i >= changed_from && i < changed_to) {
            text += "One line more.\r\n";
        }
        files.push_back({IssueName(issues[static_cast<std::size_t>(i)], "TXT"), text});
    }
    return files;
}

Collection MakeCollection(const fs::path& lib, const fs::path& flat, int count,
                          std::vector<BenchIssue>& issues) {
    Collection c;
    const std::size_t bytes = 100u * 1000 * 1000 / 2000 - 2000;
    for (int i = 0; i < count; ++i) {
        issues.push_back(MakeIssue(i, bytes));
        c.text_bytes += issues.back().text.size();
        c.largest = std::max<std::uint64_t>(c.largest, issues.back().text.size());
        Put(flat / IssueName(issues.back(), "NWS"), issues.back().text);
    }
    const int plain = count / 2, zips = count / 4, lzhs = count / 8;
    for (int i = 0; i < count; ++i) {
        const BenchIssue& issue = issues[static_cast<std::size_t>(i)];
        if (i < plain) {
            const std::string where = std::to_string(YearOf(i)) + "/" + IssueName(issue, "NWS");
            Put(lib / where, issue.text);
            c.plain.push_back(where);
        } else if (i < plain + zips) {
            Put(lib / "zips" / IssueName(issue, "ZIP"),
                testing::WriteArchive(ArchiveFormat::kZipDeflate, {{IssueName(issue, "NWS"), issue.text}}));
        } else if (i < plain + zips + lzhs) {
            Put(lib / "lzh" / IssueName(issue, "LZH"),
                testing::LzhArchive({{.name = IssueName(issue, "NWS"), .data = issue.text, .level = 1}}));
        }
    }
    const int first = plain + zips + lzhs;
    const int per_year = (count - first + 4) / 5;
    for (int y = 0; y < 5 && first + y * per_year < count; ++y) {
        const int from = first + y * per_year;
        const int n = std::min(per_year, count - from);
        // Named by the year of the group's middle issue; a year taken already gets a suffix.
        std::string name = std::to_string(YearOf(from + n / 2));
        if (fs::exists(lib / "years" / (name + ".zip"))) {
            name += "-" + std::to_string(y);
        }
        Put(lib / "years" / (name + ".zip"),
            testing::WriteArchive(ArchiveFormat::kZipDeflate, YearZipFiles(issues, from, n)));
        c.year_zip_issues.push_back(from);
        c.year_zip_names.push_back(name + ".zip");
    }
    return c;
}

// What only reading and decoding costs: every plain file read, every member decoded into a
// memory file, through the same libraries.
double Reference(const fs::path& lib) {
    const auto start = Clock::now();
    std::vector<char> buffer(128 << 10);
    std::uint64_t seen = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(lib)) {
        if (!e.is_regular_file()) {
            continue;
        }
        UniqueFd fd(::open(e.path().c_str(), O_RDONLY | O_CLOEXEC));
        const std::string ext = e.path().extension().string();
        if (ext == ".NWS") {
            for (ssize_t n; (n = ::read(fd.get(), buffer.data(), buffer.size())) > 0;) {
                seen += static_cast<std::uint64_t>(n);
            }
            continue;
        }
        std::unique_ptr<MemberReader> reader = MemberReader::Open(std::move(fd));
        ArchiveMember member;
        while (reader != nullptr && reader->Next(member)) {
            seen += reader->Read().size;
        }
    }
    if (seen == 0) {
        std::fprintf(stderr, "the reference read nothing\n");
    }
    return Ms(Clock::now() - start);
}

struct Open {
    double ms = 0;
    std::size_t entries = 0;
};

Open OpenLibrary(const fs::path& lib, LibraryCache& cache, IssueIndexHook* hook = nullptr) {
    quire::testing::InDirectory in(lib);
    const auto start = Clock::now();
    CatalogueOptions options;
    options.cache = &cache;
    options.hook = hook;
    const Catalogue c = BuildCatalogue(WalkDirectory("."), options);
    return Open{Ms(Clock::now() - start), c.entries.size()};
}

double WarmMedian(const fs::path& lib, const std::string& db, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db);
        const auto start = Clock::now();
        OpenLibrary(lib, *cache);
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Opening the cache counts: a warm start opens it too.
double TimedOpen(const fs::path& lib, const std::string& db) {
    const auto start = Clock::now();
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db);
    OpenLibrary(lib, *cache);
    return Ms(Clock::now() - start);
}

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t DatabaseSize(const std::string& db) {
    return FileSize(db) + FileSize(db + "-wal");
}

// A grep over the flat folder, as a shell runs it; milliseconds.
double Grep(const fs::path& dir, const char* flags, const char* word) {
    const std::string command = std::string("grep ") + flags + " '" + word + "' " + dir.string() +
                                " > /dev/null";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    (void)status;  // 1: nothing found, which is the point
    return Ms(Clock::now() - start);
}

long HighWaterKb(const std::string& process = "self") {
    std::ifstream in("/proc/" + process + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// The fresh process of the memory measure: a first open with the search index filled, then
// its high-water mark.
int IndexOnce(const char* dir, const char* db) {
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db);
    std::string error;
    std::optional<SearchIndex> index = SearchIndex::Open(cache->Database(), &error);
    SearchIndexHook hook(*index);
    const std::string with_search = std::getenv("QUIRE_BENCH_SEARCH") != nullptr ? "1" : "";
    OpenLibrary(dir, *cache, with_search.empty() ? nullptr : &hook);
    std::printf("%ld\n", HighWaterKb());
    return 0;
}

long PeakKbOfFreshProcess(const fs::path& lib, const std::string& db, bool with_search) {
    const std::string command = std::string(with_search ? "QUIRE_BENCH_SEARCH=1 " : "") +
                                "/proc/" + std::to_string(::getpid()) + "/exe --index-once '" +
                                lib.string() + "' '" + db + "'";
    FILE* out = ::popen(command.c_str(), "r");
    long kb = -1;
    if (out != nullptr) {
        if (std::fscanf(out, "%ld", &kb) != 1) {
            kb = -1;
        }
        ::pclose(out);
    }
    return kb;
}

// The program in a pseudo-terminal until row 0 shows title; milliseconds, or -1 when it never
// did. Its cache and places live in the bench's own folders.
double ToFirstFrame(const std::vector<std::string>& args, const fs::path& cwd,
                    const fs::path& home, const std::string& title) {
    quire::testing::PtyTerminal t;
    quire::testing::PtyTerminal::Environment env = quire::testing::PtyTerminal::DefaultEnvironment();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_STATE_HOME"] = (home / "state").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    const auto start = Clock::now();
    if (!t.Start(args, cwd, 25, 80, env)) {
        return -1;
    }
    const bool shown = t.WaitForText(0, title, std::chrono::seconds(60));
    const double ms = Ms(Clock::now() - start);
    t.F3();
    t.WaitExit(std::chrono::seconds(10));
    return shown ? ms : -1;
}

double FrameMedian(const std::vector<std::string>& args, const fs::path& cwd,
                   const fs::path& home, const std::string& title, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(ToFirstFrame(args, cwd, home, title));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The program in a pseudo-terminal on the library, warm: / and the query typed, then the time
// from Enter to the results' first frame, their bottom border, and the program's peak memory
// then.
struct SearchFrame {
    double ms = -1;
    std::string caption;
    long peak_kb = -1;
};

SearchFrame ToResults(const fs::path& lib, const fs::path& cwd, const fs::path& home,
                      const std::string& query) {
    quire::testing::PtyTerminal t;
    quire::testing::PtyTerminal::Environment env = quire::testing::PtyTerminal::DefaultEnvironment();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_STATE_HOME"] = (home / "state").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    SearchFrame frame;
    if (!t.Start({"-l", lib.string()}, cwd, 25, 80, env) ||
        !t.WaitForText(0, " Library ", std::chrono::seconds(60))) {
        return frame;
    }
    t.WaitStable(200);
    t.SendKeys("/" + query);
    if (!t.WaitForText(24, query, std::chrono::seconds(10))) {
        return frame;
    }
    const auto start = Clock::now();
    t.SendKeys("\r");
    // The whole frame: the title, and the bottom border with its counts.
    if (t.WaitForText(0, " Found: ", std::chrono::seconds(60)) &&
        t.WaitForText(23, " issue", std::chrono::seconds(60))) {
        frame.ms = Ms(Clock::now() - start);
        frame.caption = t.RowText(23);
        frame.peak_kb = HighWaterKb(std::to_string(t.Pid()));
    }
    t.F3();
    t.WaitExit(std::chrono::seconds(10));
    return frame;
}

template <typename F>
double MedianOf(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(run());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Row(const char* what, double value, double reference, const char* against, double goal) {
    std::printf("  %-48s %9.1f ms  %-24s %9.1f ms  ratio %5.2f  (goal <= %.2f)%s\n", what, value,
                against, reference, value / reference, goal,
                value / reference <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--index-once") == 0) {
        return IndexOnce(argv[2], argv[3]);
    }
    int count = 2000;
    if (argc >= 3 && std::strcmp(argv[argc - 2], "--issues") == 0) {
        count = std::max(16, std::atoi(argv[argc - 1]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        std::vector<BenchIssue> issues;
        MakeCollection(fs::path(argv[2]) / "library", fs::path(argv[2]) / "flat", count, issues);
        return 0;
    }
    quire::testing::TempDir dir;
    const fs::path lib = dir.path() / "library";
    const fs::path flat = dir.path() / "flat";
    std::vector<BenchIssue> issues;
    const Collection c = MakeCollection(lib, flat, count, issues);
    std::printf("== library: %d issues, %.1f MB of text (load %s)\n", count,
                static_cast<double>(c.text_bytes) / 1e6, LoadAverage().c_str());

    const double reference = Reference(lib);
    const std::string db = (dir.path() / "cache" / "library.db").string();
    std::unique_ptr<LibraryCache> cold_cache = LibraryCache::Open(db);
    const Open cold = OpenLibrary(lib, *cold_cache);
    cold_cache.reset();
    if (cold.entries != static_cast<std::size_t>(count)) {
        std::printf("  the library lists %zu issues of %d\n", cold.entries, count);
    }
    Row("first open, no cache", cold.ms, reference, "read + decode all", 3);

    const double warm = WarmMedian(lib, db, 5);
    // Medians: one run of grep, or of the program below, moves by a tenth with the load.
    const double grep = MedianOf(5, [&] { return Grep(flat, "-rilw", "zqxwvjk"); });
    Row("warm open (catalogue only, no screen)", warm, grep, "grep -rilw (no match)", 0.25);

    // One plain issue changed, a different one each of 5 runs; the median.
    constexpr int kChangeRuns = 5;
    std::vector<double> plain_times;
    for (int run = 0; run < kChangeRuns; ++run) {
        const std::size_t at = c.plain.size() / 2 + static_cast<std::size_t>(run);
        Put(lib / c.plain[at], issues[at].text + "One line more.\r\n");
        plain_times.push_back(TimedOpen(lib, db));
    }
    std::sort(plain_times.begin(), plain_times.end());
    Row("one plain issue changed (median of 5)", plain_times[kChangeRuns / 2], warm, "warm open", 2);
    const double warm_again = WarmMedian(lib, db, 5);
    // One member of a per-year ZIP changed: one more each run, so that each open meets one.
    const int from = c.year_zip_issues.front();
    const int per_year = c.year_zip_issues.size() > 1 ? c.year_zip_issues[1] - from : count - from;
    std::vector<double> zip_times;
    for (int run = 0; run < kChangeRuns; ++run) {
        Put(lib / "years" / c.year_zip_names.front(),
            testing::WriteArchive(ArchiveFormat::kZipDeflate,
                                  YearZipFiles(issues, from, per_year, from + 1, from + 2 + run)));
        zip_times.push_back(TimedOpen(lib, db));
    }
    std::sort(zip_times.begin(), zip_times.end());
    Row("one member of a per-year ZIP changed (median of 5)", zip_times[kChangeRuns / 2],
        warm_again, "warm open", 2);
    // The issues' text is not needed past here. Kept, its 100 MB would be copied at every fork
    // of the program into its pseudo-terminal below, some 5 ms that are the bench's and not
    // the program's (grep, through std::system, is spawned without that copy).
    std::vector<BenchIssue>().swap(issues);
    ::malloc_trim(0);

    const std::uint64_t cache_bytes = DatabaseSize(db);
    std::printf("  %-48s %9.2f MB  of %.1f MB text: %5.1f %%  (goal <= 10 %%)%s\n",
                "cache, catalogue alone", static_cast<double>(cache_bytes) / 1e6,
                static_cast<double>(c.text_bytes) / 1e6,
                100.0 * static_cast<double>(cache_bytes) / static_cast<double>(c.text_bytes),
                cache_bytes * 10 <= c.text_bytes ? "" : "  MISSED");

    // With the search index filled in the same pass.
    const std::string db_search = (dir.path() / "cache-search" / "library.db").string();
    {
        std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db_search);
        std::string error;
        std::optional<SearchIndex> index = SearchIndex::Open(cache->Database(), &error);
        if (!index) {
            std::printf("  no search index: %s\n", error.c_str());
        } else {
            SearchIndexHook hook(*index);
            const auto start = Clock::now();
            OpenLibrary(lib, *cache, &hook);
            Row("first open, no cache, with the search index", Ms(Clock::now() - start), reference,
                "read + decode all", 10);
        }
    }
    const std::uint64_t search_bytes = DatabaseSize(db_search);
    std::printf("  %-48s %9.2f MB  of %.1f MB text: %5.1f %%  (goal <= 100 %%)\n",
                "cache with the search index", static_cast<double>(search_bytes) / 1e6,
                static_cast<double>(c.text_bytes) / 1e6,
                100.0 * static_cast<double>(search_bytes) / static_cast<double>(c.text_bytes));

    for (const bool with_search : {false, true}) {
        const std::string fresh = (dir.path() / (with_search ? "peak-search" : "peak") / "library.db").string();
        const long kb = PeakKbOfFreshProcess(lib, fresh, with_search);
        const double mib = static_cast<double>(kb) / 1024 + static_cast<double>(c.largest) / (1 << 20);
        const double goal = with_search ? 96 : 64;
        std::printf("  %-48s %9.1f MiB (VmHWM %ld kB + largest issue %.2f MiB)  (goal <= %.0f MiB)%s\n",
                    with_search ? "peak memory indexing, with the search index"
                                : "peak memory indexing, catalogue alone",
                    mib, kb, static_cast<double>(c.largest) / (1 << 20), goal,
                    kb > 0 && mib <= goal ? "" : "  MISSED");
    }
    // The program itself: the library's first frame, warm, against the chooser's and grep.
    const fs::path home = dir.path() / "pty-home";
    const double cold_frame = ToFirstFrame({"-l", lib.string()}, dir.path(), home, " Library ");
    const double warm_frame = FrameMedian({"-l", lib.string()}, dir.path(), home, " Library ", 11);
    const double chooser_frame =
        FrameMedian({flat.string()}, dir.path(), home, " Select a newsletter to view ", 11);
    if (cold_frame < 0 || warm_frame < 0 || chooser_frame < 0) {
        std::printf("  the program showed no first frame (library cold %.0f, warm %.0f, chooser %.0f)\n",
                    cold_frame, warm_frame, chooser_frame);
    } else {
        std::printf("  %-48s %9.1f ms  (the program, in a pseudo-terminal)\n",
                    "quire -l DIR, no cache, to the first frame", cold_frame);
        Row("quire -l DIR, warm, to the first frame", warm_frame, chooser_frame,
            "quire DIR chooser frame", 3);
        Row("quire -l DIR, warm, to the first frame", warm_frame, grep, "grep -rilw (no match)",
            0.25);
    }
    // Searching it: Enter on the prompt to the results' first frame, warm (the cache the
    // program filled above holds the search index), against grep over the plain copy.
    struct Query {
        const char* what;
        const char* query;
        const char* flags;
        const char* pattern;
        double goal;
    } queries[] = {
        {"a word in a quarter of the issues", "quokka", "-rilw", "quokka", 0.1},
        {"a two-word phrase", "\"harbour master\"", "-rilw", "harbour master", 0.1},
        {"a prefix of 4 letters", "zeph*", "-rilE", "\\bzeph", 0.1},
        {"a word in every issue", "the", "-ricw", "the", 0.2},
    };
    for (const Query& q : queries) {
        SearchFrame last;
        const double ms = MedianOf(3, [&] {
            last = ToResults(lib, dir.path(), home, q.query);
            return last.ms;
        });
        const double grep_ms = MedianOf(3, [&] { return Grep(flat, q.flags, q.pattern); });
        if (ms < 0) {
            std::printf("  search %s: no results frame\n", q.query);
            continue;
        }
        char what[96];
        std::snprintf(what, sizeof what, "/%s: Enter to the results", q.query);
        char against[64];
        std::snprintf(against, sizeof against, "grep %s", q.flags);
        Row(what, ms, grep_ms, against, q.goal);
        // The bottom border's text: "37 pieces in 21 issues, in order".
        const std::size_t at = std::min(last.caption.find_first_of("0123456789"),
                                          last.caption.size());
        const std::size_t to = last.caption.find(", in order", at);
        const std::string caption =
            last.caption.substr(at, to == std::string::npos ? 40 : to + 10 - at);
        std::printf("  %-48s %s; peak memory %.1f MiB%s\n", "", caption.c_str(),
                    static_cast<double>(last.peak_kb) / 1024,
                    q.goal == 0.2 ? (last.peak_kb > 0 && last.peak_kb <= 32 * 1024
                                         ? "  (goal <= 32 MiB)"
                                         : "  (goal <= 32 MiB)  MISSED")
                                  : "");
    }
    std::printf("== load after: %s\n", LoadAverage().c_str());
    return 0;
}
