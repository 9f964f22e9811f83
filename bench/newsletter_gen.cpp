// quire_gen PATH [MEGABYTES [SEED]]: writes a generated newsletter, by default the one that
// quire_bench measures.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_newsletter.h"
#include "support/newsletter_generator.h"

// Turns the arguments into generator options, has WriteNewsletter produce the file, and reports
// the seed and counts; exits with 2 on wrong usage, 1 on an exception.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s PATH [MEGABYTES [SEED]]\n", argv[0]);
        return 2;
    }
    quire::testing::GeneratorOptions options;
    // Defaults go in first, so an argument left out keeps the shared benchmark value.
    options.seed = quire::bench::kSeed;
    options.target_bytes = quire::bench::kBytes;
    if (argc > 2) {
        // The shift makes these binary megabytes: 5 becomes 5,242,880 bytes.
        options.target_bytes = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)) << 20;
    }
    if (argc > 3) {
        options.seed = std::strtoull(argv[3], nullptr, 10);
    }
    // Passed to the generator for the section and article counts printed at the end.
    quire::testing::GeneratedLayout layout;
    try {
        quire::testing::WriteNewsletter(options, argv[1], &layout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    std::printf("wrote %s: seed %llu, %zu sections, %zu articles\n", argv[1],
                static_cast<unsigned long long>(options.seed), layout.sections.size(),
                layout.articles.size());
    return 0;
}
