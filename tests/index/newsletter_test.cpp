#include "index/newsletter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using enum ParseState;
using testing::CrLfLines;
using testing::TempDir;

const std::string R72(72, '=');
const std::string R70(70, '-');

// Physical lines of a fixture, written with CR LF line ends.
using Lines = std::vector<std::string>;

// Byte offset at which physical line k of the fixture begins.
std::int64_t OffsetOfLine(const Lines& lines, std::size_t k) {
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < k; ++i) {
        offset += static_cast<std::int64_t>(lines[i].size()) + 2;
    }
    return offset;
}

struct ExpectedSection {
    std::string title;
    std::size_t line;  // physical line of the title
    std::int64_t lines;
};

struct ExpectedArticle {
    std::string title;
    std::string author;
    std::size_t line;
    std::int64_t lines;
};

struct Parsed {
    ParseState state = ParseState::StartBody;
    std::vector<Section> sections;
    std::vector<Article> articles;
};

Parsed Parse(const std::string& bytes, const FilterLists& filters = {}) {
    TempDir dir;
    TextStream stream;
    EXPECT_TRUE(stream.Open(dir.Write("FIDO1227.NWS", bytes)));
    Parsed parsed;
    const ParseResult result = ParseNewsletter(stream, parsed.sections, parsed.articles, filters);
    EXPECT_FALSE(result.out_of_memory);
    parsed.state = result.state;
    return parsed;
}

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

struct ParseCase {
    const char* name;
    Lines lines;
    std::vector<ExpectedSection> sections;  // after "Start", whose line count is start_lines
    std::int64_t start_lines;
    std::vector<ExpectedArticle> articles;
    ParseState state;
    FilterLists filters = {};
};

void Check(const ParseCase& c) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(CrLfLines(c.lines), c.filters);
    EXPECT_EQ(p.state, c.state);
    ASSERT_FALSE(p.sections.empty());
    EXPECT_EQ(p.sections[0].title, "Start");
    EXPECT_EQ(p.sections[0].offset, 0);
    EXPECT_EQ(p.sections[0].lines, c.start_lines);
    ASSERT_EQ(p.sections.size(), c.sections.size() + 1);
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
        SCOPED_TRACE("section " + std::to_string(i + 1));
        EXPECT_EQ(p.sections[i + 1].title, c.sections[i].title);
        EXPECT_EQ(p.sections[i + 1].offset, OffsetOfLine(c.lines, c.sections[i].line));
        EXPECT_EQ(p.sections[i + 1].lines, c.sections[i].lines);
    }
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

TEST(ParseNewsletter, DroppedLineAfterArticlesKeepsTheRestOfALongLine) {
    Lines lines = {R72, "Articles", std::string(80, '=') + "Rest Title", "By Rest", "x"};
    Parsed p = Parse(CrLfLines(lines));
    ASSERT_EQ(p.articles.size(), 1u);
    EXPECT_EQ(p.articles[0].title, "Rest Title");
    EXPECT_EQ(p.articles[0].offset, OffsetOfLine(lines, 2) + 80);
    EXPECT_EQ(p.articles[0].author, "Rest");
    EXPECT_EQ(p.articles[0].lines, 3);
}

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

TEST(ParseNewsletter, LastLineWithoutNewline) {
    Parsed p = Parse(R72 + "\r\nArticles\r\n" + R72 + "\r\nT\r\nBy Somebody");
    ASSERT_EQ(p.articles.size(), 1u);
    EXPECT_EQ(p.articles[0].author, "Somebody");
    EXPECT_EQ(p.articles[0].lines, 2);
}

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
        EXPECT_EQ(p.articles[0].lines, 4);
    }
}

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
            EXPECT_FALSE(a.author.empty());
        }
        EXPECT_EQ(kept, c.kept);
        // Hiding articles never changes the pieces that stay.
        Parsed all = Parse(CrLfLines(issue));
        for (const Article& a : p.articles) {
            auto same = std::find_if(all.articles.begin(), all.articles.end(),
                                     [&](const Article& b) { return b.title == a.title; });
            ASSERT_NE(same, all.articles.end());
            EXPECT_EQ(a.offset, same->offset);
            EXPECT_EQ(a.lines, same->lines);
            EXPECT_EQ(a.author, same->author);
        }
    }
}

TEST(ParseNewsletter, ExcludedOnlyArticleLeavesAnEmptyListAndStateExcluded) {
    Parsed p =
        Parse(CrLfLines({R72, "Articles", R72, "T", "By Bad Guy", "x"}), Filters({"bad guy"}, {}));
    EXPECT_TRUE(p.articles.empty());
    EXPECT_EQ(p.state, ArticleExcluded);
}

TEST(ParseNewsletter, PhraseMustLieWithinOneLine) {
    Lines lines = {R72, "Articles", R72, "T", "By A", "this is a split", "phrase here"};
    EXPECT_EQ(Parse(CrLfLines(lines), Filters({}, {"split phrase"})).articles.size(), 1u);
    EXPECT_EQ(Parse(CrLfLines(lines), Filters({}, {"split"})).articles.size(), 0u);
}

TEST(ParseNewsletter, DosTextConventions) {
    // A lone CR stays in the line; a Ctrl-Z ends the newsletter.
    Parsed p =
        Parse("one\rtwo\r\n" + R72 + "\r\nS\r\n" + R72 + "\r\nx\r\n\x1a" + R72 + "\r\nHidden\r\n");
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[0].lines, 1);
    EXPECT_EQ(p.sections[1].title, "S");
    EXPECT_EQ(p.sections[1].lines, 3);
    // LF-only line ends read the same way.
    Parsed lf = Parse("a\n" + R72 + "\nS\n" + R72 + "\nx\n");
    ASSERT_EQ(lf.sections.size(), 2u);
    EXPECT_EQ(lf.sections[1].offset, 2 + 73);
    EXPECT_EQ(lf.sections[1].lines, 3);
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

TEST(ParseNewsletter, OutOfMemoryAtAnyAllocationIsReported) {
    const std::string bytes =
        CrLfLines({"Masthead", R72, "Editorial", R72, "text", R72, "Articles", R72, "T1",
                   "By: Somebody Long Enough To Need The Heap", "x", R70, "T2",
                   "From Another Long Author Name For The Heap", "y", R72,
                   "A Section Title Long Enough For The Heap", R72, "z"});
    TempDir dir;
    const std::string path = dir.Write("f", bytes);
    const Parsed full = Parse(bytes);
    ASSERT_EQ(full.articles.size(), 2u);
    bool failed_somewhere = false;
    bool succeeded = false;
    for (long allowed = 0; allowed < 200 && !succeeded; ++allowed) {
        SCOPED_TRACE(allowed);
        TextStream stream;
        ASSERT_TRUE(stream.Open(path));
        std::vector<Section> sections;
        std::vector<Article> articles;
        ParseResult result;
        {
            testing::FailAllocationsAfter fail(allowed);
            result = ParseNewsletter(stream, sections, articles, {});
        }
        if (result.out_of_memory) {
            failed_somewhere = true;
            // What was built before memory ran out is still a true prefix of the index.
            ASSERT_LE(sections.size(), full.sections.size());
            for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
                EXPECT_EQ(sections[i].title, full.sections[i].title);
                EXPECT_EQ(sections[i].offset, full.sections[i].offset);
            }
            continue;
        }
        succeeded = true;
        EXPECT_EQ(result.state, full.state);
        EXPECT_EQ(sections.size(), full.sections.size());
        EXPECT_EQ(articles.size(), full.articles.size());
    }
    EXPECT_TRUE(failed_somewhere);
    EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace quire
