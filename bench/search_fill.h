#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "index/newsletter.h"
#include "library/search_index.h"
#include "platform/text_stream.h"

namespace quire::bench {

// Indexes each file as an issue of its own, numbered on from issue, in one transaction, as the
// library's indexing pass reads it (no filters); the bytes of text indexed. A file that does
// not open is passed over and named on standard error.
inline std::uint64_t FillSearchIndex(sqlite3* db, SearchIndex& index,
                                     const std::vector<std::string>& files, std::int64_t& issue) {
    std::uint64_t text_bytes = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::string& file : files) {
        TextStream stream;
        if (!stream.Open(file)) {
            std::fprintf(stderr, "cannot open %s\n", file.c_str());
            continue;
        }
        std::vector<Section> sections;
        std::vector<Article> articles;
        ParseNewsletter(stream, sections, articles, FilterLists{});
        std::vector<IndexedPiece> pieces;
        ReadIndexedPieces(stream, sections, articles, pieces);
        for (const IndexedPiece& piece : pieces) {
            text_bytes += piece.text.size();
        }
        index.AddIssue(++issue, pieces);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return text_bytes;
}

}  // namespace quire::bench
