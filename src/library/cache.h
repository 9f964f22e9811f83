#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/newsletter.h"
#include "library/masthead.h"

struct sqlite3;

namespace quire {

// One issue as the cache keeps it.
struct CachedIssue {
    std::int64_t id = 0;  // its row in library.db's issues table
    std::optional<std::size_t> member;  // for an archive member, its position
    std::string member_name;
    // What tells an unchanged member of a changed archive: its declared size and stored time.
    std::uint64_t member_size = 0;
    std::int64_t member_mtime = 0;
    std::optional<int> volume;
    std::optional<int> number;
    std::optional<IssueDate> date;
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    // What the filters of the key it was loaded for hide; none when not read for them yet.
    std::optional<int> articles;
    std::optional<int> hidden;
};

// A file as the cache keeps it: what tells whether it has changed, what was left out of it,
// and its issues.
struct CachedFile {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t inode = 0;
    // Read as named on the command line, where any file is an issue: read again when walked.
    bool named = false;
    int damaged = 0;
    int unsupported = 0;
    std::vector<CachedIssue> issues;
};

// The library's cache, library.db: what each issue indexes to without filters, keyed by its
// file's path, size, modification time and inode, and beside it what the filters hide, keyed
// by the filters. Deleting it is always safe. A damaged one is replaced and an unwritable one
// kept in memory, and Notice() says so.
class LibraryCache {
  public:
    // Opens the cache at path, making its folder (for the user alone) when missing. An empty
    // path keeps it in memory without a notice.
    static std::unique_ptr<LibraryCache> Open(const std::string& path);
    ~LibraryCache();
    LibraryCache(const LibraryCache&) = delete;
    LibraryCache& operator=(const LibraryCache&) = delete;

    // " Library cache rebuilt: <reason>" when the cache could not be used as it was; else
    // empty.
    const std::string& Notice() const { return notice_; }
    // Whether the cache lives only in this process's memory.
    bool InMemory() const { return in_memory_; }
    // The database, for the tables that live beside the catalogue's (the search index).
    sqlite3* Database() const { return db_; }

    // Every file kept, by path, with what the filters of filters_key hide.
    std::unordered_map<std::string, CachedFile> Load(std::uint64_t filters_key);

    // Writes are grouped: what is stored between Begin and Commit is kept or lost together.
    // Begin waits a little for another process that is writing; when it cannot start, false,
    // and nothing is stored or forgotten until the next Begin.
    bool Begin();
    void Commit();

    // The ids of the issues kept for path, then the file and its issues forgotten.
    std::vector<std::int64_t> Forget(const std::string& path);
    // Forgets one issue.
    void ForgetIssue(std::int64_t issue);
    // Records that a kept member now lies at another position of its archive.
    void MoveMember(std::int64_t issue, std::size_t member);
    void StoreFile(const std::string& path, const CachedFile& file);
    // Stores an issue of path with its pieces; returns its id.
    std::int64_t StoreIssue(const std::string& path, const CachedIssue& issue,
                            const std::vector<Section>& sections,
                            const std::vector<Article>& articles);
    void StoreHidden(std::int64_t issue, std::uint64_t filters_key, int articles, int hidden);
    // The pieces kept for an issue, unfiltered; false when there is no such issue.
    bool LoadPieces(std::int64_t issue, std::vector<Section>& sections,
                    std::vector<Article>& articles);

  private:
    LibraryCache() = default;
    // Opens path and checks it; the reason it cannot be used, empty when it can.
    std::string OpenFile(const std::string& path);
    // Its integrity: empty when sound, else what is wrong.
    std::string Check();
    // A larger page cache than SQLite's own, in KiB whatever the pages' size.
    void UseMorePages();
    std::int64_t SchemaVersion();
    bool HasTables();
    bool MakeSchema();
    bool Exec(const char* sql);

    sqlite3* db_ = nullptr;
    std::string notice_;
    bool in_memory_ = false;
    bool writing_ = false;  // a transaction of Begin's is open
};

// The cache's file: $XDG_CACHE_HOME/quire/library.db, or ~/.cache/quire/library.db when that
// is unset, empty or relative; empty when there is no home either.
std::string LibraryCacheFile(const std::string& cache_home, const std::string& home);

}  // namespace quire
