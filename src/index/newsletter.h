#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/filters.h"
#include "platform/text_stream.h"

namespace quire {

// A piece of the newsletter is found again by the byte offset of its title line and read for
// its number of lines; no piece text is held.
struct Section {
    std::string title;
    std::int64_t offset = 0;
    std::int64_t lines = 0;
};

struct Article {
    std::string title;
    std::string author;  // the byline's name, or "**Unknown"
    std::int64_t offset = 0;
    std::int64_t lines = 0;
};

// Where the parser stands in the newsletter's layout.
enum class ParseState {
    StartBody = 1,
    SectionTitle = 2,
    SectionHeading = 3,
    ArticleTitle = 4,
    SectionBody = 5,
    ArticleBody = 6,
    ArticleExcluded = 7,
};

// How a parse ended: in the state where the input ended, or out of memory, which leaves the
// lists incomplete.
struct ParseResult {
    bool out_of_memory = false;
    ParseState state = ParseState::StartBody;  // only when memory sufficed

    bool operator==(const ParseResult&) const = default;
};

// Reads the newsletter once from its start and appends its sections and articles, in file
// order, to the two lists (which must be empty), leaving out the articles that the filter
// lists hide.
ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters);

}  // namespace quire
