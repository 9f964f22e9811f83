#pragma once

// The excluded-phrase lists the filter benchmarks use, made from a generated newsletter's own
// words so that the phrases share as much with its text as they can while never occurring.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quire::bench {

// The words of the newsletter's text, lower-cased, and how often each stands in it, the
// commonest first.
std::vector<std::pair<std::string, std::size_t>> WordCounts(const std::filesystem::path& file);

// count phrases of min_words to max_words words drawn from words, none of which the
// newsletter's text holds, case aside (the text read word by word: a phrase of several words
// stands only where its words follow each other with one blank between). Throws
// std::runtime_error when too few never occur.
std::vector<std::string> NeverOccurring(const std::filesystem::path& file,
                                        const std::vector<std::string>& words, std::size_t count,
                                        int min_words, int max_words, std::uint64_t seed);

}  // namespace quire::bench
