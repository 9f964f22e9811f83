#include "library/search_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "index/words.h"
#include "platform/cp437.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::CrLfLines;
using testing::TempDir;

const std::string kSectionRule(72, '=');
const std::string kArticleRule(70, '-');

// An issue: a section with lines of its own, then articles, one of them by an author QUIRE.INI
// hides, and a phrase broken by a line end, a blank run and a page footer.
std::string Issue(const std::string& editorial, const std::string& second_article) {
    return CrLfLines({
        "FIDONEWS  Volume 12, Number 27  3 Jul 1995",
        kSectionRule,
        "EDITORIAL",
        kSectionRule,
        editorial,
        kSectionRule,
        "Articles",
        kSectionRule,
        "COORDINATORS CORNER",
        "by Jan Smit, 2:2/0",
        "News of Zone 2 from the",
        "zone coordinator: the node",
        "",
        "",
        "\fFIDONEWS 12-27   Page 3   3 Jul 1995",
        "FIDONEWS 12-27   Page 3   3 Jul 1995",
        "list grows.   Caf\x82 nights in M\x9anchen.",
        kArticleRule,
        "A HIDDEN ONE",
        "by Spam Sender",
        "Buy quokka fur now.",
        kArticleRule,
        "SECOND",
        "by Ann Other",
        second_article,
    });
}

// The cache database with the search index, in a temporary directory.
class SearchIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open((dir_.path() / "library.db").c_str(), &db_), SQLITE_OK);
        std::string error;
        index_ = SearchIndex::Open(db_, &error);
        ASSERT_TRUE(index_) << error;
    }
    void TearDown() override {
        index_.reset();  // its statements first
        sqlite3_close(db_);
    }

    // Indexes the issue's text as issue number issue; its pieces' titles by offset, and which
    // are hidden, are kept for the checks.
    void Add(std::int64_t issue, const std::string& text) {
        const std::string path = dir_.Write("issue" + std::to_string(issue) + ".nws", text);
        TextStream file;
        ASSERT_TRUE(file.Open(path));
        std::vector<Section> sections;
        std::vector<Article> articles;
        FilterLists filters;
        filters.authors.push_back(NameNode{"Spam Sender"});
        ASSERT_FALSE(ParseNewsletter(file, sections, articles, filters).out_of_memory);
        for (const Section& s : sections) {
            titles_[{issue, s.offset}] = s.title;
        }
        for (const Article& a : articles) {
            titles_[{issue, a.offset}] = a.title;
            if (a.hidden) {
                hidden_.insert(SearchHit{issue, a.offset});
            }
        }
        std::vector<IndexedPiece> pieces;
        ASSERT_TRUE(ReadIndexedPieces(file, sections, articles, pieces));
        ASSERT_TRUE(index_->AddIssue(issue, pieces));
    }

    // What a query finds, each hit as "issue:title".
    std::vector<std::string> Find(const std::string& query,
                                  HitOrder order = HitOrder::kIssueThenOffset) {
        const ParsedQuery parsed = ParseQuery(query);
        EXPECT_EQ(parsed.error, QueryError::kNone) << query;
        const auto hits = index_->Find(parsed.root, order, [this](const SearchHit& hit) {
            return hidden_.count(hit) > 0;
        });
        EXPECT_TRUE(hits) << query;
        std::vector<std::string> found;
        for (const SearchHit& hit : hits.value_or(std::vector<SearchHit>{})) {
            const auto title = titles_.find({hit.issue, hit.offset});
            found.push_back(std::to_string(hit.issue) + ":" +
                            (title == titles_.end() ? "?" : title->second));
        }
        return found;
    }

    // How many times the index holds a word, over every piece.
    std::int64_t Occurrences(const std::string& word) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_exec(db_, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.words USING fts5vocab(main, search_text, 'row')",
                     nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT cnt FROM temp.words WHERE term = ?1", -1, &stmt,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(stmt, 1, word.c_str(), -1, SQLITE_TRANSIENT);
        const std::int64_t count =
            sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return count;
    }

    TempDir dir_;
    sqlite3* db_ = nullptr;
    std::optional<SearchIndex> index_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> titles_;
    struct HitLess {
        bool operator()(const SearchHit& a, const SearchHit& b) const {
            return a.issue != b.issue ? a.issue < b.issue : a.offset < b.offset;
        }
    };
    std::set<SearchHit, HitLess> hidden_;
};

struct FindCase {
    std::string query;
    std::vector<std::string> found;
};

TEST_F(SearchIndexTest, QueryFormsOverACollection) {
    Add(1, Issue("Welcome to this week's issue.", "More from Zone 2, and the NODE list."));
    Add(2, Issue("Nothing new this week.", "Coordinators met in Zone 1."));
    const FindCase cases[] = {
        {"coordinator", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"COORDINATOR ZONE", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"zone news", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"coordinators", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER", "2:SECOND"}},
        {"coordinat", {}},
        {"coordinat*", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER", "2:SECOND"}},
        {"coor*", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER", "2:SECOND"}},
        {"cafe", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"CAF\x90 muNCHEN", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"\"the zone coordinator\"", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        // A line end, a run of blank lines and two page lines lie inside this phrase.
        {"\"the node list grows\"", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        {"\"node list\"", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER", "1:SECOND"}},
        {"\"list node\"", {}},
        {"\"page 3\"", {}},
        {"week", {"1:EDITORIAL", "2:EDITORIAL"}},
        {"welcome OR met", {"1:EDITORIAL", "2:SECOND"}},
        {"zone NOT coordinator", {"1:SECOND", "2:SECOND"}},
        {"zone NOT (coordinator OR met)", {"1:SECOND"}},
        {"2 zone", {"1:COORDINATORS CORNER", "1:SECOND", "2:COORDINATORS CORNER"}},
        // The index's own language is never read from what was typed: these are words the text
        // lacks ("near", "body"), where FTS5's NEAR and column filter would have found pieces.
        {"NEAR(zone coordinator)", {}},
        {"body:zone -node ^news", {}},
        {"zone -node ^news", {"1:COORDINATORS CORNER", "2:COORDINATORS CORNER"}},
        // What QUIRE.INI hides is never found.
        {"quokka", {}},
        {"spam", {}},
    };
    for (const FindCase& c : cases) {
        std::vector<std::string> found = Find(c.query);
        std::vector<std::string> expected = c.found;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.query;
    }
}

TEST_F(SearchIndexTest, LongAndDeepQueriesReachTheIndex) {
    Add(1, Issue("Welcome to this week's issue.", "More from Zone 2."));
    std::string nots = "zone";
    for (int i = 0; i < 300; ++i) {
        nots += " NOT w" + std::to_string(i);
    }
    const std::string deep = std::string(200, '(') + "welcome" + std::string(200, ')');
    std::string many;
    for (int i = 0; i < 300; ++i) {
        many += "zone OR ";
    }
    many += "nowhere";
    const FindCase cases[] = {
        {nots, {"1:COORDINATORS CORNER", "1:SECOND"}},
        {deep, {"1:EDITORIAL"}},
        {many, {"1:COORDINATORS CORNER", "1:SECOND"}},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(Find(c.query), c.found) << c.query.substr(0, 40);
    }
}

TEST_F(SearchIndexTest, HitsComeByIssueAndOffsetOrBestFirst) {
    Add(1, Issue("Zone zone zone.", "zone"));
    Add(2, Issue("A word.", "zone once among many other words of a long line of text here"));
    EXPECT_EQ(Find("zone"), (std::vector<std::string>{"1:EDITORIAL", "1:COORDINATORS CORNER",
                                                       "1:SECOND", "2:COORDINATORS CORNER",
                                                       "2:SECOND"}));
    const std::vector<std::string> best = Find("zone", HitOrder::kRelevance);
    ASSERT_EQ(best.size(), 5u);
    EXPECT_EQ(best.front(), "1:EDITORIAL");  // three times in four words
    EXPECT_EQ(best.back(), "2:SECOND");      // once in a long line
}

TEST_F(SearchIndexTest, AChangedIssueIsFoundByItsNewWordsOnly) {
    Add(1, Issue("The old editorial.", "Kangaroo tales."));
    Add(2, Issue("Another issue.", "Kangaroo again."));
    EXPECT_EQ(Find("kangaroo").size(), 2u);
    Add(1, Issue("The new editorial.", "Wombat tales."));
    EXPECT_EQ(Find("kangaroo"), (std::vector<std::string>{"2:SECOND"}));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{"1:SECOND"}));
    EXPECT_EQ(Find("old"), (std::vector<std::string>{}));
    // Taken out word by word, not only hidden: the words of before are gone from the index.
    EXPECT_EQ(Occurrences("old"), 0);
    EXPECT_EQ(Occurrences("kangaroo"), 1);
    ASSERT_TRUE(index_->RemoveIssue(2));
    EXPECT_FALSE(index_->HoldsIssue(2));
    EXPECT_TRUE(index_->HoldsIssue(1));
    EXPECT_EQ(Occurrences("kangaroo"), 0);
    EXPECT_EQ(sqlite3_exec(db_, "INSERT INTO search_text(search_text, rank) VALUES('integrity-check', 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
}

TEST_F(SearchIndexTest, AnIssueWhoseKeptTextIsDamagedIsStillReplaced) {
    Add(1, Issue("Another issue.", "Kangaroo again."));
    Add(2, Issue("The old editorial.", "Kangaroo tales."));
    // The last issue added: its pieces' row numbers would be the next ones given.
    ASSERT_EQ(sqlite3_exec(db_, "UPDATE search_issue SET texts = x'00ff' WHERE issue = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    Add(2, Issue("The new editorial.", "Wombat tales."));
    // The old words stay in the table but belong to no piece: never found.
    EXPECT_EQ(Find("kangaroo"), (std::vector<std::string>{"1:SECOND"}));
    EXPECT_EQ(Find("old"), (std::vector<std::string>{}));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{"2:SECOND"}));
    ASSERT_TRUE(index_->RemoveIssue(2));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{}));
    EXPECT_EQ(Occurrences("wombat"), 0);
}

// A write that fails part way leaves nothing of the issue found, and the issues before as
// they were; the issue goes in whole once it can.
TEST_F(SearchIndexTest, AnIssueThatFailsToGoInIsNotFoundInPart) {
    Add(1, Issue("Kangaroo tales.", "Here."));
    // The issue's own row, the last of its rows to go in, is refused.
    ASSERT_EQ(sqlite3_exec(db_,
                           "CREATE TEMP TRIGGER refuse BEFORE INSERT ON search_issue "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<IndexedPiece> pieces;
    IndexedText text;
    text.AddLine("Wombat and kangaroo.");
    pieces.push_back(IndexedPiece{0, text.Take()});
    EXPECT_FALSE(index_->AddIssue(2, pieces));
    EXPECT_FALSE(index_->HoldsIssue(2));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{}));
    EXPECT_EQ(Find("kangaroo"), (std::vector<std::string>{"1:EDITORIAL"}));
    ASSERT_EQ(sqlite3_exec(db_, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(index_->AddIssue(2, pieces));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{"2:?"}));
    ASSERT_TRUE(index_->RemoveIssue(2));
    EXPECT_EQ(Find("wombat"), (std::vector<std::string>{}));
    EXPECT_EQ(Find("kangaroo"), (std::vector<std::string>{"1:EDITORIAL"}));
}

TEST_F(SearchIndexTest, TheIndexSurvivesClosingAndOpeningAgain) {
    Add(1, Issue("Persistent words.", "Here."));
    index_.reset();
    sqlite3_close(db_);
    ASSERT_EQ(sqlite3_open((dir_.path() / "library.db").c_str(), &db_), SQLITE_OK);
    index_ = SearchIndex::Open(db_, nullptr);
    ASSERT_TRUE(index_);
    EXPECT_EQ(Find("persistent"), (std::vector<std::string>{"1:EDITORIAL"}));
}

// Every byte of the code page is a word byte or lies between words exactly where the index's
// tokenizer says so, and two word bytes fold alike exactly when the tokenizer folds them alike:
// what the index finds, the word rules find in the lines.
TEST_F(SearchIndexTest, TheWordRulesAreTheTokenizers) {
    std::vector<IndexedPiece> pieces;
    for (int b = 1; b < 256; ++b) {
        IndexedText text;
        text.AddLine(std::string("x") + static_cast<char>(b) + "x");
        pieces.push_back(IndexedPiece{b, text.Take()});
    }
    ASSERT_TRUE(index_->AddIssue(1, pieces));
    ASSERT_EQ(sqlite3_exec(db_,
                           "CREATE VIRTUAL TABLE temp.places USING fts5vocab(main, search_text, "
                           "'instance')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_,
                                 "SELECT p.offset, v.term FROM temp.places v JOIN search_piece p "
                                 "ON p.id = v.doc ORDER BY p.offset, v.offset",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::map<int, std::vector<std::string>> terms;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        terms[sqlite3_column_int(stmt, 0)].push_back(
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (IsWordByte(byte)) {
            EXPECT_EQ(terms[b].size(), 1u) << "byte " << b;
        } else {
            EXPECT_EQ(terms[b], (std::vector<std::string>{"x", "x"})) << "byte " << b;
        }
    }
    for (int a = 1; a < 256; ++a) {
        for (int b = a + 1; b < 256; ++b) {
            if (IsWordByte(static_cast<unsigned char>(a)) && IsWordByte(static_cast<unsigned char>(b))) {
                EXPECT_EQ(WordKey(static_cast<unsigned char>(a)) == WordKey(static_cast<unsigned char>(b)),
                          terms[a] == terms[b])
                    << "bytes " << a << " and " << b;
            }
        }
    }
}

TEST(IndexedText, PageLinesAndFormFeedsAreTakenOut) {
    IndexedText text;
    text.AddLine("end of the");
    text.AddLine("FIDONEWS 12-27   Page 3   3 Jul 1995");
    text.AddLine("\f  fidonews.man Page: 4");
    text.AddLine("page\fbreak \x82t\x82");
    EXPECT_EQ(text.Take(), "end of the\npage break \xc3\xa9t\xc3\xa9");
}

}  // namespace
}  // namespace quire
