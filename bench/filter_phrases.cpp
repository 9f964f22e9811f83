#include "filter_phrases.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "support/newsletter_generator.h"

namespace quire::bench {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::size_t>> WordCounts(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::unordered_map<std::string, std::size_t> counts;
    std::string word;
    char c;
    while (in.get(c)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += static_cast<char>(c | 0x20);
        } else if (!word.empty()) {
            ++counts[word];
            word.clear();
        }
    }
    std::vector<std::pair<std::string, std::size_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::vector<std::string> NeverOccurring(const fs::path& file, const std::vector<std::string>& words,
                                        std::size_t count, int min_words, int max_words,
                                        std::uint64_t seed) {
    // Words by number; a phrase of up to three words is one number.
    std::unordered_map<std::string, std::uint64_t> id;
    for (const std::string& w : words) {
        id.emplace(w, id.size() + 1);
    }
    auto code = [](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        return a << 42 | b << 21 | c;
    };
    // A phrase's letters and single blanks stand in the text only as the end of a word, the
    // words between whole, and the start of a word: for each word, the words it ends and
    // begins with.
    std::vector<std::vector<std::uint64_t>> ends_with(id.size() + 1), begins_with(id.size() + 1);
    for (const auto& [w, n] : id) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (auto it = id.find(w.substr(i)); it != id.end()) {
                ends_with[n].push_back(it->second);
            }
            if (auto it = id.find(w.substr(0, i + 1)); it != id.end()) {
                begins_with[n].push_back(it->second);
            }
        }
    }
    quire::testing::SplitMix64 random(seed);
    std::unordered_map<std::uint64_t, std::string> candidates;
    std::size_t tries = 0;
    while (candidates.size() < count * 2 && ++tries < count * 100) {
        const int n = min_words + static_cast<int>(random.Below(
                                      static_cast<std::uint64_t>(max_words - min_words + 1)));
        std::uint64_t ids[3] = {0, 0, 0};
        std::string phrase;
        for (int w = 0; w < n; ++w) {
            const std::string& word = words[random.Below(words.size())];
            ids[w] = id[word];
            phrase += (w ? " " : "") + word;
        }
        candidates.emplace(code(ids[0], ids[1], ids[2]), phrase);
    }
    // The text, word by word: every phrase it holds is struck out.
    std::ifstream in(file, std::ios::binary);
    std::uint64_t last[3] = {0, 0, 0};  // the last three words, 0 after a byte that is no blank
    std::string word;
    char c;
    bool blank_only = true;  // since the last word, only one blank
    std::size_t gap = 0;
    while (in.get(c)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += static_cast<char>(c | 0x20);
            continue;
        }
        if (!word.empty()) {
            const auto it = id.find(word);
            const std::uint64_t now = it == id.end() ? 0 : it->second;
            if (!(blank_only && gap == 1)) {
                last[1] = last[2] = 0;  // the words before are not joined to this one by a blank
            }
            last[0] = last[1];
            last[1] = last[2];
            last[2] = now;
            word.clear();
            if (now != 0) {
                candidates.erase(code(now, 0, 0));
                for (const std::uint64_t b : begins_with[now]) {
                    if (last[1] != 0) {
                        for (const std::uint64_t a : ends_with[last[1]]) {
                            candidates.erase(code(a, b, 0));
                        }
                        if (last[0] != 0) {
                            for (const std::uint64_t a : ends_with[last[0]]) {
                                candidates.erase(code(a, last[1], b));
                            }
                        }
                    }
                }
            }
            blank_only = true;
            gap = 0;
        }
        blank_only = blank_only && c == ' ';
        ++gap;
    }
    // A single word stands in the text inside any word that holds it: words alone are kept
    // only when no word of the text holds them.
    for (auto it = candidates.begin(); it != candidates.end();) {
        const std::string& phrase = it->second;
        bool inside = false;
        if (phrase.find(' ') == std::string::npos) {
            for (const std::string& w : words) {
                if (w.find(phrase) != std::string::npos) {
                    inside = true;
                    break;
                }
            }
        }
        it = inside ? candidates.erase(it) : std::next(it);
    }
    if (candidates.size() < count) {
        throw std::runtime_error("only " + std::to_string(candidates.size()) + " of " + std::to_string(count) +
             " phrases never occur");
    }
    std::vector<std::string> phrases;
    for (const auto& [k, phrase] : candidates) {
        if (phrases.size() == count) {
            break;
        }
        phrases.push_back(phrase);
    }
    std::sort(phrases.begin(), phrases.end());
    return phrases;
}

}  // namespace quire::bench
