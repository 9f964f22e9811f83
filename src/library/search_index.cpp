#include "library/search_index.h"

#include <zstd.h>

#include <algorithm>
#include <future>
#include <utility>

#include "index/piece_lines.h"
#include "index/words.h"
#include "library/sqlite_statement.h"
#include "platform/cp437.h"

namespace quire {

namespace {

// A piece's row number is its words' row in the FTS5 table, and never given again: words that
// could not be taken out (their text kept for it was damaged) belong to no piece then, and are
// never found.
// The FTS5 table reads the text as UTF-8 and splits it into words as the search's word rules
// do (accents removed, case folded). It keeps no copy of the text. A prefix index (prefix=)
// would take about a third more room than the words' own, and the cache must stay smaller
// than the text it indexes.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS search_piece(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    issue INTEGER NOT NULL,
    offset INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS search_issue(
    issue INTEGER PRIMARY KEY,
    first INTEGER NOT NULL,
    count INTEGER NOT NULL,
    texts BLOB NOT NULL
);
CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(
    body, content='', tokenize='unicode61 remove_diacritics 2'
);
)sql";


// A compression context for each thread that compresses: making one afresh for each issue
// costs as much as compressing a small issue.
class CompressionContext {
  public:
    CompressionContext() : context_(ZSTD_createCCtx()) {}
    ~CompressionContext() { ZSTD_freeCCtx(context_); }
    CompressionContext(const CompressionContext&) = delete;
    CompressionContext& operator=(const CompressionContext&) = delete;
    ZSTD_CCtx* get() const { return context_; }

  private:
    ZSTD_CCtx* context_;
};

// The bytes compressed by the fastest level of zstd, which keeps up with the words' own
// indexing and still takes text to about two fifths of its size; empty when that fails.
std::string Compress(const std::string& bytes) {
    thread_local CompressionContext context;
    if (context.get() == nullptr) {
        return {};
    }
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size =
        ZSTD_compressCCtx(context.get(), out.data(), out.size(), bytes.data(), bytes.size(), 1);
    if (ZSTD_isError(size)) {
        return {};
    }
    out.resize(size);
    return out;
}

std::optional<std::string> Decompress(const std::string& stored) {
    const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN ||
        size > (std::uint64_t{1} << 32)) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::size_t got = ZSTD_decompress(bytes.data(), bytes.size(), stored.data(), stored.size());
    if (ZSTD_isError(got) || got != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

void AppendLength(std::string& out, std::size_t length) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
}

// An issue's piece texts as kept for taking them out again: each with its length before it,
// in the order of the pieces' rows, compressed together, as one issue's pieces have much in
// common.
std::string PackTexts(const std::vector<IndexedPiece>& pieces) {
    std::string packed;
    for (const IndexedPiece& p : pieces) {
        AppendLength(packed, p.text.size());
        packed += p.text;
    }
    return Compress(packed);
}

std::optional<std::vector<std::string>> UnpackTexts(const std::string& stored) {
    const std::optional<std::string> packed = Decompress(stored);
    if (!packed) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < packed->size()) {
        if (packed->size() - at < 4) {
            return std::nullopt;
        }
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length |= static_cast<std::size_t>(static_cast<unsigned char>((*packed)[at + static_cast<std::size_t>(i)])) << (8 * i);
        }
        at += 4;
        if (packed->size() - at < length) {
            return std::nullopt;
        }
        texts.push_back(packed->substr(at, length));
        at += length;
    }
    return texts;
}

}  // namespace

void IndexedText::AddLine(std::string_view line) {
    // A page's header or footer is no part of the text, so that phrases run on across it.
    if (IsPageLine(line)) {
        return;
    }
    if (!text_.empty()) {
        text_ += '\n';
    }
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 0x7F) {
            text_ += c;  // most of the text: ASCII as it is
        } else {
            // A form feed, as any byte between words, is a blank to the tokenizer.
            AppendUtf8(text_, byte == '\f' || byte == 0 ? U' ' : kCp437ToUnicode[byte]);
        }
    }
}

bool ReadIndexedPieces(TextStream& file, const std::vector<Section>& sections,
                       const std::vector<Article>& articles, std::vector<IndexedPiece>& pieces) {
    struct Span {
        std::int64_t offset;
        std::int64_t lines;
    };
    std::vector<Span> spans;
    spans.reserve(sections.size() + articles.size());
    for (const Section& s : sections) {
        spans.push_back(Span{s.offset, s.lines});
    }
    for (const Article& a : articles) {
        spans.push_back(Span{a.offset, a.lines});
    }
    // In file order, so that the file is read through once.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });
    for (const Span& span : spans) {
        IndexedText text;
        if (!ForEachPieceLine(file, span.offset, span.lines,
                              [&text](std::string_view line) { text.AddLine(line); })) {
            return false;
        }
        pieces.push_back(IndexedPiece{span.offset, text.Take()});
    }
    return true;
}

std::optional<SearchIndex> SearchIndex::Open(sqlite3* db, std::string* error) {
    SqliteStatement made(db, "SELECT 1 FROM sqlite_schema WHERE name = 'search_text'");
    const bool existed = made.Step();
    char* message = nullptr;
    // The whole library is indexed in one pass, committed every few issues: merging the
    // index's segments less often then costs a quarter less time, and queries as little.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK ||
        (!existed &&
         sqlite3_exec(db,
                      "INSERT INTO search_text(search_text, rank) VALUES('automerge', 8)",
                      nullptr, nullptr, &message) != SQLITE_OK)) {
        if (error != nullptr) {
            *error = message != nullptr ? message : sqlite3_errmsg(db);
        }
        sqlite3_free(message);
        return std::nullopt;
    }
    return SearchIndex(db);
}

// What writing to the index needs, made once: the statements stay prepared, and the
// compression context is reused, for every issue of a pass.
struct SearchIndex::Writer {
    explicit Writer(sqlite3* db)
        : piece(db, "INSERT INTO search_piece(issue, offset) VALUES(?1, ?2)"),
          words(db, "INSERT INTO search_text(rowid, body) VALUES(?1, ?2)"),
          texts(db, "INSERT INTO search_issue(issue, first, count, texts) VALUES(?1, ?2, ?3, ?4)"),
          kept(db, "SELECT first, count, texts FROM search_issue WHERE issue = ?1"),
          // The words go out as they came in: the table is told the text it indexed.
          forget(db, "INSERT INTO search_text(search_text, rowid, body) VALUES('delete', ?1, ?2)"),
          drop_pieces(db, "DELETE FROM search_piece WHERE id BETWEEN ?1 AND ?2"),
          drop_texts(db, "DELETE FROM search_issue WHERE issue = ?1") {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const {
        return piece.ok() && words.ok() && texts.ok() && kept.ok() && forget.ok() &&
               drop_pieces.ok() && drop_texts.ok();
    }

    SqliteStatement piece, words, texts, kept, forget, drop_pieces, drop_texts;
};

PreparedIssue PrepareIssue(std::vector<IndexedPiece> pieces) {
    PreparedIssue prepared;
    prepared.texts = PackTexts(pieces);
    prepared.pieces = std::move(pieces);
    return prepared;
}

SearchIndex::SearchIndex(sqlite3* db) : db_(db) {}
SearchIndex::~SearchIndex() = default;
SearchIndex::SearchIndex(SearchIndex&&) noexcept = default;
SearchIndex& SearchIndex::operator=(SearchIndex&&) noexcept = default;

SearchIndex::Writer* SearchIndex::Writing() {
    if (writer_ == nullptr) {
        writer_ = std::make_unique<Writer>(db_);
    }
    return writer_->ok() ? writer_.get() : nullptr;
}

// No savepoint guards an issue: one makes FTS5 write out the words it holds in memory, so each
// issue would become a segment of its own to merge. The rows go in so that a failure part way
// leaves nothing that is found: the issue's row, which makes its pieces known, comes last, and
// the pieces written before a failure are dropped again (their words, unreachable, stay).
bool SearchIndex::AddIssue(std::int64_t issue, const std::vector<IndexedPiece>& pieces) {
    // The texts are compressed on another thread while their words go in, which takes longer.
    std::future<std::string> packed =
        std::async(std::launch::async, [&pieces] { return PackTexts(pieces); });
    return Insert(issue, pieces, [&packed] { return packed.get(); });
}

bool SearchIndex::AddIssue(std::int64_t issue, const PreparedIssue& prepared) {
    return Insert(issue, prepared.pieces, [&prepared] { return prepared.texts; });
}

bool SearchIndex::Insert(std::int64_t issue, const std::vector<IndexedPiece>& pieces,
                         const std::function<std::string()>& packed) {
    Writer* w = Writing();
    if (w == nullptr || !RemoveIssue(issue)) {
        return false;
    }
    // The pieces' rows follow each other: the issue keeps the first and how many.
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool written = true;
    for (const IndexedPiece& p : pieces) {
        if (!w->piece.Bind(1, issue).Bind(2, p.offset).Run()) {
            written = false;
            break;
        }
        last = sqlite3_last_insert_rowid(db_);
        if (first == 0) {
            first = last;
        }
        if (!w->words.Bind(1, last).Bind(2, p.text).Run()) {
            written = false;
            break;
        }
    }
    const std::string texts = written ? packed() : std::string();
    if (written && !texts.empty() &&
        w->texts.Bind(1, issue)
            .Bind(2, first)
            .Bind(3, static_cast<std::int64_t>(pieces.size()))
            .BindBlob(4, texts)
            .Run()) {
        return true;
    }
    if (first != 0) {
        w->drop_pieces.Bind(1, first).Bind(2, last).Run();
    }
    return false;
}

// The issue's row goes first and its pieces next, so that a failure part way leaves words that
// belong to no piece (never found) rather than a piece whose words are told out twice.
bool SearchIndex::RemoveIssue(std::int64_t issue) {
    Writer* w = Writing();
    if (w == nullptr) {
        return false;
    }
    if (!w->kept.Bind(1, issue).Step()) {
        const bool none = w->kept.Done();  // nothing held
        w->kept.Reset();
        return none;
    }
    const std::int64_t first = w->kept.Int(0);
    const std::int64_t count = w->kept.Int(1);
    // Without the texts as they were indexed the words stay behind, unreachable.
    const std::optional<std::vector<std::string>> texts = UnpackTexts(w->kept.Blob(2));
    w->kept.Reset();
    if (!w->drop_texts.Bind(1, issue).Run() ||
        !w->drop_pieces.Bind(1, first).Bind(2, first + count - 1).Run()) {
        return false;
    }
    if (texts && static_cast<std::int64_t>(texts->size()) == count) {
        for (std::int64_t k = 0; k < count; ++k) {
            if (!w->forget.Bind(1, first + k).Bind(2, (*texts)[static_cast<std::size_t>(k)]).Run()) {
                return false;
            }
        }
    }
    return true;
}

bool SearchIndex::HoldsIssue(std::int64_t issue) {
    SqliteStatement held(db_, "SELECT 1 FROM search_issue WHERE issue = ?1");
    return held.ok() && sqlite3_step(held.Bind(1, issue).get()) == SQLITE_ROW;
}

std::optional<std::vector<SearchHit>> SearchIndex::Find(
    const QueryNode& query, HitOrder order, const std::function<bool(const SearchHit&)>& hidden) {
    const char* sql =
        order == HitOrder::kRelevance
            ? "SELECT p.issue, p.offset FROM (SELECT rowid AS id, rank AS r FROM search_text "
              "WHERE search_text MATCH ?1) m JOIN search_piece p ON p.id = m.id "
              "ORDER BY m.r, p.issue, p.offset"
        : order == HitOrder::kIssueThenOffset
            ? "SELECT p.issue, p.offset FROM (SELECT rowid AS id FROM search_text "
              "WHERE search_text MATCH ?1) m JOIN search_piece p ON p.id = m.id "
              "ORDER BY p.issue, p.offset"
            : "SELECT p.issue, p.offset FROM (SELECT rowid AS id FROM search_text "
              "WHERE search_text MATCH ?1) m JOIN search_piece p ON p.id = m.id";
    SqliteStatement find(db_, sql);
    if (!find.ok()) {
        return std::nullopt;
    }
    const std::string expression = IndexExpression(query);
    find.Bind(1, expression);
    std::vector<SearchHit> hits;
    int rc;
    while ((rc = sqlite3_step(find.get())) == SQLITE_ROW) {
        const SearchHit hit{find.Int(0), find.Int(1)};
        if (!hidden || !hidden(hit)) {
            hits.push_back(hit);
        }
    }
    if (rc != SQLITE_DONE) {
        return std::nullopt;
    }
    return hits;
}

}  // namespace quire
