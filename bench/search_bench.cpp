// The search's speed, each against a reference run in the same process, with the load average:
// - over a collection of 2,000 generated issues (about 100 MB) in yearly folders, the search
//   index's answer to a query, warm, against grep over the same plain files: a word found in a
//   quarter of the issues (grep -rilw), a two-word phrase (grep -rilw "W1 W2"), a prefix of
//   four letters (grep -rilE '\bPREF'), a word in every issue (grep -ricw); and the time to
//   fill the index and its size against the text;
// - the browser's whole-newsletter search on a 100 MB newsletter, from the first piece to a
//   text in the last (from the first article, through all the articles and then the sections
//   to the last one), against grep -ci of that text on the file.
// The index is timed from the parsed query to the list of hits (issue and offset); the results
// screen is not part of it.
//
//   quire_search_bench [ISSUES]

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "index/newsletter.h"
#include "index/query.h"
#include "library/search_index.h"
#include "platform/text_stream.h"
#include "reader/browser.h"
#include "support/memory_screen.h"
#include "search_fill.h"
#include "support/newsletter_generator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The median of five runs, after one that warms the caches.
double Median(const std::function<void()>& run) {
    run();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) == -1) {
        std::fprintf(stderr, "cannot run: %s\n", command.c_str());
    }
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return "load " + one + " " + five + " " + fifteen;
}

// Words planted so that each query has a known share of the issues: the generated text is made
// of a small list of words, none of these among them.
std::string Planted(int i) {
    std::string lines;
    if (i % 4 == 0) {
        lines += "A quokka was seen at the meeting.\r\n";
    }
    if (i % 4 == 1) {
        lines += "Ask the harbour master about it.\r\n";
    }
    if (i % 4 == 2) {
        lines += "The zephyrs blew all week.\r\n";
    }
    return lines;
}

struct Collection {
    fs::path dir;
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

Collection MakeCollection(const fs::path& dir, int issues) {
    Collection c;
    c.dir = dir;
    for (int i = 0; i < issues; ++i) {
        const fs::path year = dir / std::to_string(1984 + i / 52);
        fs::create_directories(year);
        quire::testing::GeneratorOptions options;
        options.seed = 1000 + static_cast<std::uint64_t>(i);
        options.target_bytes = 48 << 10;
        const std::string text = Planted(i) + quire::testing::GenerateNewsletter(options);
        char name[32];
        std::snprintf(name, sizeof name, "FIDO%02d%02d.NWS", i / 52 % 100, i % 52 + 1);
        const std::string path = (year / name).string();
        std::ofstream(path, std::ios::binary) << text;
        c.files.push_back(path);
        c.bytes += text.size();
    }
    return c;
}

void CompareQueries(const Collection& c) {
    const std::string db_path = (c.dir / "library.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    std::optional<quire::SearchIndex> index = quire::SearchIndex::Open(db, nullptr);
    const Clock::time_point start = Clock::now();
    std::int64_t issue = 0;
    const std::uint64_t text_bytes = quire::bench::FillSearchIndex(db, *index, c.files, issue);
    const double fill = Seconds(start);
    struct stat st {};
    stat(db_path.c_str(), &st);
    std::printf("%zu issues, %llu bytes of text (%llu as indexed): index filled in %.2f s; "
                "cache %lld bytes = %.1f %% of the files' text\n",
                c.files.size(), static_cast<unsigned long long>(c.bytes),
                static_cast<unsigned long long>(text_bytes), fill,
                static_cast<long long>(st.st_size),
                100.0 * static_cast<double>(st.st_size) / static_cast<double>(c.bytes));

    const std::string where = "'" + c.dir.string() + "'";
    const struct {
        const char* what;
        const char* query;
        std::string grep;
        double goal;
    } cases[] = {
        {"word in a quarter", "quokka", "grep -rilw quokka " + where, 0.1},
        {"two-word phrase", "\"harbour master\"", "grep -rilw 'harbour master' " + where, 0.1},
        {"prefix of 4", "zeph*", "grep -rilE '\\bzeph' " + where, 0.1},
        // Two words of the generated text begin so, in most issues.
        {"common prefix of 4", "node*", "grep -rilE '\\bnode' " + where, 0.1},
        {"word in every issue", "the", "grep -ricw the " + where, 0.2},
    };
    for (const auto& q : cases) {
        const quire::ParsedQuery parsed = quire::ParseQuery(q.query);
        std::size_t hits = 0;
        const double ours = Median([&] {
            hits = index->Find(parsed.root, quire::HitOrder::kIssueThenOffset).value().size();
        });
        const double grep = Median([&] { Shell(q.grep + " > /dev/null"); });
        std::printf("  %-20s %-18s %6zu pieces  index %8.2f ms  grep %8.2f ms  ratio %.3f "
                    "(goal <= %.1f)  %s\n",
                    q.what, q.query, hits, ours * 1e3, grep * 1e3, ours / grep, q.goal,
                    Load().c_str());
    }
    index.reset();  // its statements first
    sqlite3_close(db);
}

// A screen whose keyboard is typed at only once the program waits for a key with none left:
// then it notes the top border, the piece the search opened, and leaves. No key waits while
// the search runs, so nothing stops it.
class LeavingScreen : public quire::MemoryScreen {
  public:
    using MemoryScreen::MemoryScreen;
    unsigned char ReadKeyByte() override {
        if (pending_keys() == 0) {
            if (shown.empty()) {
                shown = Text(0);
            }
            PushKeys("\x1b");
        }
        return MemoryScreen::ReadKeyByte();
    }
    std::string shown;
};

void CompareWholeIssueSearch(const fs::path& dir) {
    const std::string path = (dir / "FIDO9999.NWS").string();
    quire::testing::GeneratorOptions options;
    options.seed = 1995;
    options.target_bytes = std::size_t{100} << 20;
    quire::testing::WriteNewsletter(options, path);
    {
        // The text sought lies in the last piece only.
        std::ofstream(path, std::ios::binary | std::ios::app)
            << std::string(72, '=') << "\r\nLast Words\r\n"
            << std::string(72, '=') << "\r\nA zyzzyva at the very end.\r\n";
    }
    quire::Newsletter newsletter;
    newsletter.path = path;
    newsletter.file.Open(path);
    quire::ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles,
                           quire::FilterLists{});
    const quire::ConfigFile config_file(quire::PlatformMode::kProtectedMode,
                                        quire::UserEnvironment{});
    std::string shown;
    const double ours = Median([&] {
        LeavingScreen screen(25, 80);
        // From the Articles list: every article, then the sections up to the last one.
        screen.PushKeys("A/zyzzyva\r");
        quire::Config config;
        quire::BrowseNewsletter(screen, newsletter, config, config_file);
        shown = screen.shown;
    });
    if (shown.find(" Last Words ") == std::string::npos) {
        std::printf("browser's / on a 100 MB newsletter: the last piece did not open\n");
        return;
    }
    const double grep = Median([&] { Shell("grep -ci zyzzyva '" + path + "' > /dev/null"); });
    std::printf("browser's / on a 100 MB newsletter, first piece to the last: %.1f ms, grep -ci "
                "%.1f ms, ratio %.2f (goal <= 2)  %s\n",
                ours * 1e3, grep * 1e3, ours / grep, Load().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int issues = argc > 1 ? std::atoi(argv[1]) : 2000;
    char dir[] = "/tmp/quire-search-bench-XXXXXX";
    if (issues < 1 || mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "usage: quire_search_bench [ISSUES]\n");
        return 2;
    }
    const Collection c = MakeCollection(fs::path(dir) / "library", issues);
    CompareQueries(c);
    CompareWholeIssueSearch(dir);
    fs::remove_all(dir);
    return 0;
}
