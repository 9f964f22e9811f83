// Feeds each seed file once through a fuzz target's entry point, so that the tests check every
// target's seeds with the ordinary compiler and sanitizers and without libFuzzer. Arguments
// are seed files or directories of them; a directory's files go in name order. A broken
// invariant aborts, as it does under libFuzzer; a run that finds no seed at all fails too, so
// that a corpus lost or misnamed is seen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The seed files an argument names, in name order for a directory.
std::vector<fs::path> SeedsOf(const fs::path& argument) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
        return {argument};
    }
    std::vector<fs::path> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, error)) {
        if (entry.is_regular_file(error)) {
            seeds.push_back(entry.path());
        }
    }
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

// Runs one seed from a heap block of exactly its size, as libFuzzer hands inputs over, so
// that the address sanitizer sees a read past its end.
bool RunSeed(const fs::path& seed) {
    std::ifstream in(seed, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read seed %s\n", seed.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::printf("seed %s (%zu bytes)\n", seed.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t run = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& seed : SeedsOf(argv[i])) {
            if (!RunSeed(seed)) {
                return 1;
            }
            ++run;
        }
    }
    if (run == 0) {
        std::fprintf(stderr, "no seed files found\n");
        return 1;
    }
    std::printf("%zu seeds passed\n", run);
    return 0;
}
