/*
 * Checks how a typed search becomes a tree of terms, how that tree is written for the index, and
 * where its terms fall in the lines of a piece. Read gives either the expression or the error
 * status as one string, so the parser tables compare text with text. The matching tests parse with
 * Query instead, since they need the tree, and hand it on with the line reader made by Lines. The
 * tables of lines and spans are counted in kPiece, so that array and those tables have to change
 * together.
 */
#include "index/query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/words.h"

namespace quire {
namespace {

// The parsed tree, written as the index is handed it.
std::string Read(std::string_view text) {
    // A failed parse gives its status text in place of an expression. The two cannot be mistaken
    // for each other: in these tables an expression starts with a quote or a parenthesis, a status
    // with a blank.
    const ParsedQuery parsed = ParseQuery(text);
    return parsed.error == QueryError::kNone ? IndexExpression(parsed.root)
                                             : QueryErrorStatus(parsed.error);
}

// Bytes above 0x7F in the text are code page 437, so 0x90 is É and 0x82 is é.
struct ParseCase {
    std::string text;
    std::string expected;
};

// NOT binds tightest, then the unwritten AND, then OR. So "a b NOT c" takes c away from b alone,
// and "a OR b c" joins b and c first. NOTs in a row gather what they exclude under one OR: "a NOT
// b NOT c" becomes a NOT (b OR c).
TEST(ParseQuery, FormsAndPrecedence) {
    const ParseCase cases[] = {
        {"zone", R"("zone")"},
        {"Zone 2", R"(("zone" AND "2"))"},
        {"  zone \t 2  ", R"(("zone" AND "2"))"},
        {"\"Zone 2\"", R"("zone 2")"},
        {"\"  zone   2 \"", R"("zone 2")"},
        {"coord*", R"("coord"*)"},
        {"coord**", R"("coord"*)"},
        {"\"tom jen\"*", R"("tom jen"*)"},
        {"a OR b c", R"(("a" OR ("b" AND "c")))"},
        {"a b OR c", R"((("a" AND "b") OR "c"))"},
        {"a b NOT c", R"(("a" AND ("b" NOT "c")))"},
        {"a NOT b NOT c", R"(("a" NOT ("b" OR "c")))"},
        {"a NOT b OR c", R"((("a" NOT "b") OR "c"))"},
        {"(a OR b) c", R"((("a" OR "b") AND "c"))"},
        {"a NOT (b OR c)", R"(("a" NOT ("b" OR "c")))"},
        {"((a))", R"("a")"},
        // Deeper than 32 parentheses group nothing more.
        {std::string(40, '(') + "a OR b" + std::string(40, ')') + " c", R"((("a" OR "b") AND "c"))"},
        {"(a)OR(b)", R"(("a" OR "b"))"},
        // Only the capitals are operators.
        {"a or b", R"(("a" AND "or" AND "b"))"},
        {"not a", R"(("not" AND "a"))"},
        {"Or NoT", R"(("or" AND "not"))"},
        {"AND", R"("and")"},
        // Words are folded; several words in one term make a phrase.
        {"\x90t\x82", R"("ete")"},
        {"CAF\x90", R"("cafe")"},
        {"e-mail", R"("e mail")"},
        {"1:2/3", R"("1 2 3")"},
        // What FTS5 would read as its own language is words here, or nothing.
        {"NEAR(a b)", R"(("near" AND ("a" AND "b")))"},
        {"a -b ^c", R"(("a" AND "b" AND "c"))"},
        {"title:zone", R"("title zone")"},
        {"a*b", R"("a b")"},
        {"a-*", R"("a")"},
        {"* : ^ a", R"("a")"},
        {"a \"\" b", R"(("a" AND "b"))"},
        // Loose ends are passed over.
        {"a)", R"("a")"},
        {") a", R"("a")"},
        {"a OR", R"("a")"},
        {"OR a", R"("a")"},
        {"a OR OR b", R"(("a" OR "b"))"},
        {"a NOT", R"("a")"},
        {"a NOT OR b", R"(("a" OR "b"))"},
        {"a NOT ()", R"("a")"},
    };
    // The brackets in the message make an empty query, or one ending in blanks, visible.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Read(c.text), c.expected) << "[" << c.text << "]";
    }
}

// An open quote is reported ahead of an open parenthesis, as in (a "b. A NOT needs a real term
// before it: in ": NOT a" the colon holds no word, so it does not count. A NOT with nothing after
// it is no error and is passed over, as the table above has it.
TEST(ParseQuery, BadQueriesSayWhy) {
    const ParseCase cases[] = {
        {"\"zone 2", " Bad search: unclosed quote"},
        {"\"", " Bad search: unclosed quote"},
        {"a \"b\" \"c", " Bad search: unclosed quote"},
        {"(a \"b", " Bad search: unclosed quote"},
        {"(a OR b", " Bad search: unclosed parenthesis"},
        {"((a) b", " Bad search: unclosed parenthesis"},
        {"", " Bad search: nothing to find"},
        {"   ", " Bad search: nothing to find"},
        {"*", " Bad search: nothing to find"},
        {"\"\"", " Bad search: nothing to find"},
        {": ^ -", " Bad search: nothing to find"},
        {"()", " Bad search: nothing to find"},
        {"OR", " Bad search: nothing to find"},
        {"\x01\x02\x1b[\x7f", " Bad search: nothing to find"},
        {"NOT", " Bad search: NOT needs something before it"},
        {"NOT a", " Bad search: NOT needs something before it"},
        {"a OR NOT b", " Bad search: NOT needs something before it"},
        {"(NOT a) b", " Bad search: NOT needs something before it"},
        {"a NOT NOT b", " Bad search: NOT needs something before it"},
        {": NOT a", " Bad search: NOT needs something before it"},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Read(c.text), c.expected) << "[" << c.text << "]";
    }
}

// The query repeats zone at its end, yet the list has it once, in the place where it first came.
// The phrase stays one term of two words, and both terms inside the parentheses after NOT are left
// out.
TEST(ParseQuery, TermsUnderNotAreNotMarked) {
    const ParsedQuery parsed = ParseQuery("zone (nodes OR \"net mail\") NOT (fees OR cost*) zone");
    ASSERT_EQ(parsed.error, QueryError::kNone);
    const std::vector<QueryTerm> expected = {
        {{"zone"}, false}, {{"nodes"}, false}, {{"net", "mail"}, false}};
    EXPECT_EQ(MarkedTerms(parsed.root), expected);
}

// One byte in may be two bytes out: 0x91 leaves as C3 A6, 0xE1 as C3 9F and 0xE0 as CE B1.
TEST(ParseQuery, ExpressionQuotesEveryCharacterAsUtf8) {
    // The accents are folded before the index sees the words; the letters the folding keeps
    // (æ, ß, Greek) reach it in UTF-8.
    EXPECT_EQ(Read("\x91sop \xe1 \xe0"), "(\"\xc3\xa6sop\" AND \"\xc3\x9f\" AND \"\xce\xb1\")");
}

struct PageLineCase {
    std::string line;
    bool page;
};

// The accepted lines begin with FIDONEWS in either case, after blanks or a form feed at most, and
// have the whole word Page with a number after it. The refused ones each miss something: the
// number, the word itself (Pages and homepage do not count), or the name in first place.
TEST(IsPageLine, HeadersAndFootersOfEveryEra) {
    const PageLineCase cases[] = {
        {"FIDONEWS -- 22 Apr 85 00:00:42 Page 1", true},
        {"FIDONEWS 15-42   Page 3   19 Oct 1998", true},
        {"\fFidoNews 9-28                Page: 12", true},
        {"  \f  fidonews.man  page 4", true},
        {"FIDONEWS 4-12 Page:7", true},
        {"FIDONEWS 15-42   Page", false},
        {"FIDONEWS 15-42   Pages 3", false},
        {"FIDONEWS 15-42", false},
        {"The FIDONEWS Page 3", false},
        {"FIDONEWS homepage 3", false},
        {"", false},
    };
    for (const PageLineCase& c : cases) {
        EXPECT_EQ(IsPageLine(c.line), c.page) << "[" << c.line << "]";
    }
}

TEST(WordKey, FoldsCaseAndAccentsOnly) {
    EXPECT_EQ(WordKey('E'), 'e');
    EXPECT_EQ(WordKey(0x82), 'e');  // é
    EXPECT_EQ(WordKey(0x90), 'e');  // É
    EXPECT_EQ(WordKey(0x92), 0x91);  // Æ as æ
    EXPECT_EQ(WordKey(0xE4), 0xE5);  // Σ as σ
    EXPECT_EQ(WordKey('7'), '7');
    // int{between} prints the byte as a number, as several of these have no printable form. Where
    // char is signed, 0xFF shows as -1.
    for (const char between : std::string_view(" -'_\t\f\x9b\xc4\xff")) {
        EXPECT_FALSE(IsWordByte(static_cast<unsigned char>(between))) << int{between};
    }
}

// A piece of lines, read by number.
PieceLineSource Lines(const std::vector<std::string>& lines) {
    // The vector is held by reference, so it has to outlive the returned reader.
    return [&lines](std::int64_t k, std::string& text) {
        if (k < 0 || k >= static_cast<std::int64_t>(lines.size())) {
            return false;
        }
        text = lines[static_cast<std::size_t>(k)];
        return true;
    };
}

QueryNode Query(std::string_view text) {
    ParsedQuery parsed = ParseQuery(text);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failed parse the test is marked as failed and goes on with whatever root there is.
    EXPECT_EQ(parsed.error, QueryError::kNone) << text;
    return parsed.root;
}

const std::vector<std::string> kPiece = {
    "COORDINATORS CORNER",              // 0
    "by Jan Smit, 1:2/3",               // 1
    "",                                 // 2
    "News of Zone 2 from the",          // 3
    "zone coordinator: the node",       // 4
    "list grows.   Caf\x82 night, the",  // 5
    "",                                 // 6
    "FIDONEWS 12-27   Page 3   3 Jul 1995",  // 7
    "NODE    LIST is late. The Zone",   // 8
    "",                                 // 9
    "2 coordinator is away.",           // 10
};

struct FirstLineCase {
    std::string query;
    // Counted from 0; -1 when no marked term is found.
    std::int64_t line;
};

TEST(FirstMatchLine, WordsPhrasesAndWhatIsNotMarked) {
    const FirstLineCase cases[] = {
        {"zone", 3},
        {"ZONE", 3},
        {"coordinator", 4},         // whole words: not in COORDINATORS
        {"coordinator*", 0},
        {"cafe", 5},
        {"CAF\x90", 5},
        {"\"zone coordinator\"", 4},
        {"\"the zone coordinator\"", 3},   // across a line end
        {"\"the node list\"", 4},          // across a line end and runs of blanks
        {"\"the node list is late\"", 5},  // from a line's end across a page footer
        {"\"grows night\"", -1},            // a word lies between
        {"\"the node list\" OR smit", 1},
        {"\"the zone 2 coordinator\"", 8},  // across a page footer and a blank line
        {"\"page 3\"", -1},                 // the footer's own words are not the text's
        {"smit NOT zone", 1},
        {"zone NOT smit", 3},
        {"(jan NOT zone) OR late", 1},
        {"nothing here", -1},
        {"nothing OR late", 8},
    };
    for (const FirstLineCase& c : cases) {
        EXPECT_EQ(FirstMatchLine(Query(c.query), static_cast<std::int64_t>(kPiece.size()),
                                 Lines(kPiece)),
                  c.line)
            << c.query;
    }
    // Only the piece's lines count, however many the source could give.
    EXPECT_EQ(FirstMatchLine(Query("late"), 8, Lines(kPiece)), -1);
}

TEST(FirstMatchLine, AnEarlierPhraseEndingLaterStillWins) {
    const std::vector<std::string> piece = {"one", "alpha", "beta gamma", "beta"};
    EXPECT_EQ(FirstMatchLine(Query("\"alpha beta gamma\" OR beta"), 4, Lines(piece)), 1);
}

struct SpanCase {
    std::string query;
    std::int64_t from;
    std::int64_t to;
    // Line, first byte and the byte after the last. Zone in "News of Zone 2" is {3, 8, 12}.
    std::vector<MatchSpan> spans;
};

TEST(MatchesOnLines, SpansOfMarkedTermsOnThePage) {
    const SpanCase cases[] = {
        {"zone", 0, 11, {{3, 8, 12}, {4, 0, 4}, {8, 26, 30}}},
        {"zone NOT late", 0, 11, {{3, 8, 12}, {4, 0, 4}, {8, 26, 30}}},
        {"late NOT zone", 0, 11, {{8, 16, 20}}},
        {"node*", 4, 9, {{4, 22, 26}, {8, 0, 4}}},
        // A phrase across lines: its part on each line; begun above the page, or going on
        // below it.
        {"\"the node list\"", 5, 6, {{5, 0, 4}, {5, 26, 29}}},
        {"\"the node list\"", 0, 5, {{4, 18, 26}}},
        {"\"the zone 2 coordinator\"", 10, 11, {{10, 0, 13}}},
        {"\"the zone 2 coordinator\"", 8, 9, {{8, 22, 30}}},
        {"\"news of zone\" zone", 3, 4, {{3, 0, 12}, {3, 8, 12}}},
        {"nothing", 0, 11, {}},
    };
    for (const SpanCase& c : cases) {
        EXPECT_EQ(MatchesOnLines(Query(c.query), static_cast<std::int64_t>(kPiece.size()), c.from,
                                 c.to, Lines(kPiece)),
                  c.spans)
            << c.query << " lines " << c.from << "-" << c.to;
    }
}

}  // namespace
}  // namespace quire
