/*
 * Keeps what is known of the library's files and issues in an SQLite database, so that a later
 * start can load it. Open brings up the file, replaces one it cannot use, and falls back to a
 * database in memory. The methods that store or forget rows work only between a successful Begin
 * and Commit, and do nothing while writing_ is false. Files and issues are stored under the same
 * path, by which Load puts them together again, while sections and articles stay packed in their
 * own table until LoadPieces asks for them.
 */
#include "library/cache.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "library/sqlite_statement.h"
#include "platform/directory.h"
#include "platform/paths.h"

namespace quire {

namespace {

// Raised whenever the tables change their meaning: a cache of another version is replaced.
// 3: the search index's tables beside the catalogue's, filled in the same pass.
// 4: the pieces in a table of their own, so that a start reads and checks only the short rows.
constexpr int kSchemaVersion = 4;

// How long a write waits for another process's: it commits every few files, so this is ample;
// past it, this build keeps nothing and the catalogue is made all the same.
constexpr int kLockWaitMs = 250;

// The statements do not allow for tables already there, so they run only on an empty database. No
// foreign keys tie pieces and hidden to issues: ForgetIssue has to clear all three. The index on
// path serves the lookup in Forget.
constexpr const char* kSchema = R"sql(
CREATE TABLE files (
  path TEXT PRIMARY KEY,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  named INTEGER NOT NULL,
  damaged INTEGER NOT NULL,
  unsupported INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE issues (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  member INTEGER,
  member_name TEXT,
  member_size INTEGER,
  member_mtime INTEGER,
  volume INTEGER,
  number INTEGER,
  date INTEGER,
  length INTEGER NOT NULL,
  hash INTEGER NOT NULL
);
CREATE INDEX issues_by_path ON issues(path);
CREATE TABLE pieces (
  issue INTEGER PRIMARY KEY,
  packed BLOB NOT NULL
);
CREATE TABLE hidden (
  issue INTEGER NOT NULL,
  filters INTEGER NOT NULL,
  articles INTEGER NOT NULL,
  hidden INTEGER NOT NULL,
  PRIMARY KEY (issue, filters)
) WITHOUT ROWID;
)sql";


// ---- The pieces, packed ----------------------------------------------------------------------

void PutNumber(std::string& out, std::uint64_t n) {
    // Writes seven bits a byte, the lowest first, with the high bit set while more follow: 300
    // becomes 0xAC 0x02. The test comes last so that zero still takes one byte; a full 64-bit
    // number takes ten.
    do {
        const unsigned char low = n & 0x7F;
        n >>= 7;
        out += static_cast<char>(n != 0 ? low | 0x80 : low);
    } while (n != 0);
}
void PutText(std::string& out, const std::string& text) {
    PutNumber(out, text.size());
    out += text;
}

// Reads back what PutNumber and PutText wrote, in the same order. The first failure sticks, so a
// caller can read a whole record and ask Failed once at the end. It holds a reference, so the
// bytes must outlive it.
class Unpacker {
  public:
    explicit Unpacker(const std::string& bytes) : bytes_(bytes) {}
    bool Failed() const { return failed_; }
    std::uint64_t Number() {
        std::uint64_t n = 0;
        // Ten bytes at most, with shifts from 0 to 63; a tenth byte that still announces another
        // is a failure, which also keeps the shift below the width of the number.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= bytes_.size()) {
                failed_ = true;
                return 0;
            }
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return n;
            }
        }
        failed_ = true;
        return 0;
    }
    std::string Text() {
        const std::uint64_t size = Number();
        // Compares with the bytes left instead of adding to at_, since a huge damaged size could
        // wrap the sum. The subtraction cannot wrap, as at_ does not pass the end.
        if (failed_ || size > bytes_.size() - at_) {
            failed_ = true;
            return {};
        }
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }

  private:
    const std::string& bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// The layout is a count and then its records, first for the sections and then for the articles. It
// carries no version of its own, so a change here must go with one in UnpackPieces and a higher
// kSchemaVersion.
std::string PackPieces(const std::vector<Section>& sections, const std::vector<Article>& articles) {
    std::string out;
    PutNumber(out, sections.size());
    for (const Section& s : sections) {
        PutNumber(out, static_cast<std::uint64_t>(s.offset));
        PutNumber(out, static_cast<std::uint64_t>(s.lines));
        PutText(out, s.title);
    }
    PutNumber(out, articles.size());
    for (const Article& a : articles) {
        PutNumber(out, static_cast<std::uint64_t>(a.offset));
        PutNumber(out, static_cast<std::uint64_t>(a.lines));
        PutText(out, a.title);
        PutText(out, a.author);
    }
    return out;
}

// Appends to both vectors without clearing them. After a false return they may hold some records,
// the last perhaps half read, so the caller should not use them.
bool UnpackPieces(const std::string& bytes, std::vector<Section>& sections,
                  std::vector<Article>& articles) {
    Unpacker in(bytes);
    // The count comes from the stored bytes and may be wrong; the test of Failed ends the loop
    // when the bytes run out, however large the count.
    for (std::uint64_t n = in.Number(); !in.Failed() && n > 0; --n) {
        Section s;
        s.offset = static_cast<std::int64_t>(in.Number());
        s.lines = static_cast<std::int64_t>(in.Number());
        s.title = in.Text();
        sections.push_back(std::move(s));
    }
    for (std::uint64_t n = in.Number(); !in.Failed() && n > 0; --n) {
        Article a;
        a.offset = static_cast<std::int64_t>(in.Number());
        a.lines = static_cast<std::int64_t>(in.Number());
        a.title = in.Text();
        a.author = in.Text();
        articles.push_back(std::move(a));
    }
    return !in.Failed();
}

// Packs a date into one number that sorts by date: 7 March 1994 becomes 19940307. No date stays no
// date, stored as NULL.
std::optional<int> DateNumber(const std::optional<IssueDate>& date) {
    if (!date) {
        return std::nullopt;
    }
    return date->year * 10000 + date->month * 100 + date->day;
}

// Undoes DateNumber: 19940307 / 10000 is 1994, 199403 % 100 is 3, and 19940307 % 100 is 7.
std::optional<IssueDate> DateOf(const std::optional<int>& n) {
    if (!n) {
        return std::nullopt;
    }
    return IssueDate{*n / 10000, *n / 100 % 100, *n % 100};
}

// The side files go too, since SQLite could take an old log or journal for part of the new
// database at the same path. Files that do not exist are passed over, as the results are not
// looked at.
void RemoveDatabaseFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        ::unlink((path + suffix).c_str());
    }
}

}  // namespace

// Returns a cache object in every case; what went wrong is told in notice_. An empty path goes
// straight to memory, without a notice if that works.
std::unique_ptr<LibraryCache> LibraryCache::Open(const std::string& path) {
    std::unique_ptr<LibraryCache> cache(new LibraryCache());
    std::string reason;
    if (!path.empty()) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const int error = folder.empty() ? 0 : MakePrivateDirectories(folder);
        reason = error != 0 ? std::strerror(error) : cache->OpenFile(path);
        // A file is replaced only when its folder could be made and the database is not read-only;
        // otherwise it is left alone and memory is used.
        if (!reason.empty() && error == 0 && cache->db_ != nullptr &&
            sqlite3_db_readonly(cache->db_, "main") != 1) {
            // Damaged, or made by another version: replaced by a new one.
            sqlite3_close(cache->db_);
            cache->db_ = nullptr;
            RemoveDatabaseFiles(path);
            // Tried once more only. If the new file fails as well, the code below goes on to
            // memory and the notice gives the first reason.
            if (cache->OpenFile(path).empty()) {
                cache->notice_ = " Library cache rebuilt: " + reason;
                return cache;
            }
        }
        if (reason.empty()) {
            return cache;
        }
        cache->notice_ = " Library cache rebuilt: " + reason;
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed before db_ is
    // used again. Closing a null handle does nothing.
    sqlite3_close(cache->db_);
    cache->db_ = nullptr;
    cache->in_memory_ = true;
    if (sqlite3_open(":memory:", &cache->db_) != SQLITE_OK || !cache->MakeSchema()) {
        // Not even memory: the library goes on without keeping anything (every write fails).
        cache->notice_ = " Library cache rebuilt: " + std::string(sqlite3_errmsg(cache->db_));
    }
    return cache;
}

LibraryCache::~LibraryCache() {
    // A transaction still open here is rolled back by SQLite, so writes not yet committed are
    // lost.
    sqlite3_close(db_);
}

// Returns why the file cannot be used, or an empty string when it is ready. On failure db_ may
// still hold a handle, which Open closes.
std::string LibraryCache::OpenFile(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        return sqlite3_errmsg(db_);
    }
    sqlite3_busy_timeout(db_, kLockWaitMs);
    // SQLite may open a write-protected file for reading only, even when asked for both, and calls
    // that a success; hence the separate question.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        return sqlite3_errstr(SQLITE_READONLY);
    }
    // The first real read of the file: opening alone does not look at its contents, so a file that
    // is no database shows up only here.
    const std::int64_t found = SchemaVersion();
    if (found < 0) {
        return sqlite3_errmsg(db_);  // "file is not a database"
    }
    // A new file has version 0 and no tables. Version 0 with tables means that something else made
    // it, which the next test refuses.
    if (found == 0 && !HasTables()) {
        // Pages of 16 KiB: the search index makes the cache about as large as the text, and
        // its first fill writes a quarter as many pages, each once to the log and once to the
        // file, in a tenth less time. Set before anything is written, for it cannot change in
        // the log's mode later.
        Exec("PRAGMA page_size=16384");
        if (!Exec("PRAGMA journal_mode=WAL") || !MakeSchema()) {
            return sqlite3_errmsg(db_);
        }
        UseMorePages();
        return "";
    }
    if (found == 0) {
        return "not a library cache";
    }
    if (found != kSchemaVersion) {
        return "made by another version";
    }
    // Set before Check, so that its reads have the larger cache as well.
    UseMorePages();
    const std::string damage = Check();
    if (!damage.empty()) {
        return damage;
    }
    Exec("PRAGMA journal_mode=WAL");
    // This setting belongs to the connection and not to the file, so each open needs it; a new
    // file gets it in MakeSchema. With the write-ahead log, a power cut may then lose the last
    // commits but does not damage the database.
    Exec("PRAGMA synchronous=NORMAL");
    return "";
}

void LibraryCache::UseMorePages() {
    // Pages enough for a first open's batch of issues and the search index's merges to stay in
    // memory until they are committed, instead of being spilled to the log half-way: a tenth
    // less time for the first open, and the pages are taken only as they are used.
    Exec("PRAGMA cache_size=-16384");
}

std::string LibraryCache::Check() {
    // The tables a start reads only: they are small, where the whole file, with the pieces and
    // the search index beside them, would take a read of every page at every start. Pieces
    // are read only for search results, where a page that cannot be read leaves a line blank.
    for (const char* sql : {"PRAGMA quick_check(files)", "PRAGMA quick_check(issues)",
                            "PRAGMA quick_check(hidden)"}) {
        SqliteStatement check(db_, sql);
        if (!check.Step()) {
            return sqlite3_errmsg(db_);
        }
        // A sound table gives the single row "ok"; otherwise the rows describe the damage, and the
        // first is enough to tell.
        if (check.Text(0) != "ok") {
            return "damaged";
        }
    }
    return "";
}

// Gives 0 for a file in which no version was ever set, and -1 when it cannot be read, which
// OpenFile tells apart.
std::int64_t LibraryCache::SchemaVersion() {
    SqliteStatement version(db_, "PRAGMA user_version");
    return version.Step() ? version.Int(0) : -1;
}

bool LibraryCache::HasTables() {
    SqliteStatement tables(db_, "SELECT count(*) FROM sqlite_master");
    return tables.Step() && tables.Int(0) != 0;
}

// Tables and version are committed together, so a run cut short leaves no tables without their
// version. The synchronous setting follows the COMMIT because SQLite does not let it change inside
// a transaction.
bool LibraryCache::MakeSchema() {
    return Exec("BEGIN") && Exec(kSchema) &&
           Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) &&
           Exec("COMMIT") && Exec("PRAGMA synchronous=NORMAL");
}

// Runs all the statements in sql, as kSchema needs, and stops at the first that fails. Rows they
// return are dropped.
bool LibraryCache::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// IMMEDIATE takes the write lock at once, so the wait for another process, kLockWaitMs at most,
// falls here and not halfway through the writes. On false, the writes that follow are skipped.
bool LibraryCache::Begin() {
    writing_ = Exec("BEGIN IMMEDIATE");
    return writing_;
}

// Does nothing without a transaction, so it may follow a Begin that failed.
void LibraryCache::Commit() {
    if (writing_) {
        Exec("COMMIT");
        writing_ = false;
    }
}

std::unordered_map<std::string, CachedFile> LibraryCache::Load(std::uint64_t filters_key) {
    std::unordered_map<std::string, CachedFile> files;
    SqliteStatement f(db_,
                      "SELECT path, size, mtime, inode, named, damaged, unsupported FROM files");
    while (f.Step()) {
        CachedFile& file = files[f.Text(0)];
        file.size = static_cast<std::uint64_t>(f.Int(1));
        file.mtime_ns = f.Int(2);
        file.inode = static_cast<std::uint64_t>(f.Int(3));
        file.named = f.Int(4) != 0;
        file.damaged = static_cast<int>(f.Int(5));
        file.unsupported = static_cast<int>(f.Int(6));
    }
    // The left join keeps issues that have no counts under this filters key; their articles and
    // hidden stay empty. The order by id gives each file its issues in the order they were stored.
    SqliteStatement i(db_,
                "SELECT i.id, i.path, i.member, i.member_name, i.volume, i.number, i.date, "
                "i.length, i.hash, h.articles, h.hidden, i.member_size, i.member_mtime "
                "FROM issues i LEFT JOIN hidden h "
                "ON h.issue = i.id AND h.filters = ? ORDER BY i.id");
    i.Bind(1, static_cast<std::int64_t>(filters_key));
    while (i.Step()) {
        const auto file = files.find(i.Text(1));
        // An issue whose path has no row in files is passed over, so StoreFile is needed for its
        // issues to come back.
        if (file == files.end()) {
            continue;
        }
        CachedIssue issue;
        issue.id = i.Int(0);
        // NULL is kept apart from 0, which is a valid member number.
        if (!i.IsNull(2)) {
            issue.member = static_cast<std::size_t>(i.Int(2));
        }
        issue.member_name = i.Text(3);
        issue.volume = i.OptionalInt(4);
        issue.number = i.OptionalInt(5);
        issue.date = DateOf(i.OptionalInt(6));
        issue.length = static_cast<std::uint64_t>(i.Int(7));
        issue.hash = static_cast<std::uint64_t>(i.Int(8));
        issue.articles = i.OptionalInt(9);
        issue.hidden = i.OptionalInt(10);
        issue.member_size = static_cast<std::uint64_t>(i.Int(11));
        issue.member_mtime = i.Int(12);
        file->second.issues.push_back(std::move(issue));
    }
    return files;
}

// Removes the file's row and all that hangs on its issues, and returns the ids those issues had.
// The list is also empty when no transaction is open.
std::vector<std::int64_t> LibraryCache::Forget(const std::string& path) {
    std::vector<std::int64_t> ids;
    if (!writing_) {
        return ids;
    }
    SqliteStatement select(db_, "SELECT id FROM issues WHERE path = ?");
    select.Bind(1, path);
    // The ids are all gathered before anything is deleted, so that the query does not walk a table
    // while it changes.
    while (select.Step()) {
        ids.push_back(select.Int(0));
    }
    for (const std::int64_t id : ids) {
        ForgetIssue(id);
    }
    SqliteStatement files(db_, "DELETE FROM files WHERE path = ?");
    files.Bind(1, path).Run();
    return ids;
}

// Clears the rows in all three tables. SQLite may give a deleted id to a later issue, so a row
// left in hidden would pass for that issue's counts, and one left in pieces would make its insert
// fail.
void LibraryCache::ForgetIssue(std::int64_t issue) {
    if (!writing_) {
        return;
    }
    SqliteStatement hidden(db_, "DELETE FROM hidden WHERE issue = ?");
    hidden.Bind(1, issue).Run();
    SqliteStatement pieces(db_, "DELETE FROM pieces WHERE issue = ?");
    pieces.Bind(1, issue).Run();
    SqliteStatement issues(db_, "DELETE FROM issues WHERE id = ?");
    issues.Bind(1, issue).Run();
}

// Changes only the issue's member number; its id stays, and with it the pieces and counts stored
// under that id.
void LibraryCache::MoveMember(std::int64_t issue, std::size_t member) {
    if (!writing_) {
        return;
    }
    SqliteStatement s(db_, "UPDATE issues SET member = ? WHERE id = ?");
    s.Bind(1, static_cast<std::int64_t>(member)).Bind(2, issue).Run();
}

void LibraryCache::StoreFile(const std::string& path, const CachedFile& file) {
    if (!writing_) {
        return;
    }
    // The path is the key, so an older row for the same file is replaced. Its issues are not
    // touched: Forget is what removes those.
    SqliteStatement s(db_,
                "INSERT OR REPLACE INTO files (path, size, mtime, inode, named, damaged, "
                "unsupported) VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, path)
        .Bind(2, static_cast<std::int64_t>(file.size))
        .Bind(3, file.mtime_ns)
        .Bind(4, static_cast<std::int64_t>(file.inode))
        .Bind(5, file.named ? 1 : 0)
        .Bind(6, file.damaged)
        .Bind(7, file.unsupported)
        .Run();
}

// Returns the new issue's id, or 0 when there is no transaction or an insert fails; the ids SQLite
// hands out here start at 1. The id field of the given issue is not used.
std::int64_t LibraryCache::StoreIssue(const std::string& path, const CachedIssue& issue,
                                      const std::vector<Section>& sections,
                                      const std::vector<Article>& articles) {
    if (!writing_) {
        return 0;
    }
    SqliteStatement s(db_,
                "INSERT INTO issues (path, member, member_name, volume, number, date, length, "
                "hash, member_size, member_mtime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, path);
    // Without a member, parameter 2 is left unbound, which SQLite stores as NULL.
    if (issue.member) {
        s.Bind(2, static_cast<std::int64_t>(*issue.member));
    }
    s.Bind(3, issue.member_name)
        .BindOptional(4, issue.volume)
        .BindOptional(5, issue.number)
        .BindOptional(6, DateNumber(issue.date))
        .Bind(7, static_cast<std::int64_t>(issue.length))
        .Bind(8, static_cast<std::int64_t>(issue.hash))
        .Bind(9, static_cast<std::int64_t>(issue.member_size))
        .Bind(10, issue.member_mtime);
    if (!s.Run()) {
        return 0;
    }
    // The id column is the table's rowid, so the last rowid inserted on this connection is the new
    // issue's id.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    SqliteStatement p(db_, "INSERT INTO pieces (issue, packed) VALUES (?, ?)");
    p.Bind(1, id).BindBlob(2, PackPieces(sections, articles));
    return p.Run() ? id : 0;
}

void LibraryCache::StoreHidden(std::int64_t issue, std::uint64_t filters_key, int articles,
                               int hidden) {
    if (!writing_) {
        return;
    }
    // The key is the issue and the filters together, so counts under other filters stay beside
    // these, and only those under the same filters are replaced.
    SqliteStatement s(db_,
                "INSERT OR REPLACE INTO hidden (issue, filters, articles, hidden) "
                "VALUES (?, ?, ?, ?)");
    s.Bind(1, issue).Bind(2, static_cast<std::int64_t>(filters_key)).Bind(3, articles).Bind(4, hidden).Run();
}

// Needs no transaction. False when the issue has no row or its bytes do not unpack; in the second
// case the vectors may be partly filled.
bool LibraryCache::LoadPieces(std::int64_t issue, std::vector<Section>& sections,
                              std::vector<Article>& articles) {
    SqliteStatement s(db_, "SELECT packed FROM pieces WHERE issue = ?");
    s.Bind(1, issue);
    return s.Step() && UnpackPieces(s.Blob(0), sections, articles);
}

// An empty base gives an empty path, which Open takes as a request to keep the cache in memory.
std::string LibraryCacheFile(const std::string& cache_home, const std::string& home) {
    const std::string base = UserBaseDirectory(cache_home, home, ".cache");
    return base.empty() ? base : base + "/quire/library.db";
}

}  // namespace quire
