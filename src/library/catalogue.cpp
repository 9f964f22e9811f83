#include "library/catalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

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
    int articles = 0;  // listed with the filters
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
    std::vector<Section> sections;
    std::vector<Article> articles;
    ParseNewsletter(stream, sections, articles, filters);
    IndexedIssue issue;
    issue.masthead = masthead;
    issue.bytes = *bytes;
    for (const Article& article : articles) {
        (article.hidden ? issue.hidden : issue.articles) += 1;
    }
    return issue;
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

// The numbers and date an entry shows: the masthead's, else the name's.
void Describe(CatalogueEntry& entry, const IndexedIssue& issue, std::string_view name) {
    entry.volume = issue.masthead.volume;
    entry.number = issue.masthead.number;
    if (!entry.volume || !entry.number) {
        entry.volume.reset();
        entry.number.reset();
        if (const std::optional<IssueNumbers> numbers = NumbersFromName(name)) {
            entry.volume = numbers->volume;
            entry.number = numbers->number;
        }
    }
    entry.date = issue.masthead.date;
    entry.articles = issue.articles;
    entry.hidden = issue.hidden;
    entry.bytes = issue.bytes;
}

// A file of the walk and what it turned out to be.
struct Candidate {
    const FoundFile* found = nullptr;
    ArchiveKind kind = ArchiveKind::kNone;
    std::vector<ArchiveMember> members;  // of an archive: those that may be issues
    bool damaged = false;                // the archive, counted once
};

bool MayBeIssueMember(const ArchiveMember& member) {
    return IsIssueName(LastComponent(member.name)) && member.size <= kMaxIssueBytes;
}

// First look: which files are archives, and which members of them may be issues.
Candidate Survey(const FoundFile& found) {
    Candidate candidate;
    candidate.found = &found;
    UniqueFd fd = OpenForReading(found.where);
    if (!fd) {
        return candidate;
    }
    char mark[kArchiveMarkBytes];
    const ssize_t n = ::pread(fd.get(), mark, sizeof mark, 0);
    candidate.kind =
        n > 0 ? ArchiveKindOf(std::string_view(mark, static_cast<std::size_t>(n))) : ArchiveKind::kNone;
    if (candidate.kind == ArchiveKind::kNone) {
        return candidate;
    }
    std::unique_ptr<MemberReader> reader = MemberReader::Open(std::move(fd));
    ArchiveMember member;
    while (reader != nullptr && reader->Next(member)) {
        if (MayBeIssueMember(member)) {
            candidate.members.push_back(member);
        }
    }
    candidate.damaged = reader == nullptr || reader->Damaged();
    return candidate;
}

// Whether a plain file counts as an issue.
bool IsPlainIssue(const FoundFile& found, const Masthead& masthead) {
    const std::string_view name = LastComponent(found.where);
    return found.named || NumbersFromName(name) ||
           (IsIssueName(name) && masthead.found);
}

class Builder {
  public:
    Builder(const WalkResult& found, const CatalogueOptions& options)
        : found_(found), options_(options) {
        catalogue_.left_out.names_skipped = found.names_skipped;
        catalogue_.left_out.folders_unreadable = found.folders_unreadable;
    }

    Catalogue Build() {
        std::vector<Candidate> candidates;
        candidates.reserve(found_.files.size());
        for (const FoundFile& file : found_.files) {
            candidates.push_back(Survey(file));
            Candidate& c = candidates.back();
            if (c.kind == ArchiveKind::kNone) {
                progress_.issues_total += 1;
            } else {
                progress_.issues_total += c.members.size();
                catalogue_.left_out.damaged += c.damaged ? 1 : 0;
            }
            progress_.bytes_total += file.size;
        }
        for (const Candidate& c : candidates) {
            if (stopped_) {
                ListByName(c);
            } else if (c.kind == ArchiveKind::kNone) {
                ReadPlain(c);
            } else {
                ReadArchive(c);
            }
        }
        OrderAndMerge(catalogue_.entries);
        catalogue_.stopped = stopped_;
        catalogue_.progress = progress_;
        return std::move(catalogue_);
    }

  private:
    // Tells the progress; false once the indexing is to stop.
    void Report() {
        if (options_.progress && !options_.progress(progress_)) {
            stopped_ = true;
        }
    }

    void ReadPlain(const Candidate& c) {
        const FoundFile& found = *c.found;
        UniqueFd fd = OpenForReading(found.where);
        if (fd) {
            const std::string head = ReadHead(fd.get());
            const Masthead masthead = ReadMasthead(head);
            if (IsPlainIssue(found, masthead)) {
                if (const std::optional<IndexedIssue> issue =
                        IndexIssue(fd.get(), masthead, options_.filters)) {
                    CatalogueEntry entry;
                    entry.where = found.where;
                    entry.file = found.where;
                    Describe(entry, *issue, LastComponent(found.where));
                    catalogue_.entries.push_back(std::move(entry));
                }
            }
        }
        progress_.issues_done += 1;
        progress_.bytes_done += found.size;
        Report();
    }

    void ReadArchive(const Candidate& c) {
        const FoundFile& found = *c.found;
        std::unique_ptr<MemberReader> reader = MemberReader::Open(OpenForReading(found.where));
        std::size_t wanted = 0;
        ArchiveMember member;
        while (reader != nullptr && wanted < c.members.size() && !stopped_ &&
               reader->Next(member)) {
            if (member.index != c.members[wanted].index) {
                continue;
            }
            ++wanted;
            ReadMember(found, member, reader->Read(), !c.damaged);
            progress_.issues_done += 1;
            Report();
        }
        // What was not reached: the rest by name when stopped, else lost to a damaged archive
        // (counted once already).
        for (; stopped_ && wanted < c.members.size(); ++wanted) {
            AddByName(found, c.members[wanted]);
        }
        progress_.bytes_done += found.size;
    }

    // count_failure: a member that cannot be read is counted, unless its archive was found
    // damaged, which counts once for all.
    void ReadMember(const FoundFile& found, const ArchiveMember& member, MemberData data,
                    bool count_failure) {
        switch (data.status) {
            case MemberStatus::kRead:
                break;
            case MemberStatus::kUnsupported:
                catalogue_.left_out.unsupported += count_failure ? 1 : 0;
                return;
            case MemberStatus::kDamaged:
                catalogue_.left_out.damaged += count_failure ? 1 : 0;
                return;
            case MemberStatus::kTooLarge:  // not an issue
            case MemberStatus::kSystemError:
                return;
        }
        const std::string head = ReadHead(data.file.get());
        if (ArchiveKindOf(head) != ArchiveKind::kNone) {
            return;  // an archive inside an archive is not read
        }
        const Masthead masthead = ReadMasthead(head);
        const std::string_view name = LastComponent(member.name);
        if (!NumbersFromName(name) && !masthead.found) {
            return;
        }
        if (const std::optional<IndexedIssue> issue =
                IndexIssue(data.file.get(), masthead, options_.filters)) {
            CatalogueEntry entry;
            entry.where = found.where + ":" + member.name;
            entry.file = found.where;
            entry.member = member.index;
            entry.member_name = member.name;
            Describe(entry, *issue, name);
            catalogue_.entries.push_back(std::move(entry));
        }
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
    Catalogue catalogue_;
    IndexProgress progress_;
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
    const auto keeper_first = [&](std::size_t a, std::size_t b) {
        const CatalogueEntry& x = entries[a];
        const CatalogueEntry& y = entries[b];
        return std::make_tuple(x.bytes.length, x.bytes.hash, x.member.has_value(), x.where) <
               std::make_tuple(y.bytes.length, y.bytes.hash, y.member.has_value(), y.where);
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

OpenedEntry OpenEntry(const CatalogueEntry& entry) {
    OpenedEntry opened;
    UniqueFd file = OpenForReading(entry.file);
    if (!file) {
        opened.error = errno;
        return opened;
    }
    if (!entry.member) {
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
