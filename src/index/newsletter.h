#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index/checkpoints.h"
#include "index/filters.h"
#include "platform/read_ahead.h"
#include "platform/text_stream.h"

namespace quire {

// A piece of the newsletter, a section or an article, is found again by the byte offset of its
// title line and read for its number of lines; no piece text is held. It is what showing or
// printing one needs.
struct Piece {
    std::string title;
    std::int64_t offset = 0;
    std::int64_t lines = 0;
    // Where its lines of every checkpoint begin, from the indexing; none for a piece of
    // LineCheckpoints::kStride lines or fewer. Shared, as a piece is handed on by value.
    std::shared_ptr<const LineCheckpoints> checkpoints;
};

// A section is a piece and no more.
using Section = Piece;

struct Article {
    std::string title;
    std::string author;  // the byline's name, or "**Unknown"
    std::int64_t offset = 0;
    std::int64_t lines = 0;
    // The filter lists hide it. It is read as every other article is, so that what it holds
    // is what it would hold unfiltered; the lists show only the articles not hidden.
    bool hidden = false;
    std::shared_ptr<const LineCheckpoints> checkpoints;  // as a piece's
};

// What showing or printing an article needs of it.
inline Piece AsPiece(const Article& article) {
    return Piece{article.title, article.offset, article.lines, article.checkpoints};
}

// A newsletter open for reading: the path it was opened by, which names it on the screen; the
// file itself; and its index, which the browser replaces when QUIRE.INI has changed.
struct Newsletter {
    std::string path;
    TextStream file;
    std::vector<Section> sections;
    std::vector<Article> articles;
};

// Where the parser stands in the newsletter's layout.
enum class ParseState {
    StartBody = 1,
    SectionTitle = 2,
    SectionHeading = 3,
    ArticleTitle = 4,
    SectionBody = 5,
    ArticleBody = 6,
    ArticleExcluded = 7,  // in an article that the filter lists hide
};

// The rules that mark a newsletter's pieces. The usual layout (volumes 10 to 13) boxes
// section headings in 72 '=', separates articles by 70 '-' and opens the article region with
// the heading "Articles" exactly. Other volumes box their headings in rules of another length,
// separate articles by rules of '-' of that length, and write the heading in any letter case.
struct NewsletterLayout {
    std::size_t section_rule = 72;  // '=' signs of a section rule
    std::size_t article_rule = 70;  // '-' signs of an article rule
    bool region_heading_any_case = false;

    bool operator==(const NewsletterLayout&) const = default;
};

inline constexpr NewsletterLayout kUsualLayout{};

// How a parse ended: in the state where the input ended, or out of memory, which leaves the
// lists incomplete.
struct ParseResult {
    bool out_of_memory = false;
    ParseState state = ParseState::StartBody;  // only when memory sufficed
    NewsletterLayout layout{};                 // the rules the lists were read by

    bool operator==(const ParseResult&) const = default;
};

// Reads the newsletter from its start and appends its sections and articles, in file order,
// to the two lists (which must be empty), marking the articles that the filter lists hide.
// The file's boxed headings decide its layout: a box of 72 '=' anywhere, or no box at all,
// gives the usual layout; otherwise the first box's length sets the rules. A file not in the
// usual layout is read twice.
ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters);

// How a newsletter is read for its index: a large one by threads that read and classify its
// blocks ahead of the parser, which then counts the lines of a body by the block rather than
// by the line; a small one by the stream alone. Both give the same index.
struct IndexReading {
    std::int64_t ahead_from = std::int64_t{2} << 20;  // bytes from the stream's place
    ReadAhead::Options ahead{};
};

// The same, read as reading says.
ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters,
                            const IndexReading& reading);

// A piece's line in the browser's lists, before it is cut to their width: "TITLE (58)" for a
// section, "\"Title\" by Author (120)" for an article.
std::string SectionLine(const Section& section);
std::string ArticleLine(const Article& article);

// The name the author filter compares with the entries of the authors list: the author up to
// the address or remark that follows the name (a comma, a parenthesis, ...), trailing blanks
// and tabs left out.
std::string ComparedAuthor(const std::string& author);

}  // namespace quire
