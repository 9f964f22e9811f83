#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/newsletter.h"
#include "index/query.h"
#include "platform/text_stream.h"

struct sqlite3;

namespace quire {

// One piece as the search index takes it: where it begins in its issue, and its text as the
// index reads it (page header and footer lines and form feeds taken out, UTF-8).
struct IndexedPiece {
    std::int64_t offset = 0;
    std::string text;
};

// The pieces of an issue as the browser lists them without filters: every section and every
// article, hidden ones too, each read from the file by its own lines. False when the file
// cannot be read.
bool ReadIndexedPieces(TextStream& file, const std::vector<Section>& sections,
                       const std::vector<Article>& articles, std::vector<IndexedPiece>& pieces);

// The text the index reads for a piece's shown lines, given one at a time.
class IndexedText {
  public:
    void AddLine(std::string_view line);
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

// An issue's pieces made ready to go into the index, their texts packed for taking them out
// again: work that may be done on another thread than the index's.
struct PreparedIssue {
    std::vector<IndexedPiece> pieces;
    std::string texts;  // compressed; empty when that failed
};
PreparedIssue PrepareIssue(std::vector<IndexedPiece> pieces);

// A piece found: the issue (as the library numbers it) and the piece's offset in it.
struct SearchHit {
    std::int64_t issue = 0;
    std::int64_t offset = 0;

    bool operator==(const SearchHit&) const = default;
};

enum class HitOrder {
    kIssueThenOffset,  // by issue number, then by offset in the issue
    kRelevance,        // best match first, as the index ranks them (bm25)
    kAsFound,          // as the index meets them, for a caller that orders them its own way
};

// The words of every piece of the library, in the library's cache database: an FTS5 table that
// keeps no text of its own, and beside it each piece's key and its text compressed, which is what
// taking a piece out of such a table needs (SQLite 3.40 cannot delete from it otherwise).
class SearchIndex {
  public:
    // Makes the index's tables in db where they are missing; db stays the caller's. None, with
    // SQLite's reason in error, when that fails.
    static std::optional<SearchIndex> Open(sqlite3* db, std::string* error);
    // Goes before db closes: it holds statements of db once it has written.
    ~SearchIndex();
    SearchIndex(SearchIndex&&) noexcept;
    SearchIndex& operator=(SearchIndex&&) noexcept;

    // Adds an issue's pieces, replacing what the index held for it. False on a database error.
    bool AddIssue(std::int64_t issue, const std::vector<IndexedPiece>& pieces);
    bool AddIssue(std::int64_t issue, const PreparedIssue& prepared);
    // Takes an issue out; nothing when the index holds none of it.
    bool RemoveIssue(std::int64_t issue);
    // Whether the index holds pieces of the issue.
    bool HoldsIssue(std::int64_t issue);

    // The pieces where the query holds, in the order asked for, without those hidden says are
    // hidden. None on a database error.
    std::optional<std::vector<SearchHit>> Find(
        const QueryNode& query, HitOrder order,
        const std::function<bool(const SearchHit&)>& hidden = {});

  private:
    struct Writer;

    explicit SearchIndex(sqlite3* db);
    // What writing needs, made at the first write; none when it cannot be made.
    Writer* Writing();
    // Adds the pieces' rows and words, then the issue's row with the texts packed; what
    // packs them runs while the words go in.
    bool Insert(std::int64_t issue, const std::vector<IndexedPiece>& pieces,
                const std::function<std::string()>& packed);

    sqlite3* db_;
    std::unique_ptr<Writer> writer_;
};

}  // namespace quire
