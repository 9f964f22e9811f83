#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    std::string line;         // its line as the browser lists it

    bool operator==(const FoundPiece&) const = default;
};

struct LibraryFindings {
    enum class End { kDone, kStopped, kFailed };
    End end = End::kDone;
    std::vector<FoundPiece> pieces;
};

// The pieces of the library's entries where the query holds, leaving out what filters hide:
// in library order, then by their offsets in their issue, or best first. progress, when given,
// is asked all along whether to go on (kStopped once it says no). kFailed on a database error.
LibraryFindings SearchLibrary(SearchIndex& index, LibraryCache& cache,
                              const std::vector<CatalogueEntry>& entries,
                              const FilterLists& filters, const QueryNode& query, HitOrder order,
                              JobProgress* progress = nullptr);

// How many issues the pieces lie in.
std::size_t IssuesOf(const std::vector<FoundPiece>& pieces);

}  // namespace quire
