#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "index/newsletter.h"
#include "index/text.h"
#include "reader/line_index.h"
#include "reader/print.h"
#include "support/mark_kernels.h"
#include "support/memory_screen.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::GeneratorOptions;
using testing::SplitMix64;
using testing::TempDir;

// Every shown line of the piece at offset, read straight through with the copying read: its
// position and its text as shown. What the line index finds must be exactly this.
struct ReferenceLine {
    std::int64_t at;
    std::string text;     // as shown: the whole read
    std::string printed;  // its first 78 characters
    std::int64_t after;   // where the read after it begins
};

std::vector<ReferenceLine> ReferenceLines(TextStream& file, std::int64_t offset,
                                          std::int64_t lines) {
    std::vector<ReferenceLine> found;
    file.Seek(offset);
    bool last_blank = false;
    while (static_cast<std::int64_t>(found.size()) < lines && !file.Eof()) {
        const std::int64_t at = file.Tell();
        LineBuffer raw;
        if (file.ReadLine(raw, kLineBufferSize) == nullptr) {
            break;
        }
        std::string shown(raw);
        std::string printed = shown.substr(0, 78);
        shown.erase(shown.find_last_not_of("\r\n") + 1);
        printed.erase(printed.find_last_not_of("\r\n") + 1);
        const std::string_view cleaned(raw, CleanLine(raw));
        if (IsSkippedLine(cleaned, last_blank)) {
            continue;
        }
        last_blank = cleaned.empty();
        found.push_back({at, shown, printed, file.Tell()});
    }
    return found;
}

// The viewer's line index finds the piece's lines where the straight read found them, read
// in order or by jumping about.
void CheckLineIndex(TextStream& file, std::int64_t offset, std::int64_t lines,
                    std::shared_ptr<const LineCheckpoints> checkpoints,
                    const std::vector<ReferenceLine>& want, SplitMix64& random) {
    LineIndex index;
    ASSERT_TRUE(index.Reserve(lines, std::move(checkpoints)));
    index.Build(file, offset);
    ASSERT_EQ(index.found(), lines);
    EXPECT_EQ(index.start(), offset);
    EXPECT_EQ(index.end(), want.back().after);
    PieceLines piece(file, index);
    // In order, then at random, with runs read on from the line before as a page does.
    std::vector<std::int64_t> order(static_cast<std::size_t>(lines));
    std::iota(order.begin(), order.end(), 0);
    for (int jump = 0; jump < 8; ++jump) {
        std::int64_t k = static_cast<std::int64_t>(random.Below(static_cast<std::uint64_t>(lines)));
        for (int run = 0; run < 3 && k < lines; ++run, ++k) {
            order.push_back(k);
        }
    }
    for (std::int64_t k : order) {
        ShownLine buf;
        std::int64_t at = -1;
        ASSERT_TRUE(piece.Read(k, buf, &at)) << "line " << k;
        EXPECT_EQ(at, want[static_cast<std::size_t>(k)].at) << "line " << k;
        EXPECT_EQ(std::string(buf), want[static_cast<std::size_t>(k)].text) << "line " << k;
    }
    ShownLine past;
    EXPECT_FALSE(piece.Read(lines, past));
}

// For every piece the index lists, the viewer's line index finds exactly the counted lines,
// where a straight read finds them, whether read in order or by jumping about; and printing
// the piece prints exactly those lines.
void CheckEveryPieceOnce(const std::string& bytes, SplitMix64& random) {
    TempDir dir;
    TextStream file;
    ASSERT_TRUE(file.Open(dir.Write("FIDO1227.NWS", bytes)));
    std::vector<Section> sections;
    std::vector<Article> articles;
    ASSERT_FALSE(ParseNewsletter(file, sections, articles, {}).out_of_memory);

    struct Listed {
        std::int64_t offset;
        std::int64_t lines;
        std::shared_ptr<const LineCheckpoints> checkpoints;
    };
    std::vector<Listed> pieces;
    for (const Section& s : sections) {
        pieces.push_back({s.offset, s.lines, s.checkpoints});
    }
    for (const Article& a : articles) {
        pieces.push_back({a.offset, a.lines, a.checkpoints});
    }
    Settings settings;
    settings.PageTop = 0;
    settings.PageMargin = 0;
    settings.Pagelen = 32767;
    settings.printer = (dir.path() / "printed").string();
    MemoryScreen screen;
    for (const auto& [offset, lines, checkpoints] : pieces) {
        if (lines == 0) {
            continue;
        }
        SCOPED_TRACE("piece at " + std::to_string(offset) + " of " + std::to_string(lines));
        const std::vector<ReferenceLine> want = ReferenceLines(file, offset, lines);
        ASSERT_EQ(static_cast<std::int64_t>(want.size()), lines) << "a counted line is missing";
        if (offset != 0) {
            // A title line is always the first shown line; "Start" may begin with a page
            // header or blank lines that are not shown.
            EXPECT_EQ(want.front().at, offset);
        }
        // The indexing noted where every stride's first line begins, as the straight read
        // finds it.
        const std::size_t strides = static_cast<std::size_t>((lines - 1) / LineIndex::kStride);
        if (strides == 0) {
            EXPECT_EQ(checkpoints, nullptr);
        } else {
            ASSERT_NE(checkpoints, nullptr);
            ASSERT_TRUE(checkpoints->whole());
            ASSERT_EQ(checkpoints->count(), strides);
            for (std::size_t i = 0; i < strides; ++i) {
                EXPECT_EQ(checkpoints->At(offset, i), want[(i + 1) * LineIndex::kStride].at)
                    << "checkpoint " << i;
            }
        }
        // The viewer's line index reads the lines alike with the indexing's checkpoints and
        // without them.
        for (const bool known : {false, true}) {
            SCOPED_TRACE(known ? "with the indexing's checkpoints" : "read from the start");
            CheckLineIndex(file, offset, lines, known ? checkpoints : nullptr, want, random);
        }
        LineIndex index;
        ASSERT_TRUE(index.Reserve(lines, checkpoints));
        index.Build(file, offset);
        PrintPiece(file, index, screen, settings);
        std::string expected;
        for (const ReferenceLine& line : want) {
            expected += line.printed + "\n";
        }
        EXPECT_EQ(testing::ReadFile(settings.printer), expected + "\f");
    }
}

// The same on every kernel that marks the stream's blocks.
void CheckEveryPiece(const std::string& bytes, SplitMix64& random) {
    testing::ForEachMarkKernel([&] { CheckEveryPieceOnce(bytes, random); });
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
        SplitMix64 random(seed);
        CheckEveryPiece(testing::GenerateNewsletter(options), random);
    }
}

// Lines made of the bytes that matter to the index, in random order: rules, blanks, tabs,
// form feeds, CR, LF, Ctrl-Z, NUL, bylines, and lines around 80 characters.
// Without rules the whole file is one long "Start" piece.
std::string RandomNewsletter(SplitMix64& random, std::uint64_t max_lines = 120,
                             bool with_rules = true) {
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
    const std::uint64_t count = random.Between(0, max_lines);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string& piece = pieces[random.Below(pieces.size())];
        if (!with_rules && piece.find("===") != std::string::npos) {
            continue;
        }
        bytes += piece;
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
        CheckEveryPiece(RandomNewsletter(random), random);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Pieces of thousands of lines, so that lines are found from many checkpoints on, with blank
// runs and page headers on every side of them.
TEST(LineIndexProperty, LongRandomPieces) {
    SplitMix64 random(20261224);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        CheckEveryPiece(RandomNewsletter(random, 4000, round % 2 == 0), random);
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace quire
