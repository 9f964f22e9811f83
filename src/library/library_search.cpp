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

// The offsets of the articles the filters hide in an issue where they hide some, told by
// reading it again: the cache keeps how many they hide, not which. When it cannot be read,
// none of its articles can be told apart: all are taken as hidden, its sections stay.
std::unordered_set<std::int64_t> HiddenArticles(LibraryCache& cache, const CatalogueEntry& entry,
                                                const FilterLists& filters) {
    std::vector<Section> sections;
    std::vector<Article> articles;
    OpenedEntry opened = OpenEntry(entry);
    TextStream file;
    const bool read = opened.error == 0 && file.Open(std::move(opened.file)) &&
                      !ParseNewsletter(file, sections, articles, filters).out_of_memory;
    if (!read) {
        sections.clear();
        articles.clear();
        cache.LoadPieces(entry.id, sections, articles);
    }
    std::unordered_set<std::int64_t> hidden;
    for (const Article& article : articles) {
        if (article.hidden || !read) {
            hidden.insert(article.offset);
        }
    }
    for (const Section& section : sections) {
        hidden.erase(section.offset);  // a section is never hidden
    }
    return hidden;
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
        // Library order is not the index's: its order would only be sorted again.
        hits = index.Find(query, order == HitOrder::kIssueThenOffset ? HitOrder::kAsFound : order);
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
    std::unordered_map<std::int64_t, std::unordered_set<std::int64_t>> hidden;
    for (const SearchHit& hit : *hits) {
        // An issue the library no longer lists (a copy listed once, a file gone) is passed over.
        const auto entry = entry_of.find(hit.issue);
        if (entry == entry_of.end()) {
            continue;
        }
        const CatalogueEntry& issue = entries[entry->second];
        if (issue.hidden > 0) {
            auto told = hidden.find(hit.issue);
            if (told == hidden.end()) {
                told = hidden.emplace(hit.issue, HiddenArticles(cache, issue, filters)).first;
            }
            if (told->second.contains(hit.offset)) {
                continue;
            }
        }
        findings.pieces.push_back(FoundPiece{entry->second, hit.offset});
    }
    if (order == HitOrder::kIssueThenOffset) {
        std::sort(findings.pieces.begin(), findings.pieces.end(),
                  [](const FoundPiece& a, const FoundPiece& b) {
                      return a.entry != b.entry ? a.entry < b.entry : a.offset < b.offset;
                  });
    }
    return findings;
}

const std::string& PieceNamer::LineOf(const FoundPiece& piece) {
    auto issue = issues_.find(piece.entry);
    if (issue == issues_.end()) {
        std::vector<Section> sections;
        std::vector<Article> articles;
        cache_.LoadPieces(entries_[piece.entry].id, sections, articles);
        std::unordered_map<std::int64_t, std::string> lines;
        // An article and a section that begin at one offset are named as the article.
        for (const Article& article : articles) {
            lines.emplace(article.offset, ArticleLine(article));
        }
        for (const Section& section : sections) {
            lines.emplace(section.offset, SectionLine(section));
        }
        issue = issues_.emplace(piece.entry, std::move(lines)).first;
    }
    static const std::string kNone;
    const auto line = issue->second.find(piece.offset);
    return line == issue->second.end() ? kNone : line->second;
}

std::size_t IssuesOf(const std::vector<FoundPiece>& pieces) {
    std::unordered_set<std::size_t> issues;
    for (const FoundPiece& piece : pieces) {
        issues.insert(piece.entry);
    }
    return issues.size();
}

}  // namespace quire
