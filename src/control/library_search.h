#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chooser/results_screen.h"
#include "config/config.h"
#include "console/screen.h"
#include "index/query.h"
#include "library/cache.h"
#include "library/catalogue.h"
#include "library/search_index.h"
#include "reader/viewer.h"

namespace quire {

// The library's search as the program runs it: queries read by the search's own grammar and
// found in the library's index, each piece found read in the viewer at its first match.
class ProgramSearcher final : public LibrarySearcher {
  public:
    ProgramSearcher(Screen& screen, SearchIndex& index, LibraryCache& cache,
                    const std::vector<CatalogueEntry>& entries, const Config& config,
                    bool incomplete)
        : screen_(screen),
          index_(index),
          cache_(cache),
          entries_(entries),
          config_(config),
          incomplete_(incomplete),
          namer_(cache, entries) {}

    Found Find(std::string_view text, JobProgress& progress) override;
    LibraryFindings BestFirst(JobProgress& progress) override;
    std::string LineOf(const FoundPiece& piece) override { return namer_.LineOf(piece); }
    ResultEnd Open(const std::vector<FoundPiece>& pieces, std::size_t at) override;
    bool Incomplete() const override { return incomplete_; }

  private:
    // Reads one piece found in the viewer; false, with notice saying why, when its issue
    // cannot be opened as it was searched.
    bool View(const FoundPiece& found, ViewOptions options, ViewEnd& end, std::string& notice);

    Screen& screen_;
    SearchIndex& index_;
    LibraryCache& cache_;
    const std::vector<CatalogueEntry>& entries_;
    const Config& config_;
    const bool incomplete_;
    ParsedQuery query_;  // the query found last
    PieceNamer namer_;
};

}  // namespace quire
