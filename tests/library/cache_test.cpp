/*
 * Runs real catalogue builds over a small folder of newsletters and checks what the library cache
 * keeps between them. The fixture CachedLibrary writes the folder, and its two Build methods walk
 * it, either with the database opened afresh, as by a new run of the program, or with a cache the
 * test holds open. RecordingHook notes which issue rows are indexed and forgotten, and OpenWatch
 * which files are opened, so a result taken from the cache can be told from one read again. Later
 * tests put a search index on the cache's database, and damage, block or lock the cache.
 */
#include "library/cache.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <set>

#include "library/catalogue.h"
#include "library/library_fixtures.h"
#include "library/search_hook.h"
#include "support/archive_writer.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::ArchiveFormat;
using testing::InDirectory;
using testing::SmallIssue;
using testing::TempDir;
using testing::WriteArchive;
namespace fs = std::filesystem;

// A relative path counts as none, for the cache home as for the home. With neither usable the
// answer is an empty string, not a path below the current folder.
TEST(LibraryCacheFile, TheCacheHomeElseBelowHome) {
    EXPECT_EQ(LibraryCacheFile("/c", "/home/u"), "/c/quire/library.db");
    EXPECT_EQ(LibraryCacheFile("", "/home/u"), "/home/u/.cache/quire/library.db");
    EXPECT_EQ(LibraryCacheFile("relative", "/home/u"), "/home/u/.cache/quire/library.db");
    EXPECT_EQ(LibraryCacheFile("", "relative"), "");
}

// What the indexing pass told the search index's side.
class RecordingHook : public IssueIndexHook {
  public:
    void Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                 const std::vector<Article>&, int fd) override {
        indexed.push_back(issue_id);
        // Six zeroed bytes for the five that are read, so the last one ends the string.
        char first[6] = {};
        // pread takes its own offset and leaves the descriptor's position alone, so looking at the
        // text here does not disturb whoever else reads from it.
        EXPECT_EQ(::pread(fd, first, 5, 0), 5);
        first_bytes.insert(first);
        EXPECT_FALSE(sections.empty());
    }
    void Forgotten(std::int64_t issue_id) override { forgotten.push_back(issue_id); }

    std::vector<std::int64_t> indexed;
    std::vector<std::int64_t> forgotten;
    // A set, so issues that start alike leave a single value, and one odd start among them shows
    // up as a second.
    std::set<std::string> first_bytes;
};

// The names of the files opened in a folder while it lives, as the kernel reports them.
class OpenWatch {
  public:
    // Only opens after this point are seen, so a test makes its watch once its own files are
    // written. Non-blocking, because Opened reads until the queue is empty and would otherwise
    // wait there for the next event.
    explicit OpenWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_.get(), dir.c_str(), IN_OPEN), 0);
    }
    // Empties the queue: a second call gives only what was opened since the first.
    std::multiset<std::string> Opened() {
        std::multiset<std::string> names;
        // The events are read in place, so the buffer has to be aligned for their type.
        alignas(inotify_event) char buffer[1 << 14];
        // One read may bring many events. With nothing left it returns -1 at once, and that ends
        // the loop.
        for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event on the watched folder itself has no name. Walking the folder opens it,
                // and that must not count as reading an issue.
                if (event->len > 0) {
                    names.insert(event->name);
                }
                // Events differ in length: len is the room taken by the name with its padding, and
                // it comes on top of the fixed part.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

  private:
    UniqueFd fd_;
};

class CachedLibrary : public ::testing::Test {
  protected:
    // Four issues in three files. They are listed as FIDO0101, FIDO0102 and then the two members
    // of the archive, and tests rely on this order when they take entries by position. Each author
    // stands for one article.
    CachedLibrary() {
        fs::create_directories(lib());
        Write("FIDO0101.NWS", SmallIssue("Volume 1, Number 1  1 Dec 84", {"Ann", "Bob"}));
        Write("FIDO0102.NWS", SmallIssue("Volume 1, Number 2  8 Dec 84", {"Ann", "Cy"}));
        Write("1985.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                       {{"FIDO0201.TXT", SmallIssue("Volume 2, Number 1", {"Ann"})},
                                        {"FIDO0202.TXT", SmallIssue("Volume 2, Number 2", {"Bob"})}}));
    }
    fs::path lib() const { return dir_.path() / "lib"; }
    // Outside lib(), so the database is neither walked as a library file nor seen by an OpenWatch.
    // The constructor does not make its folders; the first Open has to.
    std::string db() const { return (dir_.path() / "cache" / "quire" / "library.db").string(); }
    // Called again with a name already there, it is how the tests change an issue.
    void Write(const std::string& name, const std::string& bytes) {
        testing::WriteFile(lib() / name, bytes);
    }
    // For a cache the caller keeps, when its notice is of interest or a search index shares its
    // database. The options only point at the cache and the hook, so both have to live through the
    // call.
    Catalogue Build(LibraryCache& cache, IssueIndexHook* hook = nullptr,
                    const FilterLists& filters = {}, ProgressCallback progress = {}) {
        // Walking "." from inside the library lists entries by short names such as FIDO0101.NWS,
        // wherever the temporary folder lies.
        InDirectory in(lib());
        CatalogueOptions options;
        options.cache = &cache;
        options.hook = hook;
        options.filters = filters;
        options.progress = std::move(progress);
        return BuildCatalogue(WalkDirectory("."), options);
    }
    // Opens the database for this one build and closes it on return, so whatever the next build
    // knows has come through the file. The notice must be empty: a cache rebuilt unexpectedly
    // fails the test here instead of passing for a cold start.
    Catalogue Build(IssueIndexHook* hook = nullptr, const FilterLists& filters = {},
                    ProgressCallback progress = {}) {
        std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db());
        EXPECT_EQ(cache->Notice(), "");
        return Build(*cache, hook, filters, std::move(progress));
    }
    // One line for each entry: name, issue number, articles shown and articles hidden.
    // "FIDO0102.NWS 2 1/1" is number 2 with one article shown and one hidden. A missing number is
    // written -1, and an issue without an article count gets "?".
    static std::vector<std::string> Listed(const Catalogue& c) {
        std::vector<std::string> lines;
        for (const CatalogueEntry& e : c.entries) {
            lines.push_back(e.where + " " + std::to_string(e.number.value_or(-1)) + " " +
                            (e.articles ? std::to_string(*e.articles) : "?") + "/" +
                            std::to_string(e.hidden));
        }
        return lines;
    }

    TempDir dir_;
};

TEST_F(CachedLibrary, AnUnchangedIssueIsNeverReadAgain) {
    RecordingHook first;
    std::vector<IndexProgress> steps;
    const Catalogue cold = Build(&first, {}, [&](const IndexProgress& p) {
        steps.push_back(p);
        return true;
    });
    EXPECT_EQ(first.indexed.size(), 4u);
    // The archive's members begin like the plain files do, so the hook is given a member's
    // unpacked text and not the archive's bytes.
    EXPECT_EQ(first.first_bytes, (std::set<std::string>{"Volum"}));
    // One step per issue, the archive's members included, each moving the bytes on.
    ASSERT_EQ(steps.size(), 4u);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i].bytes_done, steps[i - 1].bytes_done);
    }
    EXPECT_EQ(steps.back().bytes_done, steps.back().bytes_total);
    // Made after the cold build, whose reads would otherwise be counted.
    OpenWatch watch(lib());
    RecordingHook second;
    std::vector<IndexProgress> progress;
    const Catalogue warm = Build(&second, {}, [&](const IndexProgress& p) {
        progress.push_back(p);
        return true;
    });
    EXPECT_EQ(Listed(warm), Listed(cold));
    EXPECT_EQ(Listed(warm)[0], "FIDO0101.NWS 1 2/0");
    EXPECT_EQ(warm.entries[0].bytes, cold.entries[0].bytes);
    EXPECT_TRUE(second.indexed.empty());
    EXPECT_TRUE(second.forgotten.empty());
    // With nothing to read, the callback is not called even once.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(watch.Opened().empty());
}

TEST_F(CachedLibrary, AnIssueMadeUnreadableStillLists) {
    // Root can open a file that has no permissions at all, so taking them away proves something
    // only where the process is bound by them.
    const bool lists = testing::WherePermissionsHold(dir_.path(), [&] {
        const Catalogue cold = Build();
        // A change of mode leaves size and modification time as they were. The issue still counts
        // as unchanged, and its number and article count come from the cache without the file
        // being opened.
        fs::permissions(lib() / "FIDO0101.NWS", fs::perms::none);
        const Catalogue warm = Build();
        fs::permissions(lib() / "FIDO0101.NWS", fs::perms::owner_all);
        return cold.entries.size() == 4 && Listed(warm) == Listed(cold);
    });
    EXPECT_TRUE(lists);
}

// Of the four issues one plain file is changed, one is removed, and one of the two archive members
// is changed. That makes two rows indexed anew and three forgotten; the other member keeps its
// row.
TEST_F(CachedLibrary, AChangedIssueOrMemberIsReadAgainAVanishedOneForgotten) {
    RecordingHook first;
    const Catalogue cold = Build(&first);
    Write("FIDO0102.NWS", SmallIssue("Volume 1, Number 3  15 Dec 84", {"Ann", "Cy", "Di"}));
    // The archive rewritten: one member as it was (same name, size and time), one changed.
    Write("1985.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                   {{"FIDO0201.TXT", SmallIssue("Volume 2, Number 1", {"Ann"})},
                                    {"FIDO0202.TXT", SmallIssue("Volume 2, Number 4", {"Bo", "Al"})}}));
    fs::remove(lib() / "FIDO0101.NWS");
    // Only now, since writing the files above opens them in the same folder.
    OpenWatch watch(lib());
    RecordingHook second;
    const Catalogue c = Build(&second);
    EXPECT_EQ(Listed(c), (std::vector<std::string>{"FIDO0102.NWS 3 3/0", "1985.zip:FIDO0201.TXT 1 1/0",
                                                   "1985.zip:FIDO0202.TXT 4 2/0"}));
    // What was read again has new rows; every row of what changed or vanished is forgotten.
    EXPECT_EQ(second.indexed.size(), 2u);
    // Compared as sets, so neither the order of the reports nor a repeated one matters.
    std::set<std::int64_t> forgotten(second.forgotten.begin(), second.forgotten.end());
    std::set<std::int64_t> expected(first.indexed.begin(), first.indexed.end());
    expected.erase(cold.entries[2].id);  // 1985.zip:FIDO0201.TXT, unchanged
    EXPECT_EQ(cold.entries[2].where, "1985.zip:FIDO0201.TXT");
    EXPECT_EQ(forgotten, expected);
    // The member keeps its row although the archive around it was rewritten: members are judged
    // one by one.
    EXPECT_EQ(c.entries[1].id, cold.entries[2].id);
    // The test asks only that the changed files were opened, not how many times.
    const std::multiset<std::string> opened = watch.Opened();
    EXPECT_EQ(opened.count("FIDO0102.NWS") > 0, true);
    EXPECT_EQ(opened.count("1985.zip") > 0, true);
    // And the next open reads nothing.
    RecordingHook third;
    EXPECT_EQ(Listed(Build(&third)), Listed(c));
    EXPECT_TRUE(third.indexed.empty());
    EXPECT_TRUE(third.forgotten.empty());
}

TEST_F(CachedLibrary, NewFiltersReadTheIssuesOnlyForWhatTheyHide) {
    // Fills the cache without filters, so that below only the filters are new.
    Build();
    FilterLists filters;
    // Cy wrote one of the two articles in FIDO0102, so its count goes from 2/0 to 1/1 while the
    // other three issues stay as they were.
    filters.authors.push_back(NameNode{"Cy"});
    OpenWatch watch(lib());
    RecordingHook hook;
    const Catalogue c = Build(&hook, filters);
    EXPECT_EQ(Listed(c), (std::vector<std::string>{"FIDO0101.NWS 1 2/0", "FIDO0102.NWS 2 1/1",
                                                   "1985.zip:FIDO0201.TXT 1 1/0",
                                                   "1985.zip:FIDO0202.TXT 2 1/0"}));
    EXPECT_TRUE(hook.indexed.empty());  // the pieces are kept: nothing is indexed again
    // What the filters hide is not in the cache yet, so the files do have to be opened, although
    // no piece is indexed.
    EXPECT_FALSE(watch.Opened().empty());
    // Kept for those filters too: the same filters again read nothing.
    OpenWatch again(lib());
    EXPECT_EQ(Listed(Build(&hook, filters)), Listed(c));
    EXPECT_TRUE(again.Opened().empty());
}

TEST_F(CachedLibrary, AStoppedIndexingGoesOnAtTheNextOpen) {
    int calls = 0;
    // The first call returns true and the second false, so the pass ends with two of its four
    // issues done.
    const Catalogue stopped = Build(nullptr, {}, [&](const IndexProgress&) { return ++calls < 2; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.progress.issues_total, 4u);
    EXPECT_EQ(stopped.progress.issues_done, 2u);
    // All four are listed even so; an issue the pass did not reach is there by name, without an
    // article count.
    EXPECT_EQ(stopped.entries.size(), 4u);
    RecordingHook hook;
    std::vector<IndexProgress> progress;
    const Catalogue next = Build(&hook, {}, [&](const IndexProgress& p) {
        progress.push_back(p);
        return true;
    });
    EXPECT_FALSE(next.stopped);
    EXPECT_EQ(hook.indexed.size(), 2u);  // the rest only
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().issues_done, progress.back().issues_total);
    EXPECT_EQ(progress.back().bytes_done, progress.back().bytes_total);
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GT(progress[i].bytes_done, progress[i - 1].bytes_done);  // every step moves the bar
    }
    for (const CatalogueEntry& e : next.entries) {
        EXPECT_TRUE(e.articles.has_value()) << e.where;
    }
}

TEST_F(CachedLibrary, TheCacheKeepsThePiecesTheIndexGives) {
    Build();
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db());
    const auto kept = cache->Load(0);
    // The cache finds a file by its canonical path, not by the short name it is listed under. The
    // test has to resolve the folder the same way, as the temporary one may lie behind a symbolic
    // link.
    const auto file = kept.find((fs::canonical(lib()) / "FIDO0101.NWS").string());
    ASSERT_NE(file, kept.end());
    ASSERT_EQ(file->second.issues.size(), 1u);
    std::vector<Section> sections;
    std::vector<Article> articles;
    // Takes the row id of the issue, the same kind of id that the hook and the catalogue entries
    // carry.
    ASSERT_TRUE(cache->LoadPieces(file->second.issues[0].id, sections, articles));
    TextStream stream;
    ASSERT_TRUE(stream.Open((lib() / "FIDO0101.NWS").string()));
    std::vector<Section> parsed_sections;
    std::vector<Article> parsed_articles;
    // The same file parsed afresh, without filters, is the measure for what was kept, so no titles
    // or offsets need to be written out here.
    ParseNewsletter(stream, parsed_sections, parsed_articles, {});
    // ASSERT on both sizes, because the loop and the calls of back() below go by them.
    ASSERT_EQ(sections.size(), parsed_sections.size());
    ASSERT_EQ(articles.size(), parsed_articles.size());
    for (std::size_t i = 0; i < articles.size(); ++i) {
        EXPECT_EQ(articles[i].title, parsed_articles[i].title);
        EXPECT_EQ(articles[i].author, parsed_articles[i].author);
        EXPECT_EQ(articles[i].offset, parsed_articles[i].offset);
        EXPECT_EQ(articles[i].lines, parsed_articles[i].lines);
    }
    EXPECT_EQ(sections.back().title, parsed_sections.back().title);
}

TEST_F(CachedLibrary, ADamagedCacheIsReplacedAnUnwritableOneKeptInMemory) {
    Build();
    // No SQLite header at all, so the file is refused as soon as it is read, with SQLite's own
    // words in the notice.
    testing::WriteFile(db(), std::string(4096, 'x'));
    std::unique_ptr<LibraryCache> damaged = LibraryCache::Open(db());
    EXPECT_EQ(damaged->Notice(), " Library cache rebuilt: file is not a database");
    // Replaced on disk: the damage must not lead to a cache that lives in memory only.
    EXPECT_FALSE(damaged->InMemory());
    EXPECT_EQ(Build(*damaged).entries.size(), 4u);
    // Closed first, so that the next open sees only what reached the file.
    damaged.reset();
    EXPECT_EQ(LibraryCache::Open(db())->Notice(), "");  // replaced by a sound one

    // Sound at its start, damaged within: every page after the first overwritten.
    std::string bytes = testing::ReadFile(db());
    // There must be something after the first 4096 bytes, or the loop below would damage nothing.
    ASSERT_GT(bytes.size(), 4096u);
    // The header stays whole, so the file still passes for a database. The damage can only be
    // noticed by reading further in, and Open has to do that before any build relies on the
    // content.
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    testing::WriteFile(db(), bytes);
    std::unique_ptr<LibraryCache> within = LibraryCache::Open(db());
    // Only the start of the notice is fixed here; the reason after it depends on where SQLite
    // meets the damage.
    EXPECT_TRUE(within->Notice().starts_with(" Library cache rebuilt: ")) << within->Notice();
    EXPECT_FALSE(within->InMemory());
    EXPECT_EQ(Build(*within).entries.size(), 4u);
    within.reset();
    EXPECT_EQ(LibraryCache::Open(db())->Notice(), "");

    // Its folder's place taken by a file: nothing can be written there.
    const fs::path blocked = dir_.path() / "blocked";
    // A folder cannot be made below a regular file, whoever runs the test, which a mere lack of
    // permissions would not ensure. The system's text for that error ends the notice.
    testing::WriteFile(blocked, "a file");
    std::unique_ptr<LibraryCache> memory = LibraryCache::Open((blocked / "quire" / "library.db").string());
    EXPECT_EQ(memory->Notice(), " Library cache rebuilt: Not a directory");
    EXPECT_TRUE(memory->InMemory());
    EXPECT_EQ(Build(*memory).entries.size(), 4u);
    // The file in the way is left as it was; only the cache gives way, and the catalogue above is
    // still complete.
    EXPECT_EQ(testing::ReadFile(blocked), "a file");
}

// The search index is filled in the same pass, and follows each issue changed or vanished.
TEST_F(CachedLibrary, TheSearchIndexFollowsTheIssues) {
    Write("FIDO0103.NWS", SmallIssue("Volume 1, Number 3", {"Ann"}, "Zebras were seen."));
    Write("1986.zip", WriteArchive(ArchiveFormat::kZipDeflate,
                                   {{"FIDO0301.TXT", SmallIssue("Volume 3, Number 1", {"Eve"},
                                                                "Quokkas were seen.")}}));
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db());
    std::string error;
    // The index works on the cache's own database and the hook on the index. Declared in this
    // order they are destroyed in reverse, so none outlives what it uses.
    std::optional<SearchIndex> index = SearchIndex::Open(cache->Database(), &error);
    ASSERT_TRUE(index) << error;
    SearchIndexHook hook(*index);
    // The issues with a piece found (the words are in a section and in an article).
    const auto found = [&](const Catalogue& c, const char* word) {
        // A set, as an issue whose word is in a section and in an article gives two hits but is to
        // be named once.
        std::set<std::string> wheres;
        const std::vector<SearchHit> hits =
            index->Find(ParseQuery(word).root, HitOrder::kIssueThenOffset).value();
        for (const SearchHit& hit : hits) {
            for (const CatalogueEntry& e : c.entries) {
                // A hit carries the row id of its issue, which the catalogue entry has as its id;
                // this is how a hit gets back to a file name.
                if (e.id == hit.issue) {
                    wheres.insert(e.where);
                }
            }
        }
        return std::vector<std::string>(wheres.begin(), wheres.end());
    };
    Catalogue c = Build(*cache, &hook);
    EXPECT_EQ(found(c, "zebras"), (std::vector<std::string>{"FIDO0103.NWS"}));
    EXPECT_EQ(found(c, "quokkas"), (std::vector<std::string>{"1986.zip:FIDO0301.TXT"}));
    // Same name, number and author, with only the text changed. The new sentence is longer, 22
    // characters for 17, so the size differs even if both writes fall within one tick of the
    // clock.
    Write("FIDO0103.NWS", SmallIssue("Volume 1, Number 3", {"Ann"}, "Lions were seen there."));
    fs::remove(lib() / "1986.zip");
    c = Build(*cache, &hook);
    EXPECT_TRUE(found(c, "zebras").empty());
    EXPECT_TRUE(found(c, "quokkas").empty());
    EXPECT_EQ(found(c, "lions"), (std::vector<std::string>{"FIDO0103.NWS"}));
}

// Stopped past a commit of the pass: every issue read is found by its words, once, and those
// listed by name are not; the next open indexes the rest.
TEST_F(CachedLibrary, AStoppedIndexingKeepsTheWordsOfWhatItRead) {
    struct Marked {
        std::string name;
        std::string word;
    };
    std::vector<Marked> marked;
    // Seventy issues besides the fixture's four, each with a word of its own. For i = 45 the file
    // is FIDO1106.NWS, volume 11 number 6, and the word marker45x; the first forty are volume 10.
    for (int i = 0; i < 70; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FIDO%02d%02d.NWS", 10 + i / 40, 1 + i % 40);
        const std::string word = "marker" + std::to_string(i) + "x";
        char masthead[40];
        std::snprintf(masthead, sizeof masthead, "Volume %d, Number %d", 10 + i / 40, 1 + i % 40);
        Write(name, SmallIssue(masthead, {"Ann"}, "The " + word + " was seen."));
        marked.push_back({name, word});
    }
    std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db());
    std::optional<SearchIndex> index = SearchIndex::Open(cache->Database(), nullptr);
    ASSERT_TRUE(index);
    SearchIndexHook hook(*index);
    // The issues a word is found in, by their rows in the cache (the word is in a section and
    // in an article of its issue).
    const auto found_in = [&](const std::string& word) {
        // A multiset, so that a piece indexed twice shows as an extra hit and not as the same
        // answer.
        std::multiset<std::int64_t> pieces;
        const std::vector<SearchHit> hits =
            index->Find(ParseQuery(word).root, HitOrder::kIssueThenOffset).value();
        for (const SearchHit& hit : hits) {
            pieces.insert(hit.issue);
        }
        return pieces;
    };
    // Holds the index against the catalogue for each marked issue and returns how many of them
    // were read. It serves both the stopped pass and the finished one.
    const auto check = [&](const Catalogue& c) {
        int indexed = 0;
        for (const Marked& m : marked) {
            const auto e = std::find_if(c.entries.begin(), c.entries.end(),
                                        [&](const CatalogueEntry& x) { return x.where == m.name; });
            // Noted and passed over, because e may not be dereferenced here and ASSERT cannot be
            // used in a lambda that returns a value.
            if (e == c.entries.end()) {
                ADD_FAILURE() << m.name << " is not listed";
                continue;
            }
            indexed += e->articles ? 1 : 0;
            // Two hits under the issue's present row if it was read, none if it is only listed.
            // One hit would mean a lost piece, and three a piece left over or stored twice.
            const std::multiset<std::int64_t> expected =
                e->articles ? std::multiset<std::int64_t>{e->id, e->id}
                            : std::multiset<std::int64_t>{};
            EXPECT_EQ(found_in(m.word), expected) << m.name;
        }
        return indexed;
    };
    int calls = 0;
    const Catalogue stopped = Build(*cache, &hook, {}, [&](const IndexProgress&) {
        // False from the 67th call on, which leaves seven of the 74 issues undone.
        return ++calls < 67;
    });
    ASSERT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.progress.issues_done, 67u);
    // Only bounds are checked: the 67 issues done may include the fixture's own four, which are
    // not marked.
    const int read_before_stop = check(stopped);
    EXPECT_GT(read_before_stop, 0);
    EXPECT_LT(read_before_stop, 70);
    // The same cache and index go on from where the pass stopped. With the rest read, all seventy
    // words must be found, each twice.
    const Catalogue next = Build(*cache, &hook);
    EXPECT_FALSE(next.stopped);
    EXPECT_EQ(check(next), 70);
}

// Another process writing the cache all along: the library is made all the same, soon, and
// what it read is kept by a later open.
TEST_F(CachedLibrary, ACacheLockedByAnotherProcessKeepsNothingButHoldsNothingUp) {
    // Fills the cache while nothing holds it, so that only the issue rewritten next has to be read
    // under the lock.
    Build();
    Write("FIDO0102.NWS", SmallIssue("Volume 1, Number 3", {"Ann"}));
    // A second connection plays the other process; SQLite's locks hold between connections in the
    // same way.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
    // Takes the write lock at once, without a write of its own: others may still read the
    // database, but not change it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    RecordingHook locked;
    const auto start = std::chrono::steady_clock::now();
    const Catalogue c = Build(&locked);
    // Waiting for the lock must come to an end for the whole build, not begin again at length for
    // each write. The steady clock is not moved by changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The new number and count come from the file itself, although they could not be stored.
    EXPECT_EQ(Listed(c)[1], "FIDO0102.NWS 3 1/0");
    EXPECT_TRUE(locked.indexed.empty());  // nothing stored, so nothing to index
    // Ends the transaction and with it the lock, before the build that is to store the issue.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    RecordingHook later;
    EXPECT_EQ(Listed(Build(&later)), Listed(c));
    // Just FIDO0102, which the locked build could not keep. The other three are still there from
    // the first build.
    EXPECT_EQ(later.indexed.size(), 1u);
}

// A file named on the command line is an issue whatever it holds; walked, only by the rules.
TEST_F(CachedLibrary, AFileNamedOrWalkedIsJudgedEachWay) {
    Write("notes.txt", "Some notes, no masthead.\r\n");
    // No names means walking the folder, otherwise the names are taken as given on a command line.
    // The cache is opened anew from the same file each time, so each call meets what the ones
    // before it kept.
    const auto build = [&](const std::vector<std::string>& names) {
        std::unique_ptr<LibraryCache> cache = LibraryCache::Open(db());
        InDirectory in(lib());
        CatalogueOptions options;
        options.cache = cache.get();
        return BuildCatalogue(names.empty() ? WalkDirectory(".") : WalkNames(names), options);
    };
    const auto has_notes = [](const Catalogue& c) {
        return std::any_of(c.entries.begin(), c.entries.end(),
                           [](const CatalogueEntry& e) { return e.where == "notes.txt"; });
    };
    // The order matters. The first walk must not leave a verdict in the cache that hides the file
    // when it is named, and the row kept when it was named must not bring it into the walk that
    // follows.
    EXPECT_FALSE(has_notes(build({})));
    EXPECT_TRUE(has_notes(build({"notes.txt", "FIDO0101.NWS"})));
    EXPECT_FALSE(has_notes(build({})));
}

}  // namespace
}  // namespace quire
