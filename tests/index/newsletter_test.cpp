/*
 * Tests the newsletter parser by building small issues in memory, writing them to a temporary
 * directory and comparing the sections and articles found with tables counted by hand. Parse is
 * the common entry: it reads the same bytes on the various marking kernels, by the stream alone
 * and in blocks read ahead, and expects equal results. Check adds the expected titles, offsets,
 * line counts, final state and layout, and ExpectSameUnfiltered shows that filters change nothing
 * but which articles are hidden. Later tests call ParseFile or ParseNewsletter directly to vary
 * the buffer size, the block size, the thread count or the memory available. Offsets are byte
 * positions of a title line, so a change to a fixture's text moves the expected values after it.
 */
#include "index/newsletter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "index/text.h"
#include "support/lines.h"
#include "support/mark_kernels.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using enum ParseState;
using testing::CrLfLines;
using testing::TempDir;

// The rules of the usual layout: 72 '=' above and below a heading, 70 '-' between articles. A line
// with one character more or less is plain text there, so the lengths matter to nearly every
// fixture below.
const std::string R72(72, '=');
const std::string R70(70, '-');

// Physical lines of a fixture, written with CR LF line ends.
using Lines = std::vector<std::string>;

// Byte offset at which physical line k of the fixture begins.
std::int64_t OffsetOfLine(const Lines& lines, std::size_t k) {
    // Each line before k adds its own length and 2 for the CR LF that CrLfLines writes. With
    // {"head", R72, "NEWS"} the title at k = 2 begins at (4 + 2) + (72 + 2) = 80. Fixtures with
    // other line ends must work out their offsets by hand.
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < k; ++i) {
        offset += static_cast<std::int64_t>(lines[i].size()) + 2;
    }
    return offset;
}

// A section begins at its title and not at the rule above it. The count takes in the title, the
// rule below it and the body, with a run of blank lines counted once and form feed lines left out:
// "NEWS", rule, "text" gives 3.
struct ExpectedSection {
    std::string title;
    std::size_t line;  // physical line of the title
    std::int64_t lines;
};

// An article too begins at its title. Its count holds the title, the byline and the body, but not
// the separator that ends it: "T1", "by Ann" and then a rule of hyphens gives 2.
struct ExpectedArticle {
    std::string title;
    std::string author;
    std::size_t line;
    std::int64_t lines;
};

// The outcome of one parse, held as a value so that two readings can be compared whole. The lists
// articles and hidden are copies sorted out of all by ParseFile, so a test may count on the sizes
// of the two adding up to that of all.
struct Parsed {
    ParseState state = ParseState::StartBody;
    NewsletterLayout layout;
    std::vector<Section> sections;
    std::vector<Article> all;       // as the index gives them
    std::vector<Article> articles;  // those of all not hidden
    std::vector<Article> hidden;    // those of all hidden
};

// Whether two pieces keep the same checkpoints (none and an empty list are the same).
bool SameCheckpoints(const LineCheckpoints* a, const LineCheckpoints* b, std::int64_t offset) {
    // A null list counts as zero, which makes it equal to a list with no checkpoints. The whole()
    // flags are compared when both lists exist, so one that gave up past 4 GiB differs from one
    // that is merely empty, though both report a count of 0.
    const std::size_t count = a == nullptr ? 0 : a->count();
    if (count != (b == nullptr ? 0 : b->count()) ||
        (a != nullptr && b != nullptr && a->whole() != b->whole())) {
        return false;
    }
    // Both pointers can be followed here: the counts are equal, and a count above zero rules out
    // null on either side. At needs the piece's offset because the checkpoints are kept as
    // distances from it.
    for (std::size_t i = 0; i < count; ++i) {
        if (a->At(offset, i) != b->At(offset, i)) {
            return false;
        }
    }
    return true;
}

// Compares state, layout, sections and the full article list. The lists articles and hidden are
// left out because they follow from all and its hidden flags, which are compared.
bool operator==(const Parsed& a, const Parsed& b) {
    // The offsets are compared before the checkpoints, so by the time SameCheckpoints runs
    // x.offset serves for both sides. The order of the && terms therefore matters here, and in
    // same_articles too.
    auto same_sections = [](const Section& x, const Section& y) {
        return x.title == y.title && x.offset == y.offset && x.lines == y.lines &&
               SameCheckpoints(x.checkpoints.get(), y.checkpoints.get(), x.offset);
    };
    auto same_articles = [](const Article& x, const Article& y) {
        return x.title == y.title && x.author == y.author && x.offset == y.offset &&
               x.lines == y.lines && x.hidden == y.hidden &&
               SameCheckpoints(x.checkpoints.get(), y.checkpoints.get(), x.offset);
    };
    // The four-iterator form of std::equal also compares the lengths, so an index with an extra
    // section or article at its end is unequal and nothing is read past the shorter list.
    return a.state == b.state && a.layout == b.layout &&
           std::equal(a.sections.begin(), a.sections.end(), b.sections.begin(), b.sections.end(),
                      same_sections) &&
           std::equal(a.all.begin(), a.all.end(), b.all.begin(), b.all.end(), same_articles);
}

// The stream alone, whatever the file's size.
constexpr IndexReading kStreamAlone{.ahead_from = std::numeric_limits<std::int64_t>::max()};

// Blocks read ahead by threads of their own, from the file's first byte on.
IndexReading Ahead(std::size_t block, unsigned threads) {
    // With ahead_from at 0 even a fixture of a few bytes is read ahead. A higher value would let
    // small files go by the stream alone, and the comparisons would then test one path against
    // itself.
    return IndexReading{.ahead_from = 0, .ahead = {.block = block, .threads = threads}};
}

// Reads one file in one given way. It returns a value, so it has to use EXPECT and not ASSERT,
// which needs a function returning void; after a failed open it therefore goes on and returns
// whatever the parse gave.
Parsed ParseFile(const std::filesystem::path& path, const FilterLists& filters,
                 std::size_t buffer_size = TextStream::kDefaultBufferSize,
                 const IndexReading& reading = kStreamAlone) {
    TextStream stream;
    EXPECT_TRUE(stream.Open(path, buffer_size));
    Parsed parsed;
    const ParseResult result =
        ParseNewsletter(stream, parsed.sections, parsed.all, filters, reading);
    EXPECT_FALSE(result.out_of_memory);
    parsed.state = result.state;
    parsed.layout = result.layout;
    // Splits the articles by their hidden flag and keeps the file's order within each list, so the
    // expected tables can name the visible ones by position.
    for (const Article& a : parsed.all) {
        (a.hidden ? parsed.hidden : parsed.articles).push_back(a);
    }
    return parsed;
}

// Parses on every kernel that marks the stream's blocks, by the stream alone and by blocks
// read ahead (blocks of a byte, of less than a line, of a few lines and of the usual size);
// each must give the same index, checkpoints included.
Parsed Parse(const std::string& bytes, const FilterLists& filters = {}) {
    // The file lives as long as dir does, so all the readings have to finish inside this function.
    // What is returned holds the index and not the stream.
    TempDir dir;
    const std::string path = dir.Write("FIDO1227.NWS", bytes);
    std::optional<Parsed> first;
    testing::ForEachMarkKernel([&] {
        for (const IndexReading& reading :
             {kStreamAlone, Ahead(1, 1), Ahead(70, 2), Ahead(200, 3), Ahead(128 << 10, 0)}) {
            Parsed parsed = ParseFile(path, filters, TextStream::kDefaultBufferSize, reading);
            // The first run, by the stream alone on the first kernel, becomes the reference
            // because kStreamAlone heads the list of readings. Later runs are compared with it and
            // then dropped, so a difference shows up here, before a caller looks at a title.
            if (!first) {
                first = std::move(parsed);
            } else {
                EXPECT_TRUE(parsed == *first)
                    << "the index differs read ahead in blocks of " << reading.ahead.block;
            }
        }
    });
    return *first;
}

// Hiding articles changes nothing else: the sections, and every article's title, author,
// offset and line count, are those of the newsletter read without filters.
void ExpectSameUnfiltered(const Parsed& filtered, const std::string& bytes) {
    // Parses the same bytes again with no filters, in all the ways Parse knows. Line counts are
    // part of the comparison, so a hidden article has to be counted to its end just as a visible
    // one is.
    const Parsed plain = Parse(bytes);
    EXPECT_TRUE(plain.hidden.empty());
    // A lambda returning void may use ASSERT_EQ, and a failed one leaves the lambda alone. That
    // stops the loop from indexing past the shorter list, while the caller carries on to its next
    // comparison.
    const auto expect_same = [](const auto& got, const auto& want, const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(what + " " + std::to_string(i));
            EXPECT_EQ(got[i].title, want[i].title);
            EXPECT_EQ(got[i].offset, want[i].offset);
            EXPECT_EQ(got[i].lines, want[i].lines);
        }
    };
    expect_same(filtered.sections, plain.sections, "section");
    expect_same(filtered.all, plain.all, "article");
    // The lists can still differ in length here, since the failed assertion inside expect_same did
    // not end this function. Taking the smaller size keeps both indexes in range. Authors are
    // compared apart because sections have none.
    for (std::size_t i = 0; i < std::min(filtered.all.size(), plain.all.size()); ++i) {
        EXPECT_EQ(filtered.all[i].author, plain.all[i].author) << "article " << i;
    }
}

// Wraps plain strings into the NameNode entries the parser takes. An empty vector leaves that list
// empty, so a test can filter by author alone or by phrase alone.
FilterLists Filters(std::vector<std::string> authors, std::vector<std::string> phrases) {
    FilterLists filters;
    for (auto& a : authors) {
        filters.authors.push_back(NameNode{a});
    }
    for (auto& p : phrases) {
        filters.phrases.push_back(NameNode{p});
    }
    return filters;
}

// One row of the tables. The filters and the layout come last and have defaults, so a row in the
// usual layout can leave them out; a row that names a layout without filters has to write {} for
// the filters first.
struct ParseCase {
    const char* name;
    Lines lines;
    std::vector<ExpectedSection> sections;  // after "Start", whose line count is start_lines
    std::int64_t start_lines;
    std::vector<ExpectedArticle> articles;
    ParseState state;
    FilterLists filters = {};
    NewsletterLayout layout = kUsualLayout;
};

// The cleaned line that begins at offset.
std::string LineAt(TextStream& stream, std::int64_t offset) {
    // Moves the stream to the offset and reads from there, so it must not be called while a parse
    // of the same stream is under way. A failed seek or read gives a text naming the offset, which
    // then shows up in the failed comparison.
    LineBuffer buf;
    std::size_t length = 0;
    if (!stream.Seek(offset) || !ReadCleanLine(stream, buf, &length)) {
        return "<nothing at " + std::to_string(offset) + ">";
    }
    return std::string(buf, length);
}

// Turns a layout into text so that a failed comparison prints the two rule lengths and the heading
// rule in words. Two layouts with the same three settings give the same text.
std::string Describe(const NewsletterLayout& layout) {
    return std::to_string(layout.section_rule) + " '=', " + std::to_string(layout.article_rule) +
           " '-', heading " + (layout.region_heading_any_case ? "in any case" : "exact");
}

// Runs one row of a table. The comparison with the unfiltered newsletter comes before the row's
// own values, so rows without filters go through it too and must have no hidden article in either
// parse.
void Check(const ParseCase& c) {
    SCOPED_TRACE(c.name);
    const std::string bytes = CrLfLines(c.lines);
    Parsed p = Parse(bytes, c.filters);
    ExpectSameUnfiltered(p, bytes);
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(Describe(p.layout), Describe(c.layout));
    // Has to be an ASSERT, since the next lines index sections[0]. Even an empty file is expected
    // to have the section "Start" at offset 0, with 0 lines.
    ASSERT_FALSE(p.sections.empty());
    EXPECT_EQ(p.sections[0].title, "Start");
    EXPECT_EQ(p.sections[0].offset, 0);
    EXPECT_EQ(p.sections[0].lines, c.start_lines);
    // The parser puts "Start" ahead of the titled sections, so row entry i is found at i + 1 and
    // the sizes differ by one.
    ASSERT_EQ(p.sections.size(), c.sections.size() + 1);
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
        SCOPED_TRACE("section " + std::to_string(i + 1));
        EXPECT_EQ(p.sections[i + 1].title, c.sections[i].title);
        EXPECT_EQ(p.sections[i + 1].offset, OffsetOfLine(c.lines, c.sections[i].line));
        EXPECT_EQ(p.sections[i + 1].lines, c.sections[i].lines);
    }
    // The table lists visible articles alone. Hidden ones have already been checked against the
    // unfiltered parse, by title, author, offset and line count.
    ASSERT_EQ(p.articles.size(), c.articles.size());
    for (std::size_t i = 0; i < c.articles.size(); ++i) {
        SCOPED_TRACE("article " + std::to_string(i));
        EXPECT_EQ(p.articles[i].title, c.articles[i].title);
        EXPECT_EQ(p.articles[i].author, c.articles[i].author);
        EXPECT_EQ(p.articles[i].offset, OffsetOfLine(c.lines, c.articles[i].line));
        EXPECT_EQ(p.articles[i].lines, c.articles[i].lines);
    }
}

TEST(ParseNewsletter, Layouts) {
    const ParseCase cases[] = {
        {"empty_file", {}, {}, 0, {}, StartBody},
        {"no_rule_at_all: blank runs count once",
         {"Fidonews", "", "", "", "Volume 12", "  \t ", "end"},
         {},
         5,
         {},
         StartBody},
        {"file_begins_with_a_boxed_heading",
         {R72, "  EDITORIAL", R72, "text", "", "", "more"},
         {{"EDITORIAL", 1, 5}},
         0,
         {},
         SectionBody},
        {"form_feed_lines_are_never_counted_and_keep_the_blank_run",
         {"a", "", "\f page 2", "", "  \fx", "b"},
         {},
         3,
         {},
         StartBody},
        {"indented_rule_counts; 71, 73 and 72+text do not",
         {"head", "  " + R72 + "\t", "One", R72, std::string(71, '='), std::string(73, '='),
          R72 + "x", "\t" + R72, "Two"},
         {{"One", 2, 5}, {"Two", 8, 1}},
         1,
         {},
         SectionHeading},
        {"articles_heading_only_exact",
         {R72, "ARTICLES", R72, R72, "Articles:", R72, R72, "", R72},
         {{"ARTICLES", 1, 2}, {"Articles:", 4, 2}, {"", 7, 2}},
         0,
         {},
         SectionBody},
        {"article_rule_inside_a_section_is_text",
         {R72, "News", R72, R70, "x"},
         {{"News", 1, 4}},
         0,
         {},
         SectionBody},
        {"usual_issue",
         {"FIDONEWS 12-27",
          "",
          R72,
          "EDITORIAL",
          R72,
          "Words.",
          "",
          "",
          R72,
          "   Articles",
          R72,
          "",
          "First Title",
          "By: Ann Author, 1:2/3",
          "",
          "Body",
          R70,
          "",
          "",
          "Second Title",
          "From Bob Writer (2:3/4)",
          "text",
          R72,
          "NOTICES",
          R72,
          "x"},
         {{"EDITORIAL", 3, 4}, {"NOTICES", 23, 3}},
         2,
         {{"First Title", "Ann Author, 1:2/3", 12, 4},
          {"Second Title", "Bob Writer (2:3/4)", 19, 3}},
         SectionBody},
        {"line_after_articles_is_dropped_raw_even_a_rule",
         {R72, "Articles", R72, "T", "By A", "x"},
         {},
         0,
         {{"T", "A", 3, 3}},
         ArticleBody},
        {"doubled_separator_becomes_an_article",
         {R72, "Articles", R72, "T1", "by Ann", R70, R70, "x"},
         {},
         0,
         {{"T1", "Ann", 3, 2}, {R70, "**Unknown", 6, 2}},
         ArticleBody},
        {"title_followed_by_rule_or_blanks_only_is_dropped",
         {R72, "Articles", R72, "Lonely", R70, "Kept", "From X", R70, "Blank Tail", "", "", ""},
         {},
         0,
         {{"Kept", "X", 5, 2}},
         ArticleBody},
        {"article_region_ends_at_a_section_rule",
         {R72, "Articles", R72, "T", "By A", R72, "Letters", R72, "Dear", R70, "x"},
         {{"Letters", 6, 5}},
         0,
         {{"T", "A", 3, 2}},
         SectionBody},
        {"articles_region_with_no_article",
         {R72, "Articles", R72, "", "", R72, "After", R72},
         {{"After", 6, 2}},
         0,
         {},
         SectionBody},
        {"blank_and_form_feed_lines_inside_an_article",
         {R72, "Articles", R72, "T", "", "", "\fFidonews 12-27   Page 2", "", "By A", "", "x"},
         {},
         0,
         {{"T", "A", 3, 5}},
         ArticleBody},
    };
    for (const ParseCase& c : cases) {
        Check(c);
    }
}

// Builds a '=' rule of a chosen length for the layouts other than the usual one. Above 79 the
// result no longer fits one read, which takes at most 80 characters.
std::string Equals(std::size_t n) {
    return std::string(n, '=');
}

// Builds the separator between articles for those same layouts, where it has the length of the
// box's rules.
std::string Hyphens(std::size_t n) {
    return std::string(n, '-');
}

// The layout of a newsletter whose first box has rules of length s.
NewsletterLayout BoxedIn(std::size_t s) {
    // One length serves both kinds of rule here, and the heading that opens the articles matches
    // in any case. The usual layout differs in both: 72 goes with 70, and "Articles" has to match
    // exactly.
    return NewsletterLayout{.section_rule = s, .article_rule = s, .region_heading_any_case = true};
}

// A box is two rules of equal length, from 40 to 79 '=', with exactly one read between them. The
// first box sets the layout, but a box of 72 after one of 65 still gives the usual one. Once 65 is
// chosen, a box of 60 is text: "ONE" then counts itself, its rule, "a", the three lines of the
// other box and "b", which makes 7. For lines of 80, four reads of 80, 80, 80 characters and their
// empty rests add up with "head", "NEWS" and "text" to 9.
TEST(ParseNewsletter, BoxedHeadingsChooseTheLayout) {
    const std::string E65 =
        "     " + Equals(65);  // indented, as volumes 3 to 7 and 15 to 17 have it
    const ParseCase cases[] = {
        {"box_of_39_is_no_box",
         {"head", Equals(39), "NEWS", Equals(39), "text"},
         {},
         5,
         {},
         StartBody},
        {"box_of_40",
         {"head", Equals(40), "NEWS", Equals(40), "text"},
         {{"NEWS", 2, 3}},
         1,
         {},
         SectionBody,
         {},
         BoxedIn(40)},
        {"box_of_72", {"head", R72, "NEWS", R72, "text"}, {{"NEWS", 2, 3}}, 1, {}, SectionBody},
        {"box_of_79",
         {"head", Equals(79), "NEWS", Equals(79), "text"},
         {{"NEWS", 2, 3}},
         1,
         {},
         SectionBody,
         {},
         BoxedIn(79)},
        // 80 '=' and the newline arrive as two reads, 81 as 80 and a lone '=', so reads of 80
        // '=' two apart are rules of lines next to each other, never a box.
        {"physical_lines_of_80_are_no_box",
         {"head", Equals(80), "NEWS", Equals(80), Equals(80), "text"},
         {},
         9,
         {},
         StartBody},
        {"physical_lines_of_81_are_no_box",
         {"head", Equals(81), Equals(81), "text"},
         {},
         6,
         {},
         StartBody},
        {"indented_rules_with_trailing_tabs_box_a_heading",
         {" \t" + Equals(50) + "\t ", "NEWS", "   " + Equals(50), "text"},
         {{"NEWS", 1, 3}},
         0,
         {},
         SectionBody,
         {},
         BoxedIn(50)},
        // Only boxes count: a lone rule of 72 does not keep the usual layout, and is text.
        {"first_rule_not_boxed_then_a_box",
         {"head", R72, "loose rule", "text", Equals(65), "NEWS", Equals(65), "body"},
         {{"NEWS", 5, 3}},
         4,
         {},
         SectionBody,
         {},
         BoxedIn(65)},
        {"the_first_box_sets_the_rules",
         {Equals(65), "ONE", Equals(65), "a", Equals(60), "TWO", Equals(60), "b"},
         {{"ONE", 1, 7}},
         0,
         {},
         SectionBody,
         {},
         BoxedIn(65)},
        {"box_of_65_then_a_box_of_72_keeps_the_usual_layout",
         {Equals(65), "OLD", Equals(65), "a", R72, "NEWS", R72, "b"},
         {{"NEWS", 5, 3}},
         4,
         {},
         SectionBody},
        // The second blank line is skipped in a piece, but it is a read, so the rules stand
        // three reads apart.
        {"skipped_reads_count_for_the_box",
         {"head", Equals(65), "", "", Equals(65), "text"},
         {},
         5,
         {},
         StartBody},
        // In the usual layout's reading the line after "Articles" is dropped unread, yet for
        // the boxes it is a read like any other.
        {"the_line_dropped_after_the_heading_is_a_read",
         {R72, "Articles", Equals(65), "T", Equals(65), "x"},
         {{"T", 3, 3}},
         2,
         {},
         SectionBody,
         {},
         BoxedIn(65)},
        {"layout_of_65_with_an_article_region",
         {"FIDONEWS 6-10",
          E65,
          "EDITORIAL",
          E65,
          "Words.",
          E65,
          "                ARTICLES",
          E65,
          "",
          "First Title",
          "By Ann Author",
          R70,  // text in this layout
          "body",
          "     " + Hyphens(65),
          "Second Title",
          "from Bob",
          E65,
          "NOTICES",
          E65,
          "x"},
         {{"EDITORIAL", 2, 3}, {"NOTICES", 17, 3}},
         1,
         {{"First Title", "Ann Author", 9, 4}, {"Second Title", "Bob", 14, 2}},
         SectionBody,
         {},
         BoxedIn(65)},
        {"articles_in_lower_case_opens_the_region_in_a_65_layout",
         {Equals(65), "articles", Equals(65), "T", "By A", "x"},
         {},
         0,
         {{"T", "A", 3, 3}},
         ArticleBody,
         {},
         BoxedIn(65)},
        {"ARTICLES_and_articles_are_section_titles_in_the_usual_layout",
         {R72, "ARTICLES", R72, "x", R72, "articles", R72, "y"},
         {{"ARTICLES", 1, 3}, {"articles", 5, 3}},
         0,
         {},
         SectionBody},
        {"filters_apply_in_a_65_layout",
         {Equals(65), "ARTICLES", Equals(65), "T1", "By Ann Author", "x", Hyphens(65), "T2",
          "By Bob", "money talks", Hyphens(65), "T3", "By Cy", "y"},
         {},
         0,
         {{"T3", "Cy", 11, 3}},
         ArticleBody,
         Filters({"ann author"}, {"MONEY"}),
         BoxedIn(65)},
    };
    for (const ParseCase& c : cases) {
        Check(c);
    }
}

// The real issues of the newsletter kept beside the project, one of each layout; a clone of
// the project alone has none.
TEST(ParseNewsletter, RealIssuesOfEveryLayout) {
    const std::filesystem::path folder = QUIRE_REAL_ISSUES;
    if (!std::filesystem::is_directory(folder)) {
        // GTEST_SKIP leaves the test at once and reports it as skipped, so none of the files below
        // is opened.
        GTEST_SKIP() << "no real issues at " << folder;
    }
    // An article known by place and length alone. Its title is read back from the file at that
    // offset, which saves copying the titles into the table and still proves that the offset falls
    // on the title line.
    struct Piece {
        std::int64_t offset;
        std::int64_t lines;
    };
    struct TitledPiece {
        std::string title;
        std::int64_t offset;
        std::int64_t lines;
    };
    struct Issue {
        const char* file;
        NewsletterLayout layout;
        std::vector<TitledPiece> sections;  // "Start" first
        std::vector<Piece> articles;        // their titles are checked against the file
    };
    // The offsets count bytes of the files as they are stored. Changing their line ends, for
    // instance from CR LF to LF, would shift each offset after the first line and fail the test
    // with no fault in the parser.
    const Issue issues[] = {
        {"FIDO0101.NWS", kUsualLayout, {{"Start", 0, 226}}, {}},
        {"FIDO0220.NWS", BoxedIn(60), {{"Start", 0, 76}, {"NEWS", 3799, 108}}, {}},
        {"FIDO0610.NWS",
         BoxedIn(65),
         {{"Start", 0, 50}, {"LATEST VERSIONS", 11600, 34}, {"NOTICES", 13421, 112}},
         {{3285, 55}, {5757, 118}}},
        {"FIDO0928.NWS",
         BoxedIn(70),
         {{"Start", 0, 39},
          {"EDITORIAL", 2256, 26},
          {"LATEST VERSIONS", 9307, 9},
          {"FIDONEWS INFORMATION", 9724, 62}},
         {{3543, 81}, {7719, 28}}},
        {"FIDO1230.NWS",
         kUsualLayout,
         {{"Start", 0, 29},
          {"Table of Contents", 2216, 8},
          {"Editorial", 2766, 4},
          {"Fidonews Information", 6669, 71}},
         {{3172, 60}, {5491, 28}}},
        {"FIDO1303.NWS",
         kUsualLayout,
         {{"Start", 0, 28},
          {"Table of Contents", 2142, 6},
          {"Editorial", 2550, 4},
          {"Fidonews Information", 3051, 71}},
         {}},
        {"FIDO1542.NWS",
         BoxedIn(65),
         {{"Start", 0, 37},
          {"EDITORIAL", 2814, 21},
          {"GUEST EDITORIAL", 3682, 63},
          {"NOTICES", 7039, 54},
          {"FIDONET BY INTERNET", 8809, 161},
          {"FIDONEWS INFORMATION", 15348, 144}},
         {}},
        {"FIDO1739.NWS",
         BoxedIn(65),
         {{"Start", 0, 27}, {"HEADLINES", 1827, 214}, {"FIDONEWS INFO", 10551, 58}},
         {}},
    };
    for (const Issue& issue : issues) {
        SCOPED_TRACE(issue.file);
        TextStream stream;
        ASSERT_TRUE(stream.Open(folder / issue.file));
        std::vector<Section> sections;
        std::vector<Article> articles;
        // No reading is passed, so the parser goes by its default. The stream stays open
        // afterwards because LineAt needs it for the titles.
        const ParseResult result = ParseNewsletter(stream, sections, articles, {});
        ASSERT_FALSE(result.out_of_memory);
        EXPECT_EQ(Describe(result.layout), Describe(issue.layout));
        ASSERT_EQ(sections.size(), issue.sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].title, issue.sections[i].title);
            EXPECT_EQ(sections[i].offset, issue.sections[i].offset);
            EXPECT_EQ(sections[i].lines, issue.sections[i].lines);
        }
        ASSERT_EQ(articles.size(), issue.articles.size());
        for (std::size_t i = 0; i < articles.size(); ++i) {
            EXPECT_EQ(articles[i].offset, issue.articles[i].offset);
            EXPECT_EQ(articles[i].lines, issue.articles[i].lines);
            // The stream may be moved now that the parse is over. The title has to equal the
            // cleaned line at the recorded offset, so a wrong offset fails here as well as above.
            EXPECT_EQ(articles[i].title, LineAt(stream, articles[i].offset));
        }
    }
}

// What is dropped after "Articles" is one read of 80 characters, not the whole physical line. The
// line begins at 74 + 10 = 84, so the article starts in the middle of it, at 84 + 80 = 164. Its 3
// lines are the rest of that line, the byline and "x".
TEST(ParseNewsletter, DroppedLineAfterArticlesKeepsTheRestOfALongLine) {
    Lines lines = {R72, "Articles", std::string(80, '=') + "Rest Title", "By Rest", "x"};
    Parsed p = Parse(CrLfLines(lines));
    ASSERT_EQ(p.articles.size(), 1u);
    EXPECT_EQ(p.articles[0].title, "Rest Title");
    EXPECT_EQ(p.articles[0].offset, OffsetOfLine(lines, 2) + 80);
    EXPECT_EQ(p.articles[0].author, "Rest");
    EXPECT_EQ(p.articles[0].lines, 3);
}

// The physical line has 80 + 21 characters and comes as two reads, the title and then the byline.
// With "body" that makes 3 lines from 2 physical ones, so a line count is one of reads and not of
// line ends.
TEST(ParseNewsletter, LongTitleLineSplitsAt80) {
    const std::string title(80, 'T');
    Lines lines = {R72, "Articles", R72, title + "By: Tail Person 12345", "body"};
    Parsed p = Parse(CrLfLines(lines));
    ASSERT_EQ(p.articles.size(), 1u);
    EXPECT_EQ(p.articles[0].title, title);
    // The rest of the physical line is the line that names the author, and is counted.
    EXPECT_EQ(p.articles[0].author, "Tail Person 12345");
    EXPECT_EQ(p.articles[0].lines, 3);
}

// The file ends right after the byline. The unfinished last line still names the author and is
// counted, so the article has 2 lines.
TEST(ParseNewsletter, LastLineWithoutNewline) {
    Parsed p = Parse(R72 + "\r\nArticles\r\n" + R72 + "\r\nT\r\nBy Somebody");
    ASSERT_EQ(p.articles.size(), 1u);
    EXPECT_EQ(p.articles[0].author, "Somebody");
    EXPECT_EQ(p.articles[0].lines, 2);
}

// The line has to begin, after any indent and in any case, with "by" or "from". The rest of that
// first word is passed over up to a space or colon, then the spaces and colons that follow:
// "Fromage is good" gives "is good", while "Byzantium" has nothing left and gives "**Unknown". A
// tab is not passed over, so it stays in "\tAuthor".
TEST(ParseNewsletter, Bylines) {
    struct {
        std::string line;
        std::string author;
    } cases[] = {
        {"By: Author Name, 1:2/3", "Author Name, 1:2/3"},
        {"by", "**Unknown"},
        {"From:", "**Unknown"},
        {"by ::", "**Unknown"},
        {"From the editor", "the editor"},
        {"Fromage is good", "is good"},
        {"Byzantium", "**Unknown"},
        {"BY: JOE", "JOE"},
        {"By:\tAuthor", "\tAuthor"},
        {"By::  : Spaced Out", "Spaced Out"},
        {"Written by Someone", "**Unknown"},
        {"   by Indented Name", "Indented Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p = Parse(CrLfLines({R72, "Articles", R72, "Title", "", c.line, "more"}));
        ASSERT_EQ(p.articles.size(), 1u);
        EXPECT_EQ(p.articles[0].author, c.author);
        // The title, the blank line, the candidate line and "more" make 4, whether or not the
        // third one names an author. A line that is no byline is body text and must not be lost
        // from the count.
        EXPECT_EQ(p.articles[0].lines, 4);
    }
}

// Five articles, each chosen to be hit by a different filter: "Alpha" by an author with a comma
// and address, "Beta" by a word in its title, "Gamma" by a body phrase in mixed case, "Delta" by
// its lack of a byline, and "Epsilon" by being last.
TEST(ParseNewsletter, Filters) {
    const Lines issue = {
        R72,
        "Articles",
        R72,
        "Alpha",
        "By: Author Name, 1:2/3",
        "Nothing to see.",
        R70,
        "Beta Spam Title",
        "By Other Person",
        "clean text",
        R70,
        "Gamma",
        "From Third (9:9/9)",
        "buy SpAm now",
        R70,
        "Delta",
        "No byline here",
        R70,
        "Epsilon",
        "By: Last One",
        "the end",
    };
    // The article's author is cut at the comma or parenthesis before the comparison, but the
    // filter's entry is not. "author name" therefore hides "Alpha", while "Author Name, 1:2/3"
    // matches nothing. Phrases are searched from the line after the title on, so "spam" leaves
    // "Beta Spam Title" visible and "other" in its byline hides it.
    struct {
        const char* name;
        FilterLists filters;
        std::vector<std::string> kept;
    } cases[] = {
        {"no_filters", {}, {"Alpha", "Beta Spam Title", "Gamma", "Delta", "Epsilon"}},
        {"author_compared_up_to_the_address",
         Filters({"author name"}, {}),
         {"Beta Spam Title", "Gamma", "Delta", "Epsilon"}},
        {"author_with_the_address_never_matches",
         Filters({"Author Name, 1:2/3"}, {}),
         {"Alpha", "Beta Spam Title", "Gamma", "Delta", "Epsilon"}},
        {"author_cut_at_parenthesis",
         Filters({"THIRD"}, {}),
         {"Alpha", "Beta Spam Title", "Delta", "Epsilon"}},
        {"unknown_author_entry_drops_articles_without_byline",
         Filters({"**Unknown"}, {}),
         {"Alpha", "Beta Spam Title", "Gamma", "Epsilon"}},
        {"phrase_in_title_only_does_not_drop; in body any case does",
         Filters({}, {"spam"}),
         {"Alpha", "Beta Spam Title", "Delta", "Epsilon"}},
        {"phrase_in_byline_drops", Filters({}, {"other"}), {"Alpha", "Gamma", "Delta", "Epsilon"}},
        {"last_article_excluded_up_to_the_end",
         Filters({}, {"THE END"}),
         {"Alpha", "Beta Spam Title", "Gamma", "Delta"}},
        {"first_excluded_later_appended",
         Filters({"Author Name", "Last One"}, {"nothing"}),
         {"Beta Spam Title", "Gamma", "Delta"}},
        {"all_excluded",
         Filters({"author name", "other person", "third", "**unknown", "last one"}, {}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = Parse(CrLfLines(issue), c.filters);
        std::vector<std::string> kept;
        for (const Article& a : p.articles) {
            kept.push_back(a.title);
        }
        EXPECT_EQ(kept, c.kept);
        // Visible and hidden articles must still add up to the five of the issue. A filter marks
        // an article and does not take it out of the index.
        EXPECT_EQ(p.articles.size() + p.hidden.size(), 5u);
        ExpectSameUnfiltered(p, CrLfLines(issue));
    }
}

// A hidden article is read on to its end: the articles and sections after it are those of
// the newsletter read without filters, whatever ends it.
TEST(ParseNewsletter, HiddenArticleIsReadToItsEnd) {
    // In each row "T" is the article to hide, and what follows it differs: the end of the file,
    // another article or a section. At the end of the file the state stays ArticleExcluded;
    // otherwise it is that of the last piece, as if no filter had been given.
    const struct {
        const char* name;
        Lines lines;
        ParseState state;
    } cases[] = {
        {"only_article_to_the_end", {R72, "Articles", R72, "T", "By Bad Guy", "", "x", "", ""},
         ArticleExcluded},
        {"before_another_article",
         {R72, "Articles", R72, "T", "By Bad Guy", "x", "", "\f page", "y", R70, "U", "By Good",
          "z"},
         ArticleBody},
        {"before_a_section",
         {R72, "Articles", R72, "T", "By Bad Guy", "x", R72, "Later", R72, "s", "", "t"},
         SectionBody},
        {"phrase_after_the_byline",
         {R72, "Articles", R72, "T", "By Good", "", "buy now", "x", R70, "", "U", "By Good", "z"},
         ArticleBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = CrLfLines(c.lines);
        // The same two filters serve all rows. The first three are hidden by the author; the last
        // has the author "Good" and is hidden by "buy now", which comes only after the byline and
        // a blank line have been read.
        const Parsed p = Parse(bytes, Filters({"bad guy"}, {"buy now"}));
        ASSERT_EQ(p.hidden.size(), 1u);
        EXPECT_EQ(p.hidden[0].title, "T");
        EXPECT_EQ(p.state, c.state);
        ExpectSameUnfiltered(p, bytes);
    }
}

// "split" ends one line and "phrase" begins the next, so the joined phrase is found in neither.
// The second search, for "split" alone, shows that the line is searched at all and that the first
// result is not an accident.
TEST(ParseNewsletter, PhraseMustLieWithinOneLine) {
    Lines lines = {R72, "Articles", R72, "T", "By A", "this is a split", "phrase here"};
    EXPECT_EQ(Parse(CrLfLines(lines), Filters({}, {"split phrase"})).hidden.size(), 0u);
    EXPECT_EQ(Parse(CrLfLines(lines), Filters({}, {"split"})).hidden.size(), 1u);
}

TEST(ParseNewsletter, DosTextConventions) {
    // A lone CR stays in the line; a Ctrl-Z ends the newsletter.
    Parsed p =
        Parse("one\rtwo\r\n" + R72 + "\r\nS\r\n" + R72 + "\r\nx\r\n\x1a" + R72 + "\r\nHidden\r\n");
    ASSERT_EQ(p.sections.size(), 2u);
    // "one\rtwo" counts as a single line, since a CR without its LF ends nothing. After the Ctrl-Z
    // the rule and "Hidden" are not read, so "S" keeps 3 lines and no further section appears.
    EXPECT_EQ(p.sections[0].lines, 1);
    EXPECT_EQ(p.sections[1].title, "S");
    EXPECT_EQ(p.sections[1].lines, 3);
    // LF-only line ends read the same way.
    Parsed lf = Parse("a\n" + R72 + "\nS\n" + R72 + "\nx\n");
    ASSERT_EQ(lf.sections.size(), 2u);
    // "a" and its LF take 2 bytes, the rule and its LF 72 + 1 = 73, so the title "S" begins at 75.
    // The helper OffsetOfLine would give 77, as it adds 2 for each line end.
    EXPECT_EQ(lf.sections[1].offset, 2 + 73);
    EXPECT_EQ(lf.sections[1].lines, 3);
}

// Wherever a block of the stream ends (inside a CR LF, inside a rule, inside a long line, a
// byline, a blank run or the line dropped after "Articles"), the index is the same. Every
// buffer size from 2 bytes to the file's own puts a block's end at every offset of every line
// somewhere.
TEST(ParseNewsletter, BlockEndsAnywhereGiveTheSameIndex) {
    // The fixture gathers the constructs whose reading depends on what came before: blank runs, a
    // form feed line, lines past 80 characters, a near rule, a lone CR, and "Third", a title with
    // only a blank line before the next rule. Add a line here when a new construct has to survive
    // a block's end.
    const Lines lines = {
        "Preamble",
        "",
        "   ",
        "\fPage 2",
        R72,
        "  NOTICES  ",
        R72,
        "A line of the notices" + std::string(70, '.'),
        R72 + "x",
        R72,
        "Articles",
        R72,
        "",
        "First title",
        "By: Some One, 1:2/3",
        "holding a phrase to hide",
        "",
        "",
        R70,
        "\tSecond title",
        "from Another",
        std::string(81, 'z'),
        "a\rlone CR",
        R70,
        "Third",
        "",
        R72,
        "Closing",
        R72,
        "the end",
    };
    TempDir dir;
    const std::string bytes = CrLfLines(lines);
    const std::string path = dir.Write("FIDO1227.NWS", bytes);
    // Parsed once without filters and once with one that hides both kept articles: the second by
    // its author, the first by a phrase in its body. Hidden pieces thus also meet a block's end at
    // every place.
    const FilterLists filters[] = {{}, Filters({"Another"}, {"PHRASE TO"})};
    for (const FilterLists& f : filters) {
        testing::ForEachMarkKernel([&] {
            // The reading with the default buffer size is the reference for this kernel and
            // filter. Its three sections, "Start", "NOTICES" and "Closing", are checked first so
            // that the loop does not compare one broken index with another.
            const Parsed whole = ParseFile(path, f);
            ASSERT_EQ(whole.sections.size(), 3u);
            // Each size parses the whole file anew, so the work grows with the square of the
            // fixture's length. Keep the fixture short.
            for (std::size_t size = 2; size <= bytes.size(); ++size) {
                ASSERT_TRUE(ParseFile(path, f, size) == whole) << "blocks of " << size << " bytes";
            }
        });
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Lets the parse have 0 allocations, then 1, then 2 and so on, until it gets through. Each
// allocation it makes is thus the failing one in some round, and each round must end in a reported
// result and not in an exception.
TEST(ParseNewsletter, OutOfMemoryAtAnyAllocationIsReported) {
    // A newsletter in the usual layout is read once, one boxed otherwise twice: memory may run
    // out in either reading.
    auto newsletter = [](const std::string& rule, const std::string& separator,
                         const std::string& heading) {
        // The author and the last section title are long so that their strings do not fit inside
        // the string object and have to allocate. Shorter ones would take those allocations, and
        // their failures, out of the test.
        return Lines{"Masthead",
                     rule,
                     "Editorial",
                     rule,
                     "text",
                     rule,
                     heading,
                     rule,
                     "T1",
                     "By: Somebody Long Enough To Need The Heap",
                     "x",
                     separator,
                     "T2",
                     "From Another Long Author Name For The Heap",
                     "y",
                     rule,
                     "A Section Title Long Enough For The Heap",
                     rule,
                     "z"};
    };
    const Lines newsletters[] = {newsletter(R72, R70, "Articles"),
                                 newsletter(Equals(65), Hyphens(65), "ARTICLES")};
    for (const Lines& lines : newsletters) {
        SCOPED_TRACE(lines[1]);
        const std::string bytes = CrLfLines(lines);
        TempDir dir;
        const std::string path = dir.Write("f", bytes);
        // Parsed before any allocation is made to fail, so it is the complete index that both the
        // partial and the successful rounds are measured by.
        const Parsed full = Parse(bytes);
        ASSERT_EQ(full.articles.size(), 2u);
        bool failed_somewhere = false;
        bool succeeded = false;
        // The loop ends at the first round that succeeds. The bound of 200 keeps it finite, and it
        // also means the parse must need fewer than 200 allocations: a parser that needs more
        // leaves succeeded false and fails the test at the end.
        for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
            SCOPED_TRACE(allowed);
            TextStream stream;
            ASSERT_TRUE(stream.Open(path));
            std::vector<Section> sections;
            std::vector<Article> articles;
            ParseResult result;
            {
                // The inner block confines the failing allocations to the parse. The stream is
                // opened before it, and the assertions after it can build their messages; result
                // is declared outside so that it outlives the block.
                testing::FailAllocationsAfter fail(allowed);
                result = ParseNewsletter(stream, sections, articles, {});
            }
            if (result.out_of_memory) {
                failed_somewhere = true;
                // What was built before memory ran out is still a true prefix of the index.
                ASSERT_LE(sections.size(), full.sections.size());
                // The last section may have been under construction when memory ran out, so it is
                // left out, and line counts are not compared at all. Writing i + 1 < size() keeps
                // an empty list from wrapping around, as size() - 1 would.
                for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
                    EXPECT_EQ(sections[i].title, full.sections[i].title);
                    EXPECT_EQ(sections[i].offset, full.sections[i].offset);
                }
                continue;
            }
            succeeded = true;
            EXPECT_EQ(result.state, full.state);
            EXPECT_EQ(Describe(result.layout), Describe(full.layout));
            EXPECT_EQ(sections.size(), full.sections.size());
            EXPECT_EQ(articles.size(), full.articles.size());
        }
        // Both flags are needed. Without a failure the rounds would have tested nothing, and
        // without a success the loop would have stopped at its bound with later allocations
        // untried.
        EXPECT_TRUE(failed_somewhere);
        EXPECT_TRUE(succeeded);
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Generated newsletters of every line shape, read by the stream alone and read ahead in blocks
// of many sizes, on one thread and on several, with and without filters that hide articles:
// the same index, checkpoints included. Some get NULs, lone CRs or a Ctrl-Z dropped in, which
// the blocks leave to the stream.
TEST(ParseNewsletter, ReadAheadGivesTheSameIndex) {
    using testing::GeneratorOptions;
    // One kind of generated newsletter. The bytes to drop in are a string_view with its own length
    // because one of them is a NUL: made from a plain character pointer it would come out empty,
    // and nothing would be inserted.
    struct Shape {
        const char* name;
        GeneratorOptions options;
        std::string_view dropped_in;  // bytes put at a few places, or none
    };
    // Starts from the generator's defaults, sets the size to 300 << 10 = 307200 bytes and then
    // applies the shape's own change. The size is set first, so a shape could still override it.
    const auto with = [](auto change) {
        GeneratorOptions options;
        options.target_bytes = 300 << 10;
        change(options);
        return options;
    };
    const Shape shapes[] = {
        {"usual", with([](GeneratorOptions&) {}), ""},
        {"LF alone, long lines", with([](GeneratorOptions& o) {
             o.crlf = false;
             o.long_line_share = 400;
             o.seed = 2;
         }), ""},
        {"blank runs and page breaks", with([](GeneratorOptions& o) {
             o.max_blank_run = 9;
             o.blank_with_spaces_share = 500;
             o.form_feed_share = 300;
             o.near_rule_share = 200;
             o.seed = 3;
         }), ""},
        {"Ctrl-Z at the end", with([](GeneratorOptions& o) {
             o.end_with_ctrl_z = true;
             o.seed = 4;
         }), ""},
        {"NULs", with([](GeneratorOptions& o) { o.seed = 5; }), std::string_view("\0", 1)},
        {"lone CRs", with([](GeneratorOptions& o) { o.seed = 6; }), "\r"},
        {"a Ctrl-Z inside", with([](GeneratorOptions& o) { o.seed = 7; }), "\x1A"},
    };
    const FilterLists filters[] = {
        {},
        Filters({testing::GeneratorAuthors()[0], testing::GeneratorAuthors()[3]},
                {testing::GeneratorPhrases()[0], testing::GeneratorPhrases()[2]}),
        // A phrase in most lines: a block stops searching after a few, and the parser
        // searches the lines it needs itself.
        Filters({}, {"th"}),
    };
    TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::string bytes = testing::GenerateNewsletter(shape.options);
        // Puts the bytes at one, two and three quarters of the text as it stands, wherever that
        // falls, even inside a rule or a title. The stream's reading of the changed text is the
        // reference, so the place needs no care. Shapes with nothing to drop in skip the loop.
        for (std::size_t k = 1; !shape.dropped_in.empty() && k <= 3; ++k) {
            bytes.insert(bytes.size() * k / 4, shape.dropped_in);
        }
        const std::string path = dir.Write("FIDO1227.NWS", bytes);
        for (const FilterLists& f : filters) {
            const Parsed whole = ParseFile(path, f);
            // Guards against a generated text with next to no articles, for which the comparisons
            // below would pass while showing little.
            ASSERT_GT(whole.all.size(), 10u);
            // Blocks of 61 or 100 bytes end at shifting places within the lines, and a long line
            // spans more than one of them. Blocks of 65536 cut the text of about 300 KB into only
            // a handful.
            for (const std::size_t block : {61, 64, 100, 4096, 65536}) {
                // One thread and four must agree with the stream, so the order in which the blocks
                // are finished must not show in the index.
                for (const unsigned threads : {1u, 4u}) {
                    ASSERT_TRUE(ParseFile(path, f, TextStream::kDefaultBufferSize,
                                          Ahead(block, threads)) == whole)
                        << "blocks of " << block << " on " << threads << " threads";
                }
            }
        }
    }
}

// A file of one-character lines: the body's lines are counted by the block, its checkpoints
// picked from the blocks' bits, across block ends at every place.
TEST(ParseNewsletter, ReadAheadCountsShortLinesByTheBlock) {
    std::string bytes = "Preamble\r\n" + R72 + "\r\nONLY\r\n" + R72 + "\r\n";
    // Mixes "a" with single blank lines and pairs of them, the first of a pair holding two spaces.
    // Neighbours can join: i = 16 gives a pair and i = 17 another blank line, a run of three that
    // counts once. Such runs are cut by block ends, so a count made per block has to know how the
    // block before it ended.
    for (int i = 0; i < 100000; ++i) {
        bytes += i % 7 == 3 ? "\r\n" : (i % 11 == 5 ? "  \r\n\r\n" : "a\r\n");
    }
    TempDir dir;
    const std::string path = dir.Write("FIDO1227.NWS", bytes);
    const Parsed whole = ParseFile(path, {});
    ASSERT_EQ(whole.sections.size(), 2u);
    // More than 500 checkpoints make sure that the comparison covers many picks spread over the
    // body. It also has to hold before the loop, since equal empty lists would pass as well.
    ASSERT_GT(whole.sections[1].checkpoints->count(), 500u);
    // Blocks of 1 and 3 bytes part a CR from its LF again and again; 127 and 1000 shift against
    // the lines, and 65536 holds many thousands of them at once.
    for (const std::size_t block : {1, 3, 64, 127, 1000, 65536}) {
        EXPECT_TRUE(ParseFile(path, {}, TextStream::kDefaultBufferSize, Ahead(block, 3)) == whole)
            << "blocks of " << block;
    }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// Where a block's lines hold phrases so often that the threads stop searching it, the parser
// searches those it needs itself: an article whose phrase comes late, after lines that were
// left unsearched, is still hidden, and one without is not.
TEST(ParseNewsletter, ReadAheadSearchesWhatABlockLeftUnsearched) {
    // The forty notices come before the articles and each holds the phrase. At 35 bytes a line
    // they fill 1400 bytes, so a large block has met the phrase many times before it reaches the
    // first article.
    Lines lines = {"Preamble", R72, "NOTICES", R72};
    for (int i = 0; i < 40; ++i) {
        lines.push_back("a notice with the word spam in it");
    }
    lines.insert(lines.end(), {R72, "Articles", R72, "Late", "By: Some One"});
    for (int i = 0; i < 30; ++i) {
        lines.push_back("an ordinary line of the article");
    }
    // The phrase stands in the last line of "Late", after thirty lines without it. Had the parser
    // taken unsearched lines for lines without a phrase, this article would stay visible. "Clean"
    // tests the opposite mistake, of taking them for hits.
    lines.insert(lines.end(), {"and at last some spam", R70, "Clean", "By: Another"});
    for (int i = 0; i < 30; ++i) {
        lines.push_back("an ordinary line of the article");
    }
    const std::string bytes = CrLfLines(lines);
    TempDir dir;
    const std::string path = dir.Write("FIDO1227.NWS", bytes);
    const FilterLists filters = Filters({}, {"spam"});
    const Parsed whole = ParseFile(path, filters);
    // Pins the reference itself: "Late" hidden, "Clean" visible. Comparing the readings alone
    // would not notice if they were all wrong in the same way.
    ASSERT_EQ(whole.all.size(), 2u);
    ASSERT_TRUE(whole.all[0].hidden);
    ASSERT_FALSE(whole.all[1].hidden);
    // The file has 3840 bytes, so blocks of 4096 and 65536 hold it whole, notices and late phrase
    // together. In blocks of 512 the phrase, near byte 2750, lies in a block that holds none of
    // the notices, so both situations are covered.
    for (const std::size_t block : {512, 4096, 65536}) {
        EXPECT_TRUE(ParseFile(path, filters, TextStream::kDefaultBufferSize, Ahead(block, 2)) ==
                    whole)
            << "blocks of " << block;
    }
}

}  // namespace
}  // namespace quire
