#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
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
enum ParseState : int {
    kOutOfMemory = -1,
    StartBody = 1,
    SectionTitle = 2,
    SectionHeading = 3,
    ArticleTitle = 4,
    SectionBody = 5,
    ArticleBody = 6,
    ArticleExcluded = 7,
};

// Reads the newsletter once from its start and appends its sections and articles, in file
// order, to the two lists (which must be empty), leaving out the articles that the filter
// lists hide. Returns -1 when memory ran out, otherwise the state in which the input ended.
int ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                    std::vector<Article>& articles, const FilterLists& filters);

}  // namespace quire
