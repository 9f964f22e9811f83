#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "index/filters.h"
#include "index/newsletter.h"
#include "library/cache.h"
#include "library/masthead.h"
#include "library/walk.h"
#include "platform/unique_fd.h"

namespace quire {

// What an issue is known by, wherever it lies: its length and a hash of its bytes. A renamed,
// moved or archived copy has the same identity.
struct IssueBytes {
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const IssueBytes&, const IssueBytes&) = default;
};

// The identity of the bytes of an open file, read from its start; none when it cannot be read.
std::optional<IssueBytes> IdentifyBytes(int fd);

// One issue of the library.
struct CatalogueEntry {
    std::optional<int> volume;  // volume and number are known together or not at all
    std::optional<int> number;
    std::optional<IssueDate> date;
    // Where it lies, as the library shows it: the path below the library's folder (or as
    // named), for an archive member "archive:member" with the member's name as stored (a name
    // only, never a path to open; escape it before it reaches the terminal).
    std::string where;
    // The articles the browser lists with QUIRE.INI's filters, and those the filters hide;
    // no count for an issue not indexed yet (the indexing was stopped before it).
    std::optional<int> articles;
    int hidden = 0;
    IssueBytes bytes;  // length and hash; hash 0 for an issue not indexed yet
    // Its row in the cache's issues table, as the search index knows it; 0 when not indexed.
    std::int64_t id = 0;

    // How its bytes are found again (OpenEntry): the plain file or the archive, as walked,
    // and for a member its position among the archive's members and its stored name.
    std::string file;
    std::optional<std::size_t> member;
    std::string member_name;
};

// Files that could not be read as issues, and names and folders that were passed over.
struct LeftOut {
    int damaged = 0;      // a bad check, truncated; a damaged archive counts once
    int unsupported = 0;  // a member in a method that cannot be decoded
    int names_skipped = 0;
    int folders_unreadable = 0;

    bool Any() const { return damaged + unsupported + names_skipped + folders_unreadable > 0; }
    // " 3 files left out: 2 damaged, 1 unsupported method, 2 names skipped, 1 folder
    // unreadable", the parts that are 0 left out; empty when there is nothing to say.
    std::string Line() const;
};

// How far the indexing has gone; the bytes are those of the files still to read when it began.
struct IndexProgress {
    std::size_t issues_done = 0;
    std::size_t issues_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
};

// Told of the progress after each file or member read; false stops the indexing.
using ProgressCallback = std::function<bool(const IndexProgress&)>;

// Told of each issue the indexing reads and of each it forgets, while the cache's
// transaction is open, so that tables kept beside the catalogue's in the same database (the
// search index) follow it: a changed issue is forgotten, then indexed again.
class IssueIndexHook {
  public:
    virtual ~IssueIndexHook() = default;
    // An issue read now (new, or changed since it was kept): its row in the cache's issues
    // table, its pieces (every article, those the filters hide marked), and its bytes open for
    // reading (the descriptor stays the caller's: read it with pread, or dup it for a stream).
    virtual void Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                         const std::vector<Article>& articles, int fd) = 0;
    // An issue taken out of the cache: its file changed or vanished.
    virtual void Forgotten(std::int64_t issue_id) = 0;
    // The cache's transaction commits next: what the hook was told must be written by now.
    virtual void Flush() {}
};

// What the library is built with.
struct CatalogueOptions {
    FilterLists filters;  // what QUIRE.INI hides
    ProgressCallback progress;
    // Where what was read is kept for the next open; none keeps it for this build alone.
    LibraryCache* cache = nullptr;
    IssueIndexHook* hook = nullptr;
};

struct Catalogue {
    std::vector<CatalogueEntry> entries;  // in library order, each issue's bytes once
    LeftOut left_out;
    // The indexing was stopped: the entries after that point are listed by name only.
    bool stopped = false;
    IndexProgress progress;  // where it stood at the end
};

// Library order: volume, number, date, then where; an unknown date after the known dates of
// the same number, and issues of unknown volume and number after all known ones, by where.
bool LibraryOrder(const CatalogueEntry& a, const CatalogueEntry& b);

// Puts the entries in library order and lists the same bytes once: the plain file, else the
// first by where. Entries not indexed yet are never taken for copies.
void OrderAndMerge(std::vector<CatalogueEntry>& entries);

// Reads the files found into a catalogue: which of them are issues, their mastheads, their
// pieces and what the filters hide. The files are opened relative to the current directory.
// A file the cache keeps with the same size, modification time and inode is not read again
// (only, when the filters changed, to find what they hide); a changed one is read again; one
// that vanished is forgotten. When the progress callback stops it, the issues not read yet
// are listed by name, without a count, and are read by the next build.
Catalogue BuildCatalogue(const WalkResult& found, const CatalogueOptions& options);

// The bytes of an entry, open for reading from their start: the plain file itself, or the
// member read into an anonymous memory file. Nothing is written anywhere. error is an errno
// for the message (EIO for a damaged archive or member), 0 on success.
struct OpenedEntry {
    UniqueFd file;
    int error = 0;
    // The bytes opened are not those the entry was indexed from (the file changed while the
    // library was open): build the catalogue again (only that file is read) before showing it.
    bool changed = false;
};
OpenedEntry OpenEntry(const CatalogueEntry& entry);

// Describes an entry again from its bytes open on fd, which are not those it was indexed from
// (the file changed while the library was open): its numbers, date, counts and identity. The
// cache's row and the search index know it no more (id 0); the next build reads it again.
void DescribeAgain(CatalogueEntry& entry, int fd, const FilterLists& filters);

}  // namespace quire
