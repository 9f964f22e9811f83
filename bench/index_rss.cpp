// quire_index_rss PATH: indexes a newsletter as the reader does and prints the process's peak
// resident memory beside the file's size. Run it in a fresh process so that nothing else
// (such as generating the file) adds to the peak.

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "index/newsletter.h"
#include "platform/text_stream.h"

namespace {

long PeakKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NEWSLETTER\n", argv[0]);
        return 2;
    }
    struct stat st {};
    if (::stat(argv[1], &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const long before = PeakKiB();
    quire::TextStream stream;
    if (!stream.Open(argv[1])) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    std::vector<quire::Section> sections;
    std::vector<quire::Article> articles;
    const quire::ParseResult result =
        quire::ParseNewsletter(stream, sections, articles, quire::FilterLists{});
    const int state = result.out_of_memory ? -1 : static_cast<int>(result.state);
    const long after = PeakKiB();

    const double file_bytes = static_cast<double>(st.st_size);
    const double peak_bytes = static_cast<double>(after) * 1024.0;
    std::printf("index RSS: file %lld bytes, %zu sections, %zu articles, end state %d\n",
                static_cast<long long>(st.st_size), sections.size(), articles.size(), state);
    std::printf("index RSS: ru_maxrss before parsing %ld KiB, after parsing %ld KiB\n", before,
                after);
    std::printf("index RSS: peak RSS / file size = %.4f (goal: under 0.1) -> %s\n",
                peak_bytes / file_bytes, peak_bytes < file_bytes / 10 ? "met" : "NOT met");
    return 0;
}
