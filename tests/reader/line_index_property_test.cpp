#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/memory_screen.h"
#include "index/newsletter.h"
#include "reader/print.h"
#include "reader/viewer.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::GeneratorOptions;
using testing::SplitMix64;
using testing::TempDir;

// For every piece the index lists, the viewer's line index fills exactly the counted lines,
// and printing the piece prints exactly that many lines.
void CheckEveryPiece(const std::string& bytes) {
    TempDir dir;
    TextStream file;
    ASSERT_TRUE(file.Open(dir.Write("FIDO1227.NWS", bytes)));
    std::vector<Section> sections;
    std::vector<Article> articles;
    ASSERT_FALSE(ParseNewsletter(file, sections, articles, {}).out_of_memory);

    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;  // offset, lines
    for (const Section& s : sections) {
        pieces.emplace_back(s.offset, s.lines);
    }
    for (const Article& a : articles) {
        pieces.emplace_back(a.offset, a.lines);
    }
    Settings settings;
    settings.PageTop = 0;
    settings.PageMargin = 0;
    settings.Pagelen = 32767;
    settings.printer = (dir.path() / "printed").string();
    MemoryScreen screen;
    for (const auto& [offset, lines] : pieces) {
        if (lines == 0) {
            continue;
        }
        SCOPED_TRACE("piece at " + std::to_string(offset) + " of " + std::to_string(lines));
        LineIndex index(static_cast<std::size_t>(lines), -1);
        BuildLineIndex(file, offset, index);
        ASSERT_TRUE(std::all_of(index.begin(), index.end(), [](std::int64_t at) {
            return at >= 0;
        })) << "an entry stayed unfilled";
        ASSERT_TRUE(std::is_sorted(index.begin(), index.end()));
        if (offset != 0) {
            // A title line is always the first shown line; "Start" may begin with a page
            // header or blank lines that are not shown.
            EXPECT_EQ(index.front(), offset);
        }
        PrintPiece(file, index, lines, screen, settings);
        const std::string printed = testing::ReadFile(settings.printer);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), '\f');
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), lines);
    }
}

TEST(LineIndexProperty, GeneratedNewsletters) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        GeneratorOptions options;
        options.seed = seed;
        options.target_bytes = 16 * 1024;
        options.crlf = seed % 3 != 0;
        options.end_with_ctrl_z = seed % 5 == 0;
        options.blank_with_spaces_share = static_cast<unsigned>(seed % 4) * 250;
        options.form_feed_share = static_cast<unsigned>(seed % 7) * 100;
        options.long_line_share = static_cast<unsigned>(seed % 6) * 60;
        CheckEveryPiece(testing::GenerateNewsletter(options));
    }
}

// Lines made of the bytes that matter to the index, in random order: rules, blanks, tabs,
// form feeds, CR, LF, Ctrl-Z, NUL, bylines, and lines around 80 characters.
std::string RandomNewsletter(SplitMix64& random) {
    static const std::vector<std::string> pieces = {
        std::string(72, '='),
        std::string(70, '-'),
        "Articles",
        "By: A Person, 1:2/3",
        "From X",
        "",
        " ",
        "\t",
        " \t ",
        "\f",
        "  \fheader",
        "text",
        std::string(79, 'w'),
        std::string(80, 'w'),
        std::string(81, 'w'),
        std::string(160, 'v'),
        "a\rb",
        "\r",
        std::string("nul\0after", 9),
        "\x1a",
        "  " + std::string(72, '='),
    };
    std::string bytes;
    const std::uint64_t count = random.Between(0, 120);
    for (std::uint64_t i = 0; i < count; ++i) {
        bytes += pieces[random.Below(pieces.size())];
        switch (random.Below(4)) {
            case 0:
                bytes += "\n";
                break;
            case 3:
                break;  // run into the next piece
            default:
                bytes += "\r\n";
                break;
        }
    }
    return bytes;
}

TEST(LineIndexProperty, RandomNewsletters) {
    SplitMix64 random(20261222);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        CheckEveryPiece(RandomNewsletter(random));
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace quire
