// quire_bench: how fast the index is built from a large newsletter, against plain line counts
// of the same file. It writes the newsletter (seeded) to a temporary file, checks that the
// index finds what the generator put there, then times, in one run:
//   parse/no_filters      ParseNewsletter with empty filter lists
//   parse/filters         ParseNewsletter hiding 10 authors and 10 phrases that occur
//   count_lines/read_2048 memchr line count through 2048-byte read(2) calls (baseline A: the
//                         buffer size the stream once had)
//   count_lines/read_128k the same with 128 KiB reads, as wc -l and the text stream read
//                         (baseline B)
// and, over a second file that is one piece of a million lines (the newsletter's text without
// its section rules, so that all of it is the "Start" piece):
//   one_piece/parse       ParseNewsletter
//   one_piece/build_pass  BuildLineIndex over the piece, the viewer's pass before its first page
// and prints the ratios of the medians. Own flags: --size_mb=N, --seed=N, --reps=N; the rest
// go to Google Benchmark.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_newsletter.h"
#include "index/newsletter.h"
#include "index/text.h"
#include "platform/text_stream.h"
#include "reader/line_index.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace {

using quire::Article;
using quire::FilterLists;
using quire::NameNode;
using quire::Section;
using quire::TextStream;
namespace gen = quire::testing;

constexpr char kUnknownAuthor[] = "**Unknown";
constexpr std::int64_t kPieceLines = 1000000;

struct Fixture {
    std::string path;
    std::int64_t bytes = 0;
    FilterLists no_filters;
    FilterLists filters;
    std::string piece_path;  // one piece of kPieceLines lines
    std::int64_t piece_bytes = 0;
};

Fixture* fixture = nullptr;

// The articles the filters leave in the list.
std::size_t Shown(const std::vector<Article>& articles) {
    return static_cast<std::size_t>(std::count_if(articles.begin(), articles.end(),
                                                  [](const Article& a) { return !a.hidden; }));
}

void Parse(benchmark::State& state, const FilterLists* filters) {
    std::size_t articles_found = 0;
    for (auto _ : state) {
        TextStream stream;
        if (!stream.Open(fixture->path, TextStream::kDefaultBufferSize)) {
            state.SkipWithError("cannot open the newsletter");
            break;
        }
        std::vector<Section> sections;
        std::vector<Article> articles;
        const quire::ParseResult end_state =
            quire::ParseNewsletter(stream, sections, articles, *filters);
        benchmark::DoNotOptimize(end_state);
        benchmark::DoNotOptimize(articles.data());
        articles_found = Shown(articles);
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
    state.counters["articles"] = static_cast<double>(articles_found);
}

void ParsePiece(benchmark::State& state) {
    for (auto _ : state) {
        TextStream stream;
        if (!stream.Open(fixture->piece_path, TextStream::kDefaultBufferSize)) {
            state.SkipWithError("cannot open the one-piece newsletter");
            break;
        }
        std::vector<Section> sections;
        std::vector<Article> articles;
        const quire::ParseResult end_state =
            quire::ParseNewsletter(stream, sections, articles, fixture->no_filters);
        benchmark::DoNotOptimize(end_state);
        benchmark::DoNotOptimize(sections.data());
    }
    state.SetBytesProcessed(state.iterations() * fixture->piece_bytes);
}

// As ViewPiece runs it: a stream of the default buffer size and an index of the piece's line
// count, all -1. Only the pass itself is timed; setting the index up again is not.
void BuildPass(benchmark::State& state) {
    quire::LineIndex index;
    for (auto _ : state) {
        TextStream stream;
        if (!stream.Open(fixture->piece_path, TextStream::kDefaultBufferSize) ||
            !index.Reserve(kPieceLines)) {
            state.SkipWithError("cannot open the one-piece newsletter");
            break;
        }
        index.Build(stream, 0);
        benchmark::DoNotOptimize(index.found());
    }
    state.SetBytesProcessed(state.iterations() * fixture->piece_bytes);
}

void CountLines(benchmark::State& state, std::size_t buffer_size) {
    std::vector<char> buffer(buffer_size);
    std::size_t lines = 0;
    for (auto _ : state) {
        int fd = ::open(fixture->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the newsletter");
            break;
        }
        lines = 0;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            const char* p = buffer.data();
            const char* end = p + n;
            while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
                ++lines;
                p = static_cast<const char*>(hit) + 1;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
    state.counters["lines"] = static_cast<double>(lines);
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Shows the table as usual and keeps the aggregates, so that the ratios come from this run.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    explicit RecordingReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && !run.error_occurred) {
                times_[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The aggregate's real time per iteration, or a negative number when it did not run.
    double Time(const std::string& name, const std::string& aggregate) const {
        auto it = times_.find(name);
        if (it == times_.end()) {
            return -1;
        }
        auto jt = it->second.find(aggregate);
        return jt == it->second.end() ? -1 : jt->second;
    }

  private:
    std::map<std::string, std::map<std::string, double>> times_;
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Occurrences of a phrase in the file, exactly as written (the generator writes the phrases in
// lower case, or capitalised at the start of a sentence).
std::size_t Occurrences(const std::string& path, std::string_view phrase) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return 0;
    }
    std::string window;
    std::vector<char> chunk(1 << 20);
    std::size_t count = 0;
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        if (n == 0) {
            break;
        }
        // Keep the tail of the previous chunk so that a phrase across the seam is found once.
        const std::size_t keep = std::min(window.size(), phrase.size() - 1);
        window.erase(0, window.size() - keep);
        window.append(chunk.data(), n);
        for (std::size_t at = window.find(phrase); at != std::string::npos;
             at = window.find(phrase, at + 1)) {
            ++count;
        }
    }
    std::fclose(f);
    return count;
}

// The index of the generated file must be what the generator says it wrote.
bool CheckIndex(const Fixture& f, const gen::GeneratedLayout& layout) {
    TextStream stream;
    if (!stream.Open(f.path)) {
        std::fprintf(stderr, "cannot open %s\n", f.path.c_str());
        return false;
    }
    std::vector<Section> sections;
    std::vector<Article> articles;
    quire::ParseNewsletter(stream, sections, articles, f.no_filters);
    if (sections.size() != layout.sections.size() || articles.size() != layout.articles.size()) {
        std::fprintf(
            stderr, "index has %zu sections and %zu articles, generator wrote %zu and %zu\n",
            sections.size(), articles.size(), layout.sections.size(), layout.articles.size());
        return false;
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].title != layout.sections[i].title ||
            sections[i].offset != layout.sections[i].offset) {
            std::fprintf(stderr,
                         "section %zu: index has \"%s\" at %lld, generator \"%s\" at %lld\n", i,
                         sections[i].title.c_str(), static_cast<long long>(sections[i].offset),
                         layout.sections[i].title.c_str(),
                         static_cast<long long>(layout.sections[i].offset));
            return false;
        }
    }
    for (std::size_t i = 0; i < articles.size(); ++i) {
        const gen::GeneratedArticle& want = layout.articles[i];
        const std::string author = want.author.empty() ? kUnknownAuthor : want.author;
        if (articles[i].title != want.title || articles[i].offset != want.offset ||
            articles[i].author != author) {
            std::fprintf(stderr,
                         "article %zu: index has \"%s\" by \"%s\" at %lld, generator \"%s\" by "
                         "\"%s\" at %lld\n",
                         i, articles[i].title.c_str(), articles[i].author.c_str(),
                         static_cast<long long>(articles[i].offset), want.title.c_str(),
                         author.c_str(), static_cast<long long>(want.offset));
            return false;
        }
    }
    return true;
}

// Writes the lines of source, section rules left out, to path, and cuts the result after its
// kPieceLines-th shown line; then checks that the index sees one piece of that many lines and
// that the build pass finds every one of them, in order.
bool WriteOnePiece(const std::string& source, const std::string& path) {
    {
        // Lines as the index reads them, each copied as the file holds it unless it is a rule.
        TextStream stream;
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        if (!stream.Open(source) || !in) {
            std::fprintf(stderr, "cannot read %s\n", source.c_str());
            return false;
        }
        const std::string rule(72, '=');
        quire::LineBuffer line;
        std::size_t length = 0;
        std::string bytes;
        // Twice the lines wanted is ample: blank runs and page headers drop far fewer.
        for (std::int64_t written = 0; written < 2 * kPieceLines;) {
            const std::int64_t start = stream.Tell();
            if (!quire::ReadCleanLine(stream, line, &length)) {
                break;
            }
            bytes.resize(static_cast<std::size_t>(stream.Tell() - start));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (std::string_view(line, length) != rule) {
                out << bytes;
                ++written;
            }
        }
        if (!in || !out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    std::int64_t cut = 0;
    {
        TextStream stream;
        quire::LineIndex index;
        if (!stream.Open(path) || !index.Reserve(kPieceLines)) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return false;
        }
        index.Build(stream, 0);
        cut = stream.Tell();  // just after the last line the pass read
        if (index.found() != kPieceLines) {
            std::fprintf(stderr, "one piece: the build pass found %lld lines\n",
                         static_cast<long long>(index.found()));
            return false;
        }
    }
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut));
    TextStream stream;
    stream.Open(path);
    std::vector<Section> sections;
    std::vector<Article> articles;
    quire::ParseNewsletter(stream, sections, articles, FilterLists{});
    if (sections.size() != 1 || !articles.empty() || sections[0].lines != kPieceLines) {
        std::fprintf(stderr, "one piece: index has %zu sections (first of %lld lines), %zu articles\n",
                     sections.size(),
                     static_cast<long long>(sections.empty() ? -1 : sections[0].lines),
                     articles.size());
        return false;
    }
    return true;
}

void PrintRatio(const RecordingReporter& r, const char* label, const char* top, const char* bottom,
                const char* goal) {
    const double median_top = r.Time(top, "median");
    const double median_bottom = r.Time(bottom, "median");
    const double min_top = r.Time(top, "min");
    const double min_bottom = r.Time(bottom, "min");
    if (median_top <= 0 || median_bottom <= 0 || min_top <= 0 || min_bottom <= 0) {
        std::printf("%-44s n/a (not measured in this run)\n", label);
        return;
    }
    std::printf("%-44s %.3f (median %.1f ms / %.1f ms; best-of: %.3f)%s\n", label,
                median_top / median_bottom, median_top, median_bottom, min_top / min_bottom, goal);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t size_mb = quire::bench::kBytes >> 20;
    std::uint64_t seed = quire::bench::kSeed;
    int repetitions = 5;
    // Take our own flags out before Google Benchmark reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--size_mb=")) {
            size_mb = std::strtoull(argv[i] + 10, nullptr, 10);
        } else if (arg.starts_with("--seed=")) {
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        } else if (arg.starts_with("--reps=")) {
            repetitions = std::max(1, std::atoi(argv[i] + 7));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }

    gen::TempDir dir;
    Fixture f;
    f.path = (dir.path() / "BENCH.NWS").string();
    gen::GeneratorOptions options;
    options.seed = seed;
    options.target_bytes = size_mb << 20;
    gen::GeneratedLayout layout;
    const auto start = std::chrono::steady_clock::now();
    gen::WriteNewsletter(options, f.path, &layout);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.bytes = static_cast<std::int64_t>(std::filesystem::file_size(f.path));
    std::printf(
        "newsletter: %lld bytes (seed %llu), %zu sections, %zu articles, written in %.2f s\n",
        static_cast<long long>(f.bytes), static_cast<unsigned long long>(seed),
        layout.sections.size(), layout.articles.size(), seconds);

    // Reading the whole file here also leaves it in the page cache for every measurement.
    if (!CheckIndex(f, layout)) {
        std::fprintf(stderr, "the index does not match the generated newsletter\n");
        return 1;
    }
    std::printf("index check: every section and article title, offset and author matches\n");

    // Ten authors and ten phrases, spread over the pools, each checked to occur.
    const auto& authors = gen::GeneratorAuthors();
    const auto& phrases = gen::GeneratorPhrases();
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string& name = authors[(i * 7 + 3) % authors.size()];
        const auto written = std::count_if(layout.articles.begin(), layout.articles.end(),
                                           [&](const auto& a) { return a.name == name; });
        const std::string& phrase = phrases[(i * 4 + 1) % phrases.size()];
        const std::size_t found = Occurrences(f.path, phrase);
        std::printf("filter: author \"%s\" (%td articles), phrase \"%s\" (%zu times)\n",
                    name.c_str(), written, phrase.c_str(), found);
        if (written == 0 || found == 0) {
            std::fprintf(stderr, "a filter entry does not occur in the newsletter\n");
            return 1;
        }
        f.filters.authors.push_back(NameNode{name});
        f.filters.phrases.push_back(NameNode{phrase});
    }
    {
        TextStream stream;
        stream.Open(f.path);
        std::vector<Section> sections;
        std::vector<Article> articles;
        quire::ParseNewsletter(stream, sections, articles, f.filters);
        const std::size_t shown = Shown(articles);
        std::printf("filter: %zu of %zu articles remain with the filters\n", shown,
                    layout.articles.size());
        if (shown >= layout.articles.size()) {
            std::fprintf(stderr, "the filters hide nothing\n");
            return 1;
        }
    }
    f.piece_path = (dir.path() / "PIECE.NWS").string();
    if (!WriteOnePiece(f.path, f.piece_path)) {
        std::fprintf(stderr, "the one-piece newsletter is not what it should be\n");
        return 1;
    }
    f.piece_bytes = static_cast<std::int64_t>(std::filesystem::file_size(f.piece_path));
    std::printf("one piece: %lld bytes, one \"Start\" piece of %lld lines, each found by the build "
                "pass\n",
                static_cast<long long>(f.piece_bytes), static_cast<long long>(kPieceLines));
    fixture = &f;

    auto configure = [&](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(repetitions)
            ->ComputeStatistics("min", Min)
            ->DisplayAggregatesOnly(true);
    };
    configure(benchmark::RegisterBenchmark("parse/no_filters", Parse, &f.no_filters));
    configure(benchmark::RegisterBenchmark("parse/filters", Parse, &f.filters));
    configure(benchmark::RegisterBenchmark("count_lines/read_2048", CountLines, std::size_t{2048}));
    configure(
        benchmark::RegisterBenchmark("count_lines/read_128k", CountLines, std::size_t{128} << 10));
    configure(benchmark::RegisterBenchmark("one_piece/parse", ParsePiece));
    configure(benchmark::RegisterBenchmark("one_piece/build_pass", BuildPass));

    std::printf("page cache: warm (the file was just written and read in full before timing)\n");
    std::printf("load average before: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    RecordingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                     : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);

    std::printf("\nload average after: %s\n", LoadAverage().c_str());
    std::printf("ratios of wall-clock times per pass over the file, from this run:\n");
    PrintRatio(reporter, "parse, no filters / baseline A (2048 B):", "parse/no_filters",
               "count_lines/read_2048", "  [goal <= 1.5]");
    PrintRatio(reporter, "parse, no filters / baseline B (128 KiB):", "parse/no_filters",
               "count_lines/read_128k", "  [for the record]");
    PrintRatio(reporter, "parse, 10+10 filters that occur / no filters:", "parse/filters",
               "parse/no_filters", "  [for the record]");
    PrintRatio(reporter, "one piece, build pass / parse:", "one_piece/build_pass",
               "one_piece/parse", "  [goal <= 1.5]");
    return 0;
}
