#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/filters.h"
#include "index/query.h"
#include "library/cache.h"
#include "library/catalogue.h"
#include "library/search_index.h"
#include "platform/progress.h"

namespace quire {

// One piece a search of the library found.
struct FoundPiece {
    std::size_t entry = 0;    // its issue, as its place among the library's entries
    std::int64_t offset = 0;  // where it begins in the issue

    bool operator==(const FoundPiece&) const = default;
};

// Names pieces found as the browser lists them ("TITLE (58)", "\"Title\" by Author (120)"),
// each issue's pieces read from the cache once, when a piece of it is first named: a list
// names only the pieces it shows.
class PieceNamer {
  public:
    PieceNamer(LibraryCache& cache, const std::vector<CatalogueEntry>& entries)
        : cache_(cache), entries_(entries) {}

    // The piece's line; empty when the cache holds no piece of its issue at its offset.
    const std::string& LineOf(const FoundPiece& piece);

  private:
    LibraryCache& cache_;
    const std::vector<CatalogueEntry>& entries_;
    std::unordered_map<std::size_t, std::unordered_map<std::int64_t, std::string>> issues_;
};

struct LibraryFindings {
    enum class End { kDone, kStopped, kFailed };
    End end = End::kDone;
    std::vector<FoundPiece> pieces;
};

// The pieces of the library's entries where the query holds, leaving out what filters hide
// (only an issue in which they hide something is read again to tell which):
// in library order, then by their offsets in their issue, or best first. progress, when given,
// is asked all along whether to go on (kStopped once it says no). kFailed on a database error.
LibraryFindings SearchLibrary(SearchIndex& index, LibraryCache& cache,
                              const std::vector<CatalogueEntry>& entries,
                              const FilterLists& filters, const QueryNode& query, HitOrder order,
                              JobProgress* progress = nullptr);

// How many issues the pieces lie in.
std::size_t IssuesOf(const std::vector<FoundPiece>& pieces);

}  // namespace quire
