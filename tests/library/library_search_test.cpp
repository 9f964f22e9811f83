/*
 * Searches a small library on disk and checks which pieces are found, how they are named and in
 * what order they come. The fixture writes three issues, opens the cache and the search index in
 * one database, and lets a hook fill the index while the catalogue is built. The tests then send
 * queries through the index and turn each hit into a line of text by way of the catalogue's
 * entries. The same author filter is used for building and for searching, so hidden articles stay
 * out of the results.
 */
#include "library/library_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/library_fixtures.h"
#include "library/search_hook.h"
#include "support/archive_writer.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::ArchiveFormat;
using testing::InDirectory;
using testing::SmallIssue;
using testing::TempDir;
using testing::WriteArchive;

// A library whose files are walked in another order than the library's: a.nws is volume 2,
// b.nws volume 1, and a ZIP holds volume 1's second issue. One article of a.nws is by an
// author QUIRE.INI hides.
class LibrarySearch : public ::testing::Test {
  protected:
    // The order matters: the files must exist before the walk, the cache must be open before the
    // index that uses its database, and the hook needs the index before building starts. A fatal
    // failure here keeps the test bodies from running.
    void SetUp() override {
        const std::filesystem::path lib = dir_.path() / "lib";
        std::filesystem::create_directories(lib);
        // The given words go into the editorial and again into each article. A word from them
        // therefore matches one section plus one piece per author, here three pieces, of which one
        // is hidden.
        testing::WriteFile(lib / "a.nws", SmallIssue("Volume 2, Number 1  5 Jan 85",
                                                     {"Ann", "Spam Sender"}, "Weekly quokka."));
        testing::WriteFile(lib / "b.nws",
                           SmallIssue("Volume 1, Number 1  1 Dec 84", {"Bob"}, "A quokka week."));
        testing::WriteFile(
            lib / "1984.zip",
            WriteArchive(ArchiveFormat::kZipDeflate,
                         {{"FIDO0102.TXT",
                           SmallIssue("Volume 1, Number 2  8 Dec 84", {"Cy"}, "No such beast.")}}));
        filters_.authors.push_back(NameNode{"Spam Sender"});
        // The database lies beside the lib folder and not in it, so the walk does not come across
        // it.
        cache_ = LibraryCache::Open((dir_.path() / "library.db").string());
        std::string error;
        index_ = SearchIndex::Open(cache_->Database(), &error);
        // The hook below dereferences the index, so setting up cannot go on without one.
        ASSERT_TRUE(index_) << error;
        SearchIndexHook hook(*index_);
        InDirectory in(lib);
        CatalogueOptions options;
        options.cache = cache_.get();
        options.hook = &hook;
        options.filters = filters_;
        catalogue_ = BuildCatalogue(WalkDirectory("."), options);
        ASSERT_EQ(catalogue_.entries.size(), 3u);
        // Pins the library order that the tests rely on: b.nws is 1-1, the ZIP's member 1-2 and
        // a.nws 2-1. That differs from the order of the file names.
        ASSERT_EQ(catalogue_.entries[0].where, "b.nws");
    }

    // What the query finds, each piece as "where: line".
    std::vector<std::string> Find(const std::string& query,
                                  HitOrder order = HitOrder::kIssueThenOffset) {
        // The entries hold places relative to lib, so the search and the naming run from inside
        // it.
        InDirectory in(dir_.path() / "lib");
        const ParsedQuery parsed = ParseQuery(query);
        EXPECT_EQ(parsed.error, QueryError::kNone);
        const LibraryFindings found = SearchLibrary(*index_, *cache_, catalogue_.entries,
                                                    filters_, parsed.root, order);
        EXPECT_EQ(found.end, LibraryFindings::End::kDone);
        PieceNamer namer(*cache_, catalogue_.entries);
        std::vector<std::string> lines;
        for (const FoundPiece& piece : found.pieces) {
            // A piece refers to its issue by an index into the entries. SearchLibrary, the namer
            // and this lookup must therefore be given the same list in the same order.
            lines.push_back(catalogue_.entries[piece.entry].where + ": " + namer.LineOf(piece));
        }
        return lines;
    }

    // Members are destroyed in reverse order. The index goes before the cache whose database it
    // uses, and the temporary folder goes last, once the database file is no longer open.
    TempDir dir_;
    FilterLists filters_;
    std::unique_ptr<LibraryCache> cache_;
    std::optional<SearchIndex> index_;
    Catalogue catalogue_;
};

// Both pieces of b.nws come before those of a.nws because volume 1 precedes volume 2. Within an
// issue the editorial comes before the article, following their offsets in the text.
TEST_F(LibrarySearch, PiecesComeInLibraryOrderNamedAsTheBrowserListsThemWithoutTheHidden) {
    // The hidden article by Spam Sender holds the word too.
    EXPECT_EQ(Find("quokka"), (std::vector<std::string>{
                                  "b.nws: EDITORIAL (3)",
                                  "b.nws: \"TITLE 1\" by Bob (3)",
                                  "a.nws: EDITORIAL (3)",
                                  "a.nws: \"TITLE 1\" by Ann (3)",
                              }));
    EXPECT_EQ(Find("beast"), (std::vector<std::string>{
                                 "1984.zip:FIDO0102.TXT: EDITORIAL (3)",
                                 "1984.zip:FIDO0102.TXT: \"TITLE 1\" by Cy (3)",
                             }));
    // Each word occurs in one file alone: "Weekly" in a.nws and "week" in b.nws. Finding all four
    // pieces takes both sides of the OR, and the lower-case query matches the capital letter.
    EXPECT_EQ(Find("weekly OR week"), (std::vector<std::string>{
                                          "b.nws: EDITORIAL (3)",
                                          "b.nws: \"TITLE 1\" by Bob (3)",
                                          "a.nws: EDITORIAL (3)",
                                          "a.nws: \"TITLE 1\" by Ann (3)",
                                      }));
    EXPECT_TRUE(Find("sender").empty()) << "the hidden article's byline";
    EXPECT_TRUE(Find("nowhere").empty());
}

TEST_F(LibrarySearch, BestFirstHoldsTheSamePiecesAndTheCountsOfIssues) {
    std::vector<std::string> in_order = Find("quokka");
    std::vector<std::string> best_first = Find("quokka", HitOrder::kRelevance);
    // Sorting both lists removes the order, so the comparison is about the pieces themselves. How
    // they are ranked is left open here.
    std::sort(in_order.begin(), in_order.end());
    std::sort(best_first.begin(), best_first.end());
    EXPECT_EQ(best_first, in_order);

    // Calls the search directly, because Find returns lines of text and the counts need the
    // pieces.
    InDirectory in(dir_.path() / "lib");
    const LibraryFindings found = SearchLibrary(*index_, *cache_, catalogue_.entries, filters_,
                                                ParseQuery("quokka OR beast").root,
                                                HitOrder::kIssueThenOffset);
    // Four pieces hold "quokka" and two hold "beast". The six pieces belong to three issues, so
    // IssuesOf counts an issue once however many of its pieces match.
    EXPECT_EQ(found.pieces.size(), 6u);
    EXPECT_EQ(IssuesOf(found.pieces), 3u);
}

// A progress that says stop: the search ends stopped, with nothing found.
TEST_F(LibrarySearch, AStoppedSearchFindsNothing) {
    // Refuses to go on at the first call, whatever amounts it is given.
    struct Stop final : JobProgress {
        bool Advance(std::uint64_t, std::uint64_t) override { return false; }
    } stop;
    // Enough pieces for SQLite to ask the progress while it reads them: issues of no entry.
    for (std::int64_t issue = 1000; issue < 1100; ++issue) {
        // A hundred issues of twenty pieces add 2000 matches. The offsets are 100 apart, from 0 to
        // 1900, so the pieces of one issue remain distinct.
        std::vector<IndexedPiece> pieces;
        for (std::int64_t offset = 0; offset < 20; ++offset) {
            pieces.push_back(IndexedPiece{offset * 100, "a quokka in issue " + std::to_string(issue)});
        }
        ASSERT_TRUE(index_->AddIssue(issue, pieces));
    }
    // The added pieces match the query too, but their issues are not in the catalogue, so the
    // result is the same four as before.
    ASSERT_EQ(Find("quokka").size(), 4u) << "pieces of no entry are never listed";
    const LibraryFindings found = SearchLibrary(*index_, *cache_, catalogue_.entries, filters_,
                                                ParseQuery("quokka").root, HitOrder::kRelevance,
                                                &stop);
    // A stopped search has an end of its own, so an empty result can be told from a finished
    // search that matched nothing.
    EXPECT_EQ(found.end, LibraryFindings::End::kStopped);
    EXPECT_TRUE(found.pieces.empty());
}

}  // namespace
}  // namespace quire
