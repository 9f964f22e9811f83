#include "library/library_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "index/newsletter.h"
#include "platform/text_stream.h"

namespace quire {

namespace {

// How many of SQLite's steps go by between two questions to the progress.
constexpr int kStepsPerLook = 10000;

// The pieces of one issue as the results name them: each one's list line by its offset, and
// the offsets of the articles the filters hide.
struct IssuePieces {
    std::unordered_map<std::int64_t, std::string> lines;
    std::unordered_set<std::int64_t> hidden;
};

// An issue in which the filters hide nothing is named from the cache alone; only where they
// hide something is it read again, since the cache keeps how many they hide, not which.
IssuePieces LoadIssuePieces(LibraryCache& cache, const CatalogueEntry& entry,
                            const FilterLists& filters) {
    std::vector<Section> sections;
    std::vector<Article> articles;
    bool read = false;
    if (entry.hidden > 0) {
        OpenedEntry opened = OpenEntry(entry);
        TextStream file;
        read = opened.error == 0 && file.Open(std::move(opened.file)) &&
               !ParseNewsletter(file, sections, articles, filters).out_of_memory;
    }
    if (!read) {
        sections.clear();
        articles.clear();
        cache.LoadPieces(entry.id, sections, articles);
        // Which articles the filters hide cannot be told then: none is named.
        for (Article& article : articles) {
            article.hidden = entry.hidden > 0;
        }
    }
    IssuePieces pieces;
    // An article and a section that begin at one offset are named as the article.
    for (const Article& article : articles) {
        pieces.lines.emplace(article.offset, ArticleLine(article));
        if (article.hidden) {
            pieces.hidden.insert(article.offset);
        }
    }
    for (const Section& section : sections) {
        pieces.lines.emplace(section.offset, SectionLine(section));
    }
    return pieces;
}

// Asks the progress at every kStepsPerLook of SQLite's steps while it lives.
class StepWatch {
  public:
    StepWatch(sqlite3* db, JobProgress* progress) : db_(db), progress_(progress) {
        if (progress_ != nullptr) {
            sqlite3_progress_handler(db_, kStepsPerLook, &StepWatch::Look, this);
        }
    }
    ~StepWatch() {
        if (progress_ != nullptr) {
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        }
    }
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

    bool stopped() const { return stopped_; }

  private:
    static int Look(void* self) {
        StepWatch& watch = *static_cast<StepWatch*>(self);
        watch.stopped_ = watch.stopped_ || !watch.progress_->Advance(0, 0);
        return watch.stopped_ ? 1 : 0;  // not 0 interrupts the query
    }

    sqlite3* db_;
    JobProgress* progress_;
    bool stopped_ = false;
};

}  // namespace

LibraryFindings SearchLibrary(SearchIndex& index, LibraryCache& cache,
                              const std::vector<CatalogueEntry>& entries,
                              const FilterLists& filters, const QueryNode& query, HitOrder order,
                              JobProgress* progress) {
    LibraryFindings findings;
    std::optional<std::vector<SearchHit>> hits;
    {
        StepWatch watch(cache.Database(), progress);
        hits = index.Find(query, order);
        if (watch.stopped()) {
            findings.end = LibraryFindings::End::kStopped;
            return findings;
        }
    }
    if (!hits) {
        findings.end = LibraryFindings::End::kFailed;
        return findings;
    }
    std::unordered_map<std::int64_t, std::size_t> entry_of;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id != 0) {
            entry_of.emplace(entries[i].id, i);
        }
    }
    std::unordered_map<std::int64_t, IssuePieces> issues;
    for (const SearchHit& hit : *hits) {
        // An issue the library no longer lists (a copy listed once, a file gone) is passed over.
        const auto entry = entry_of.find(hit.issue);
        if (entry == entry_of.end()) {
            continue;
        }
        auto loaded = issues.find(hit.issue);
        if (loaded == issues.end()) {
            loaded = issues
                         .emplace(hit.issue,
                                  LoadIssuePieces(cache, entries[entry->second], filters))
                         .first;
        }
        const auto line = loaded->second.lines.find(hit.offset);
        if (line == loaded->second.lines.end() || loaded->second.hidden.contains(hit.offset)) {
            continue;
        }
        findings.pieces.push_back(FoundPiece{entry->second, hit.offset, line->second});
    }
    if (order == HitOrder::kIssueThenOffset) {
        std::sort(findings.pieces.begin(), findings.pieces.end(),
                  [](const FoundPiece& a, const FoundPiece& b) {
                      return a.entry != b.entry ? a.entry < b.entry : a.offset < b.offset;
                  });
    }
    return findings;
}

std::size_t IssuesOf(const std::vector<FoundPiece>& pieces) {
    std::unordered_set<std::size_t> issues;
    for (const FoundPiece& piece : pieces) {
        issues.insert(piece.entry);
    }
    return issues.size();
}

}  // namespace quire
