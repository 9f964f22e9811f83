#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quire::testing {

// A small, fast pseudo-random generator whose output depends on nothing but its seed, so a
// seed names the same newsletter on every machine and library version.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A value in [0, n); n must not be 0. The modulo's bias is far below anything a test sees.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    // A value in [lo, hi]; lo must not exceed hi.
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Below(hi - lo + 1); }
    // True with the given chance in a thousand.
    bool Chance(unsigned per_mille) { return Below(1000) < per_mille; }

  private:
    std::uint64_t state_;
};

// What the generated newsletter looks like. Every share is a chance in a thousand.
struct GeneratorOptions {
    std::uint64_t seed = 1;
    // The output stops at the first place after this size where the layout can be closed, so it
    // runs over by up to some tens of kilobytes; even 0 gives a preamble, a boxed section, an
    // article and a closing section.
    std::size_t target_bytes = 1 << 20;
    // CR LF line ends; false gives LF alone.
    bool crlf = true;
    // A Ctrl-Z byte after the last line, as DOS editors left it.
    bool end_with_ctrl_z = false;
    // Paragraph lines of about 81-200 characters, which the index reads in pieces.
    unsigned long_line_share = 15;
    // Page-header lines (starting with a form feed) before a paragraph.
    unsigned form_feed_share = 25;
    // Blank lines between paragraphs: 1 to this many (most often 1); 0 for none.
    unsigned max_blank_run = 4;
    // Blank lines that hold only blanks and tabs.
    unsigned blank_with_spaces_share = 50;
    // Articles whose first line after the title is a byline.
    unsigned byline_share = 950;
    // Sentences that carry one of GeneratorPhrases().
    unsigned phrase_share = 10;
    // Paragraphs followed by a line of dashes or equals signs that is no rule (wrong length).
    unsigned near_rule_share = 10;
};

struct GeneratedSection {
    std::string title;        // as the index shows it: without the blanks around it
    std::int64_t offset = 0;  // byte offset of the title line; 0 for the preamble "Start"
};

struct GeneratedArticle {
    std::string title;
    // The byline after its first word and the blanks and colons that follow it
    // ("Jane Doe, 1:234/56" for "By: Jane Doe, 1:234/56"); empty for an article without one.
    std::string author;
    std::string name;  // the entry of GeneratorAuthors() that wrote it; empty without a byline
    std::int64_t offset = 0;  // byte offset of the title line
};

// Where the generator put the pieces of the newsletter, in file order. The "Articles" heading
// that opens an article region is no section of its own and is not listed.
struct GeneratedLayout {
    std::vector<GeneratedSection> sections;
    std::vector<GeneratedArticle> articles;
};

// The same options always give the same bytes, whether returned or written.
std::string GenerateNewsletter(const GeneratorOptions& options, GeneratedLayout* layout = nullptr);
// Writes the newsletter to a file in pieces of about a megabyte, so that a large one is never
// held in memory. Throws std::runtime_error when the file cannot be written.
void WriteNewsletter(const GeneratorOptions& options, const std::string& path,
                     GeneratedLayout* layout = nullptr);

// The names that bylines carry, every one of them distinct when compared case-blind.
const std::vector<std::string>& GeneratorAuthors();
// Phrases of several words that sentences carry now and then (see phrase_share); each stays on
// one line unless it falls in a line longer than 80 characters.
const std::vector<std::string>& GeneratorPhrases();
// The words the text is made of, all lower case.
const std::vector<std::string>& GeneratorWords();

}  // namespace quire::testing
