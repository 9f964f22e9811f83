#include "library/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <thread>
#include <tuple>
#include <utility>
#include <unordered_map>

#include "platform/archive.h"
#include "platform/text_stream.h"

namespace quire {

namespace {

constexpr std::size_t kReadChunk = std::size_t{128} << 10;

// A 64-bit hash that takes eight bytes a step: enough to tell issues apart, not a guard
// against anyone making two alike.
class BytesHash {
  public:
    void Add(const char* data, std::size_t size) {
        length_ += size;
        while (size > 0) {
            if (fill_ == 0 && size >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, data, 8);
                Mix(word);
                data += 8;
                size -= 8;
                continue;
            }
            tail_[fill_++] = *data++;
            --size;
            if (fill_ == 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, tail_, 8);
                Mix(word);
                fill_ = 0;
            }
        }
    }
    IssueBytes Finish() const {
        std::uint64_t word = 0;
        std::memcpy(&word, tail_, fill_);
        std::uint64_t h = state_ ^ (word * 0xC2B2AE3D27D4EB4Full) ^ length_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return IssueBytes{length_, h | 1};  // never 0, which stands for "not read"
    }

  private:
    void Mix(std::uint64_t word) {
        state_ = (state_ ^ (word * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        state_ ^= state_ >> 29;
    }

    std::uint64_t state_ = 0x243F6A8885A308D3ull;
    std::uint64_t length_ = 0;
    char tail_[8] = {};
    std::size_t fill_ = 0;
};

// An issue's first bytes, as far as the masthead and the archive marks need them.
std::string ReadHead(int fd) {
    std::string head(kMastheadBytes, '\0');
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + done, head.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    head.resize(done);
    return head;
}

UniqueFd OpenForReading(const std::string& path) {
    // O_NONBLOCK: a FIFO put in a file's place must not hold the library.
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

// What reading one issue gives.
struct IndexedIssue {
    Masthead masthead;
    IssueBytes bytes;
    std::vector<Section> sections;
    std::vector<Article> articles;  // every one, those the filters hide marked
    int shown = 0;
    int hidden = 0;
};

// Reads the issue open on fd: its identity, its pieces and what the filters hide.
std::optional<IndexedIssue> IndexIssue(int fd, const Masthead& masthead,
                                       const FilterLists& filters) {
    const std::optional<IssueBytes> bytes = IdentifyBytes(fd);
    TextStream stream;
    if (!bytes || !stream.Open(UniqueFd(::dup(fd)))) {
        return std::nullopt;
    }
    IndexedIssue issue;
    ParseNewsletter(stream, issue.sections, issue.articles, filters);
    issue.masthead = masthead;
    issue.bytes = *bytes;
    for (const Article& article : issue.articles) {
        (article.hidden ? issue.hidden : issue.shown) += 1;
    }
    return issue;
}

// What the filters hide in the issue open on fd: the articles shown and those hidden.
std::optional<std::pair<int, int>> CountHidden(int fd, const FilterLists& filters) {
    TextStream stream;
    if (!stream.Open(UniqueFd(::dup(fd)))) {
        return std::nullopt;
    }
    std::vector<Section> sections;
    std::vector<Article> articles;
    ParseNewsletter(stream, sections, articles, filters);
    std::pair<int, int> counts{0, 0};
    for (const Article& article : articles) {
        (article.hidden ? counts.second : counts.first) += 1;
    }
    return counts;
}

// The key of what the filters hide: the same lists give the same key, whatever else
// QUIRE.INI says.
std::uint64_t FiltersKey(const FilterLists& filters) {
    BytesHash hash;
    for (const auto* list : {&filters.authors, &filters.phrases}) {
        for (const NameNode& entry : *list) {
            hash.Add(entry.text.data(), entry.text.size());
            hash.Add("\n", 1);
        }
        hash.Add("\0", 1);
    }
    return hash.Finish().hash;
}

// The name of an issue as the walk or the archive gives it, for the name rule.
std::string_view LastComponent(std::string_view name) {
    const std::size_t cut = name.find_last_of('/');
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

CatalogueEntry EntryByName(std::string where, std::string_view name) {
    CatalogueEntry entry;
    entry.where = std::move(where);
    if (const std::optional<IssueNumbers> numbers = NumbersFromName(name)) {
        entry.volume = numbers->volume;
        entry.number = numbers->number;
    }
    return entry;
}

// The numbers and date an issue shows: the masthead's, else the name's.
void Describe(CachedIssue& issue, const Masthead& masthead, std::string_view name) {
    issue.volume = masthead.volume;
    issue.number = masthead.number;
    if (!issue.volume || !issue.number) {
        issue.volume.reset();
        issue.number.reset();
        if (const std::optional<IssueNumbers> numbers = NumbersFromName(name)) {
            issue.volume = numbers->volume;
            issue.number = numbers->number;
        }
    }
    issue.date = masthead.date;
}

CatalogueEntry EntryOf(const FoundFile& found, const CachedIssue& issue) {
    CatalogueEntry entry;
    entry.where = issue.member ? found.where + ":" + issue.member_name : found.where;
    entry.file = found.where;
    entry.member = issue.member;
    entry.member_name = issue.member_name;
    entry.volume = issue.volume;
    entry.number = issue.number;
    entry.date = issue.date;
    entry.articles = issue.articles;
    entry.hidden = issue.hidden.value_or(0);
    entry.bytes = IssueBytes{issue.length, issue.hash};
    entry.id = issue.id;
    return entry;
}

// A file of the walk and what it turned out to be.
struct Candidate {
    const FoundFile* found = nullptr;
    std::string key;  // its path in the cache
    ArchiveKind kind = ArchiveKind::kNone;
    std::vector<ArchiveMember> members;  // of an archive: those that may be issues
    bool damaged = false;                // the archive, counted once
    const CachedFile* previous = nullptr;  // what the cache kept of it before it changed
};

bool MayBeIssueMember(const ArchiveMember& member) {
    return IsIssueName(LastComponent(member.name)) && member.size <= kMaxIssueBytes;
}

// First look: which files are archives, and which members of them may be issues.
void Survey(Candidate& candidate) {
    UniqueFd fd = OpenForReading(candidate.found->where);
    if (!fd) {
        return;
    }
    char mark[kArchiveMarkBytes];
    const ssize_t n = ::pread(fd.get(), mark, sizeof mark, 0);
    candidate.kind = n > 0 ? ArchiveKindOf(std::string_view(mark, static_cast<std::size_t>(n)))
                           : ArchiveKind::kNone;
    if (candidate.kind == ArchiveKind::kNone) {
        return;
    }
    std::unique_ptr<MemberReader> reader = MemberReader::Open(std::move(fd));
    ArchiveMember member;
    while (reader != nullptr && reader->Next(member)) {
        if (MayBeIssueMember(member)) {
            candidate.members.push_back(member);
        }
    }
    candidate.damaged = reader == nullptr || reader->Damaged();
}

// Whether a plain file counts as an issue.
bool IsPlainIssue(const FoundFile& found, const Masthead& masthead) {
    const std::string_view name = LastComponent(found.where);
    return found.named || NumbersFromName(name) || (IsIssueName(name) && masthead.found);
}

bool Unchanged(const CachedFile& cached, const FoundFile& found) {
    return cached.size == found.size && cached.mtime_ns == found.mtime_ns &&
           cached.inode == static_cast<std::uint64_t>(found.inode) && cached.named == found.named;
}

// An issue kept whose filters' counts are still to be found.
struct HiddenWork {
    const FoundFile* found = nullptr;
    CachedIssue issue;
};

// The issues kept of an archive before it changed, taken one by one as its members turn out
// unchanged: the same name, declared size and stored time (a member without a time is read
// again), and counts for the filters in force.
class KeptMembers {
  public:
    explicit KeptMembers(const CachedFile* previous) {
        if (previous != nullptr) {
            for (const CachedIssue& issue : previous->issues) {
                issues_.push_back(&issue);
            }
        }
    }
    const CachedIssue* Take(const ArchiveMember& member) {
        for (const CachedIssue*& issue : issues_) {
            if (issue != nullptr && issue->member_name == member.name &&
                issue->member_size == member.size && issue->member_mtime == member.mtime &&
                member.mtime != 0 && issue->articles) {
                return std::exchange(issue, nullptr);
            }
        }
        return nullptr;
    }
    // The ids of those not taken.
    std::vector<std::int64_t> Rest() const {
        std::vector<std::int64_t> ids;
        for (const CachedIssue* issue : issues_) {
            if (issue != nullptr) {
                ids.push_back(issue->id);
            }
        }
        return ids;
    }

  private:
    std::vector<const CachedIssue*> issues_;
};

// An issue read from a plain file or a member, not written anywhere yet.
struct ReadIssue {
    UniqueFd file;
    Masthead masthead;
    IndexedIssue read;
};

// A wanted member of an archive as reached: how reading it ended, and the issue it holds (a
// member unchanged since it was kept is not read).
struct MemberOutcome {
    ArchiveMember member;
    MemberStatus status = MemberStatus::kRead;
    std::optional<ReadIssue> issue;
};

// What reading one file of the walk gave, before anything of it is kept: everything that
// needs no cache, so that it can run ahead of the writing on other threads.
struct FileRead {
    bool opened = false;                // a plain file: it could be opened
    std::optional<ReadIssue> plain;     // a plain file that reads as an issue
    std::vector<MemberOutcome> members;  // an archive: each wanted member reached, in order
};

std::optional<ReadIssue> ReadIssueOn(UniqueFd file, const Masthead& masthead,
                                     const FilterLists& filters) {
    std::optional<IndexedIssue> read = IndexIssue(file.get(), masthead, filters);
    if (!read) {
        return std::nullopt;
    }
    return ReadIssue{std::move(file), masthead, std::move(*read)};
}

std::optional<ReadIssue> ReadMemberIssue(const ArchiveMember& member, UniqueFd file,
                                         const FilterLists& filters) {
    const std::string head = ReadHead(file.get());
    if (ArchiveKindOf(head) != ArchiveKind::kNone) {
        return std::nullopt;  // an archive inside an archive is not read
    }
    const Masthead masthead = ReadMasthead(head);
    if (!NumbersFromName(LastComponent(member.name)) && !masthead.found) {
        return std::nullopt;
    }
    return ReadIssueOn(std::move(file), masthead, filters);
}

FileRead ReadPlainFile(const Candidate& c, const FilterLists& filters) {
    FileRead result;
    UniqueFd fd = OpenForReading(c.found->where);
    if (!fd) {
        return result;  // not kept: it is tried again next time
    }
    result.opened = true;
    const Masthead masthead = ReadMasthead(ReadHead(fd.get()));
    if (IsPlainIssue(*c.found, masthead)) {
        result.plain = ReadIssueOn(std::move(fd), masthead, filters);
    }
    return result;
}

FileRead ReadArchiveFile(const Candidate& c, const FilterLists& filters) {
    FileRead result;
    std::unique_ptr<MemberReader> reader = MemberReader::Open(OpenForReading(c.found->where));
    // Decides which members to read as the writing will: the same members in the same order.
    KeptMembers kept(c.previous);
    std::size_t wanted = 0;
    ArchiveMember member;
    while (reader != nullptr && wanted < c.members.size() && reader->Next(member)) {
        if (member.index != c.members[wanted].index) {
            continue;
        }
        ++wanted;
        MemberOutcome outcome;
        outcome.member = member;
        if (kept.Take(member) == nullptr) {
            MemberData data = reader->Read();
            outcome.status = data.status;
            if (data.status == MemberStatus::kRead) {
                outcome.issue = ReadMemberIssue(member, std::move(data.file), filters);
            }
        }
        result.members.push_back(std::move(outcome));
    }
    return result;
}

FileRead ReadFile(const Candidate& c, const FilterLists& filters) {
    return c.kind == ArchiveKind::kNone ? ReadPlainFile(c, filters) : ReadArchiveFile(c, filters);
}

// Reads the next few files on other threads while the one before is written, taken in the
// walk's order. What is read ahead is bounded by its bytes as well as by count (a member may
// be as large as an issue can be): a file larger than the bound is read when it is taken.
class ReadAhead {
  public:
    ReadAhead(const std::vector<Candidate>& files, const FilterLists& filters)
        : files_(files), filters_(filters),
          threads_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 5) - 1) {
        Fill();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The file at at, each taken once and in order.
    FileRead Take(std::size_t at) {
        FileRead result;
        if (!ahead_.empty() && ahead_.front().at == at) {
            result = ahead_.front().read.get();
            bytes_ -= ahead_.front().bytes;
            ahead_.pop_front();
        } else {
            result = ReadFile(files_[at], filters_);
            next_ = std::max(next_, at + 1);
        }
        Fill();
        return result;
    }

  private:
    // The bytes a file holds in memory while it waits: an archive's members are decoded.
    static std::uint64_t BytesOf(const Candidate& c) {
        if (c.kind == ArchiveKind::kNone) {
            return c.found->size;
        }
        std::uint64_t bytes = 0;
        for (const ArchiveMember& member : c.members) {
            bytes += member.size;
        }
        return bytes;
    }

    void Fill() {
        while (ahead_.size() < threads_ && next_ < files_.size()) {
            const Candidate& c = files_[next_];
            const std::uint64_t bytes = BytesOf(c);
            if (bytes_ + bytes > kBytesAhead) {
                return;
            }
            ahead_.push_back(Ahead{next_, bytes,
                                   std::async(std::launch::async, [&c, this] {
                                       return ReadFile(c, filters_);
                                   })});
            bytes_ += bytes;
            ++next_;
        }
    }

    static constexpr std::uint64_t kBytesAhead = std::uint64_t{16} << 20;

    struct Ahead {
        std::size_t at = 0;
        std::uint64_t bytes = 0;
        std::future<FileRead> read;
    };

    const std::vector<Candidate>& files_;
    const FilterLists& filters_;
    const std::size_t threads_;
    std::deque<Ahead> ahead_;
    std::size_t next_ = 0;
    std::uint64_t bytes_ = 0;
};

// Files read between two commits of the cache: few enough that a stop loses little, many
// enough that the commits cost nothing to speak of.
constexpr int kFilesPerCommit = 64;

class Builder {
  public:
    Builder(const WalkResult& found, const CatalogueOptions& options)
        : found_(found), options_(options), filters_key_(FiltersKey(options.filters)) {
        catalogue_.left_out.names_skipped = found.names_skipped;
        catalogue_.left_out.folders_unreadable = found.folders_unreadable;
        if (options.cache == nullptr) {
            own_cache_ = LibraryCache::Open("");
        }
        cache_ = options.cache != nullptr ? options.cache : own_cache_.get();
        char* cwd = ::getcwd(nullptr, 0);
        cwd_ = cwd != nullptr ? cwd : "";
        std::free(cwd);
    }

    Catalogue Build() {
        std::unordered_map<std::string, CachedFile> cached = cache_->Load(filters_key_);
        std::vector<Candidate> to_read;
        std::vector<HiddenWork> to_count;
        std::unordered_map<std::string, bool> seen;
        for (const FoundFile& file : found_.files) {
            std::string key = Key(file.where);
            seen[key] = true;
            const auto kept = cached.find(key);
            if (kept != cached.end() && Unchanged(kept->second, file)) {
                TakeKept(file, kept->second, to_count);
            } else {
                Candidate c;
                c.found = &file;
                c.key = std::move(key);
                c.previous = kept != cached.end() ? &kept->second : nullptr;
                to_read.push_back(std::move(c));
            }
        }
        writing_ = cache_->Begin();
        ForgetVanished(cached, seen);
        for (Candidate& c : to_read) {
            Survey(c);
            progress_.issues_total += c.kind == ArchiveKind::kNone ? 1 : c.members.size();
            progress_.bytes_total += c.found->size;
        }
        for (const HiddenWork& work : to_count) {
            progress_.issues_total += 1;
            progress_.bytes_total += work.issue.length;
        }
        for (const HiddenWork& work : to_count) {
            stopped_ ? ListKept(work) : Count(work);
        }
        {
            ReadAhead ahead(to_read, options_.filters);
            for (std::size_t i = 0; i < to_read.size(); ++i) {
                const Candidate& c = to_read[i];
                if (stopped_) {
                    ListByName(c);
                } else if (c.kind == ArchiveKind::kNone) {
                    WritePlain(c, ahead.Take(i));
                } else {
                    WriteArchive(c, ahead.Take(i));
                }
            }
        }
        Commit();
        OrderAndMerge(catalogue_.entries);
        catalogue_.stopped = stopped_;
        catalogue_.progress = progress_;
        return std::move(catalogue_);
    }

  private:
    std::string Key(const std::string& where) const {
        return where.starts_with('/') ? where : cwd_ + "/" + where;
    }

    // Tells the progress; false once the indexing is to stop.
    void Report() {
        if (options_.progress && !options_.progress(progress_)) {
            stopped_ = true;
        }
    }

    // One more file done: the cache keeps what was read so far every few files. A cache that
    // another process held past the wait is not tried again in this build, so that the wait
    // comes once at most.
    void FileDone() {
        if (++files_since_commit_ == kFilesPerCommit && writing_) {
            Commit();
            writing_ = cache_->Begin();
            files_since_commit_ = 0;
        }
    }

    void Commit() {
        if (options_.hook != nullptr) {
            options_.hook->Flush();
        }
        cache_->Commit();
    }

    void TakeKept(const FoundFile& file, const CachedFile& kept, std::vector<HiddenWork>& to_count) {
        catalogue_.left_out.damaged += kept.damaged;
        catalogue_.left_out.unsupported += kept.unsupported;
        for (const CachedIssue& issue : kept.issues) {
            if (issue.articles) {
                catalogue_.entries.push_back(EntryOf(file, issue));
            } else {
                to_count.push_back(HiddenWork{&file, issue});
            }
        }
    }

    // A file kept that is no longer there is forgotten; one that is there but was not walked
    // this time (another library's, or a folder unreadable now) stays.
    void ForgetVanished(const std::unordered_map<std::string, CachedFile>& cached,
                        const std::unordered_map<std::string, bool>& seen) {
        for (const auto& [path, file] : cached) {
            struct stat st {};
            if (seen.count(path) == 0 && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
                Forget(path);
            }
        }
    }

    void Forget(const std::string& key) {
        for (const std::int64_t id : cache_->Forget(key)) {
            if (options_.hook != nullptr) {
                options_.hook->Forgotten(id);
            }
        }
    }

    // What the filters hide in a kept issue: read again for that alone.
    void Count(const HiddenWork& work) {
        CatalogueEntry entry = EntryOf(*work.found, work.issue);
        OpenedEntry opened = OpenEntry(entry);
        const std::optional<std::pair<int, int>> counts =
            opened.file ? CountHidden(opened.file.get(), options_.filters) : std::nullopt;
        if (counts) {
            cache_->StoreHidden(work.issue.id, filters_key_, counts->first, counts->second);
            entry.articles = counts->first;
            entry.hidden = counts->second;
        }
        catalogue_.entries.push_back(std::move(entry));
        progress_.issues_done += 1;
        progress_.bytes_done += work.issue.length;
        FileDone();
        Report();
    }

    void ListKept(const HiddenWork& work) {
        catalogue_.entries.push_back(EntryOf(*work.found, work.issue));
    }

    // Stores a freshly read issue and tells the hook; the entry for the list.
    void Keep(const Candidate& c, CachedIssue issue, const IndexedIssue& read, int fd) {
        issue.length = read.bytes.length;
        issue.hash = read.bytes.hash;
        issue.articles = read.shown;
        issue.hidden = read.hidden;
        issue.id = cache_->StoreIssue(c.key, issue, read.sections, read.articles);
        if (issue.id != 0) {
            cache_->StoreHidden(issue.id, filters_key_, read.shown, read.hidden);
            if (options_.hook != nullptr) {
                options_.hook->Indexed(issue.id, read.sections, read.articles, fd);
            }
        }
        catalogue_.entries.push_back(EntryOf(*c.found, issue));
    }

    void KeepFile(const Candidate& c, int damaged, int unsupported) {
        CachedFile file;
        file.size = c.found->size;
        file.mtime_ns = c.found->mtime_ns;
        file.inode = static_cast<std::uint64_t>(c.found->inode);
        file.named = c.found->named;
        file.damaged = damaged;
        file.unsupported = unsupported;
        cache_->StoreFile(c.key, file);
        catalogue_.left_out.damaged += damaged;
        catalogue_.left_out.unsupported += unsupported;
        FileDone();
    }

    void WritePlain(const Candidate& c, const FileRead& read) {
        const FoundFile& found = *c.found;
        Forget(c.key);
        if (read.opened) {
            if (read.plain) {
                CachedIssue issue;
                Describe(issue, read.plain->masthead, LastComponent(found.where));
                Keep(c, std::move(issue), read.plain->read, read.plain->file.get());
            }
            // A file that cannot be opened now is not kept: it is tried again next time.
            KeepFile(c, 0, 0);
        }
        progress_.issues_done += 1;
        progress_.bytes_done += found.size;
        Report();
    }

    void WriteArchive(const Candidate& c, const FileRead& read) {
        const FoundFile& found = *c.found;
        KeptMembers kept(c.previous);
        std::size_t wanted = 0;
        // The archive's bytes count as done in step with its members, so that the bar moves
        // through a large archive too.
        const std::uint64_t bytes_before = progress_.bytes_done;
        const auto members_done = [&] {
            progress_.bytes_done =
                bytes_before + found.size * wanted / std::max<std::size_t>(c.members.size(), 1);
        };
        int damaged = c.damaged ? 1 : 0;
        int unsupported = 0;
        for (const MemberOutcome& outcome : read.members) {
            if (stopped_) {
                break;
            }
            const ArchiveMember& member = outcome.member;
            ++wanted;
            if (const CachedIssue* same = kept.Take(member)) {
                // A member unchanged in a changed archive (another member changed) is not
                // read again.
                CachedIssue moved = *same;
                if (moved.member != member.index) {
                    cache_->MoveMember(moved.id, member.index);
                    moved.member = member.index;
                }
                catalogue_.entries.push_back(EntryOf(found, moved));
            } else if (outcome.status == MemberStatus::kDamaged) {
                // A member of a damaged archive counts with the archive, once for all.
                damaged += c.damaged ? 0 : 1;
            } else if (outcome.status == MemberStatus::kUnsupported) {
                unsupported += c.damaged ? 0 : 1;
            } else if (outcome.issue) {
                WriteMember(c, member, *outcome.issue);
            }
            progress_.issues_done += 1;
            members_done();
            Report();
        }
        for (const std::int64_t id : kept.Rest()) {
            cache_->ForgetIssue(id);
            if (options_.hook != nullptr) {
                options_.hook->Forgotten(id);
            }
        }
        progress_.bytes_done = bytes_before + found.size;
        if (stopped_ && wanted < c.members.size()) {
            // Not kept as read: the next open goes on with it.
            for (; wanted < c.members.size(); ++wanted) {
                AddByName(found, c.members[wanted]);
            }
            catalogue_.left_out.damaged += damaged;
            catalogue_.left_out.unsupported += unsupported;
            return;
        }
        KeepFile(c, damaged, unsupported);
    }

    void WriteMember(const Candidate& c, const ArchiveMember& member, const ReadIssue& read) {
        CachedIssue issue;
        issue.member = member.index;
        issue.member_name = member.name;
        issue.member_size = member.size;
        issue.member_mtime = member.mtime;
        Describe(issue, read.masthead, LastComponent(member.name));
        Keep(c, std::move(issue), read.read, read.file.get());
    }

    void AddByName(const FoundFile& found, const ArchiveMember& member) {
        CatalogueEntry entry =
            EntryByName(found.where + ":" + member.name, LastComponent(member.name));
        entry.file = found.where;
        entry.member = member.index;
        entry.member_name = member.name;
        catalogue_.entries.push_back(std::move(entry));
    }

    void ListByName(const Candidate& c) {
        if (c.kind != ArchiveKind::kNone) {
            for (const ArchiveMember& member : c.members) {
                AddByName(*c.found, member);
            }
            return;
        }
        const std::string_view name = LastComponent(c.found->where);
        if (c.found->named || IsIssueName(name)) {
            CatalogueEntry entry = EntryByName(c.found->where, name);
            entry.file = c.found->where;
            catalogue_.entries.push_back(std::move(entry));
        }
    }

    const WalkResult& found_;
    const CatalogueOptions& options_;
    const std::uint64_t filters_key_;
    std::unique_ptr<LibraryCache> own_cache_;
    LibraryCache* cache_ = nullptr;
    std::string cwd_;
    Catalogue catalogue_;
    IndexProgress progress_;
    int files_since_commit_ = 0;
    bool writing_ = false;
    bool stopped_ = false;
};

// The key entries are sorted by before their where: known numbers first, then known dates.
// Entries without numbers go by where alone.
auto OrderKey(const CatalogueEntry& e) {
    const bool numbered = e.volume && e.number;
    const bool dated = numbered && e.date;
    return std::make_tuple(!numbered, numbered ? *e.volume : 0, numbered ? *e.number : 0, !dated,
                           dated ? *e.date : IssueDate{});
}

std::string Counted(int n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::optional<IssueBytes> IdentifyBytes(int fd) {
    BytesHash hash;
    std::vector<char> buffer(kReadChunk);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return hash.Finish();
        }
        hash.Add(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
}

std::string LeftOut::Line() const {
    std::vector<std::string> parts;
    const int files = damaged + unsupported;
    if (files > 0) {
        std::string first = Counted(files, "file", "files") + " left out: ";
        std::vector<std::string> why;
        if (damaged > 0) {
            why.push_back(std::to_string(damaged) + " damaged");
        }
        if (unsupported > 0) {
            why.push_back(std::to_string(unsupported) + " unsupported method");
        }
        first += why[0];
        for (std::size_t i = 1; i < why.size(); ++i) {
            first += ", " + why[i];
        }
        parts.push_back(first);
    }
    if (names_skipped > 0) {
        parts.push_back(Counted(names_skipped, "name skipped", "names skipped"));
    }
    if (folders_unreadable > 0) {
        parts.push_back(Counted(folders_unreadable, "folder unreadable", "folders unreadable"));
    }
    std::string line;
    for (const std::string& part : parts) {
        line += (line.empty() ? " " : ", ") + part;
    }
    return line;
}

bool LibraryOrder(const CatalogueEntry& a, const CatalogueEntry& b) {
    const auto ka = OrderKey(a);
    const auto kb = OrderKey(b);
    if (ka != kb) {
        return ka < kb;
    }
    return a.where < b.where;
}

void OrderAndMerge(std::vector<CatalogueEntry>& entries) {
    // First the copy that stays comes first among its equals: the plain file, then by where.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Compared in place: a tuple of copies would copy both paths at every comparison.
    const auto keeper_first = [&](std::size_t a, std::size_t b) {
        const CatalogueEntry& x = entries[a];
        const CatalogueEntry& y = entries[b];
        const bool x_member = x.member.has_value();
        const bool y_member = y.member.has_value();
        return std::tie(x.bytes.length, x.bytes.hash, x_member, x.where) <
               std::tie(y.bytes.length, y.bytes.hash, y_member, y.where);
    };
    std::sort(order.begin(), order.end(), keeper_first);
    std::vector<bool> copy(entries.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const CatalogueEntry& kept = entries[order[i - 1]];
        const CatalogueEntry& e = entries[order[i]];
        // Entries not indexed yet have no hash: each stays.
        if (e.bytes.hash != 0 && e.bytes == kept.bytes) {
            copy[order[i]] = true;
        }
    }
    std::vector<CatalogueEntry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!copy[i]) {
            kept.push_back(std::move(entries[i]));
        }
    }
    std::sort(kept.begin(), kept.end(), LibraryOrder);
    entries = std::move(kept);
}

Catalogue BuildCatalogue(const WalkResult& found, const CatalogueOptions& options) {
    return Builder(found, options).Build();
}

// Whether what was opened is other than what the entry was indexed from.
bool Changed(const CatalogueEntry& entry, int fd) {
    if (entry.bytes.hash == 0) {
        return false;  // not indexed yet: nothing to compare with
    }
    const std::optional<IssueBytes> now = IdentifyBytes(fd);
    return !now || *now != entry.bytes;
}

void DescribeAgain(CatalogueEntry& entry, int fd, const FilterLists& filters) {
    const Masthead masthead = ReadMasthead(ReadHead(fd));
    const std::optional<IndexedIssue> read = IndexIssue(fd, masthead, filters);
    if (!read) {
        return;
    }
    CachedIssue issue;
    Describe(issue, masthead, LastComponent(entry.member ? entry.member_name : entry.file));
    entry.volume = issue.volume;
    entry.number = issue.number;
    entry.date = issue.date;
    entry.articles = read->shown;
    entry.hidden = read->hidden;
    entry.bytes = read->bytes;
    entry.id = 0;
}

OpenedEntry OpenEntry(const CatalogueEntry& entry) {
    OpenedEntry opened;
    UniqueFd file = OpenForReading(entry.file);
    if (!file) {
        opened.error = errno;
        return opened;
    }
    if (!entry.member) {
        opened.changed = Changed(entry, file.get());
        opened.file = std::move(file);
        return opened;
    }
    std::unique_ptr<MemberReader> reader = MemberReader::Open(std::move(file));
    ArchiveMember member;
    while (reader != nullptr && reader->Next(member)) {
        if (member.index != *entry.member) {
            continue;
        }
        if (member.name != entry.member_name) {
            break;  // the archive has changed since it was read
        }
        MemberData data = reader->Read();
        if (data.status == MemberStatus::kRead) {
            opened.changed = Changed(entry, data.file.get());
            opened.file = std::move(data.file);
            return opened;
        }
        opened.error = data.status == MemberStatus::kSystemError ? data.error : EIO;
        return opened;
    }
    opened.error = EIO;
    return opened;
}

}  // namespace quire
