// quire_matcher_bench: the excluded-phrase matcher alone, in-process, over the lines of the
// benchmark newsletter (split at its line ends, cut to reads of 79 bytes as the index reads
// them), with the filter benchmarks' lists: 10 phrases of 4 of the 15 commonest words, and
// 10,000 and 100,000 phrases of 1-3 words of the newsletter's vocabulary, none of which occur.
// For each: the time to build the matcher, its tables' size, the time per byte of one thread
// (median of --reps passes), on each kernel the processor runs, and the wall time of --threads threads sharing the lines.
//
// Flags: --file=PATH (a newsletter; default: the benchmark's, generated), --reps=N,
// --threads=N, --only=ten|many|most, --write_lists=DIR (each list to DIR/NAME.txt).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_newsletter.h"
#include "filter_phrases.h"
#include "index/phrase_matcher.h"
#include "platform/line_length.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ns(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Uptime() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The resident memory of this process, in bytes.
long Resident() {
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return resident * 4096;
}

struct Lines {
    std::string bytes;
    std::vector<std::string_view> lines;
};

// The file's lines without their line ends, each cut into reads of at most a line's room.
Lines ReadLines(const std::string& path) {
    Lines l;
    std::ifstream in(path, std::ios::binary);
    l.bytes.assign(std::istreambuf_iterator<char>(in), {});
    const std::string_view all = l.bytes;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::size_t stop = end;
        if (stop > at && all[stop - 1] == '\r') {
            --stop;
        }
        for (std::size_t piece = at; piece < stop; piece += quire::kLineChars) {
            l.lines.push_back(all.substr(piece, std::min<std::size_t>(quire::kLineChars, stop - piece)));
        }
        at = end + 1;
    }
    return l;
}

std::size_t Found(const quire::PhraseMatcher& m, const std::vector<std::string_view>& lines,
                  std::size_t begin, std::size_t end) {
    std::size_t found = 0;
    for (std::size_t i = begin; i < end; ++i) {
        found += m.FindsAny(lines[i]) ? 1 : 0;
    }
    return found;
}

void Measure(const char* name, const std::vector<std::string>& phrases, const Lines& l,
             std::size_t text_bytes, int reps, int threads, quire::MarkKernel kernel) {
    std::vector<quire::NameNode> list;
    for (const std::string& p : phrases) {
        list.push_back(quire::NameNode{p});
    }
    std::vector<double> build;
    for (int r = 0; r < 3; ++r) {
        const Clock::time_point start = Clock::now();
        const quire::PhraseMatcher m(list, quire::PhraseMatcher::Way::kKeyed, kernel);
        build.push_back(Ns(Clock::now() - start) / 1e6);
    }
    const long before = Resident();
    const quire::PhraseMatcher m(list, quire::PhraseMatcher::Way::kKeyed, kernel);
    const long grown = Resident() - before;
    std::vector<double> one;
    std::size_t found = 0;
    for (int r = 0; r < reps; ++r) {
        const Clock::time_point start = Clock::now();
        found = Found(m, l.lines, 0, l.lines.size());
        one.push_back(Ns(Clock::now() - start));
    }
    std::vector<double> wall;
    for (int r = 0; r < reps; ++r) {
        const Clock::time_point start = Clock::now();
        {
            std::vector<std::jthread> pool;
            const std::size_t n = l.lines.size();
            for (int t = 0; t < threads; ++t) {
                pool.emplace_back([&, t] { Found(m, l.lines, n * t / threads, n * (t + 1) / threads); });
            }
        }
        wall.push_back(Ns(Clock::now() - start) / 1e6);
    }
    std::printf("%-5s %s %6zu phrases: build %7.1f ms, tables %6.1f MiB (resident +%6.1f MiB), "
                "one thread %5.2f ns/byte, %d threads %6.1f ms wall, %zu lines found\n",
                name, quire::MarkKernelName(kernel), phrases.size(), Median(build), m.Bytes() / 1048576.0, grown / 1048576.0,
                Median(one) / static_cast<double>(text_bytes), threads, Median(wall), found);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    std::string only;
    std::string write_lists;  // a directory to write each list to, one phrase a line
    int reps = 5;
    int threads = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--file=")) {
            file = a.substr(7);
        } else if (a.starts_with("--reps=")) {
            reps = std::max(1, std::atoi(argv[i] + 7));
        } else if (a.starts_with("--threads=")) {
            threads = std::max(1, std::atoi(argv[i] + 10));
        } else if (a.starts_with("--write_lists=")) {
            write_lists = a.substr(14);
        } else if (a.starts_with("--only=")) {
            only = a.substr(7);
        } else {
            std::fprintf(stderr, "usage: %s [--file=PATH] [--reps=N] [--threads=N] [--only=ten|many|most] [--write_lists=DIR]\n", argv[0]);
            return 2;
        }
    }
    std::printf("== load before: %s\n", Uptime().c_str());
    quire::testing::TempDir dir;
    if (file.empty()) {
        quire::testing::GeneratorOptions options;
        options.seed = quire::bench::kSeed;
        options.target_bytes = quire::bench::kBytes;
        file = (dir.path() / "FIDO0101.NWS").string();
        quire::testing::WriteNewsletter(options, file, nullptr);
    }
    const Lines l = ReadLines(file);
    std::size_t text_bytes = 0;
    for (const std::string_view line : l.lines) {
        text_bytes += line.size();
    }
    std::printf("%s: %zu lines, %zu bytes in them\n", file.c_str(), l.lines.size(), text_bytes);
    std::vector<std::string> common;
    std::vector<std::string> vocabulary;
    for (const auto& [word, n] : quire::bench::WordCounts(file)) {
        if (common.size() < 15) {
            common.push_back(word);
        }
        vocabulary.push_back(word);
    }
    struct List {
        const char* name;
        std::vector<std::string> phrases;
    };
    std::vector<List> lists;
    if (only.empty() || only == "ten") {
        lists.push_back({"ten", quire::bench::NeverOccurring(file, common, 10, 4, 4, 1)});
    }
    if (only.empty() || only == "many") {
        lists.push_back({"many", quire::bench::NeverOccurring(file, vocabulary, 10000, 1, 3, 2)});
    }
    if (only.empty() || only == "most") {
        lists.push_back({"most", quire::bench::NeverOccurring(file, vocabulary, 100000, 1, 3, 3)});
    }
    for (const List& list : lists) {
        if (!write_lists.empty()) {
            std::ofstream out(write_lists + "/" + list.name + ".txt", std::ios::binary);
            for (const std::string& p : list.phrases) {
                out << p << "\n";
            }
        }
        for (const quire::MarkKernel kernel : quire::SupportedMarkKernels()) {
            Measure(list.name, list.phrases, l, text_bytes, reps, threads, kernel);
        }
    }
    std::printf("== load after: %s\n", Uptime().c_str());
    return 0;
}
