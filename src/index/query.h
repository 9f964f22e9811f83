#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// A search query, read from the text a user typed (code page 437):
// - words: a piece holds every one, in any order, as whole words (case and accents folded);
// - "two words": the words next to each other, whatever lies between them but words;
// - word*: any word beginning so;
// - OR and NOT between terms, only in capitals; NOT binds tightest, then the AND of terms side
//   by side, then OR; parentheses group.
// A term of several words without quotes (e-mail, 1:2/3) is a phrase of them, as the index's
// tokenizer reads it; a term without any word (*, :, ^) is passed over, and so is a ')' that
// closes nothing and an OR or NOT that has nothing after it.

// One term: a word, or a phrase of words in a row, each as folded bytes.
struct QueryTerm {
    std::vector<std::string> words;
    bool prefix = false;  // the last word may go on

    bool operator==(const QueryTerm&) const = default;
};

struct QueryNode {
    enum class Kind {
        kTerm,
        kAll,     // every part
        kAny,     // one part at least
        kExcept,  // the first part, where none of the others is
    };
    Kind kind = Kind::kTerm;
    QueryTerm term;                // kTerm
    std::vector<QueryNode> parts;  // two or more

    bool operator==(const QueryNode&) const = default;
};

enum class QueryError {
    kNone,
    kUnclosedQuote,
    kUnclosedParenthesis,
    kNothingToFind,
    kNotWithoutLeft,
};

struct ParsedQuery {
    QueryError error = QueryError::kNone;
    QueryNode root;  // when there is no error
};

ParsedQuery ParseQuery(std::string_view text);

// What the status line says about a query that cannot be read, until the next key; empty for
// kNone.
std::string QueryErrorStatus(QueryError error);

// The query in the index's own language (FTS5), UTF-8: every term quoted, so that nothing the
// user typed is read as that language's operators.
std::string IndexExpression(const QueryNode& query);

// The terms a piece's lines are marked by: every term but those under the right side of NOT.
std::vector<QueryTerm> MarkedTerms(const QueryNode& query);

// Where a term matched in a piece: one span per line it touches, from the first of its words
// on that line to the end of the last.
struct MatchSpan {
    std::int64_t line = 0;
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const MatchSpan&) const = default;
};

// Finds the marked terms of a query in a piece's lines given in order, page header and footer
// lines read past, so that phrases run across line ends, blank lines and page breaks.
class PieceMatcher {
  public:
    explicit PieceMatcher(const QueryNode& query);

    // Reads the piece's next line, line number line.
    void Take(std::int64_t line, std::string_view text);
    // The spans of the matches that ended in the lines taken since the last call, in the
    // order they ended.
    std::vector<MatchSpan> TakeSpans();
    // The first line on which a match not yet ended could have begun; -1 when none could.
    std::int64_t PendingFrom() const;
    // How many words before a line are enough to find the matches that reach into it.
    std::size_t Reach() const { return longest_ - 1; }

  private:
    struct Word {
        std::int64_t line;
        std::size_t begin;
        std::size_t end;
        std::string key;
    };

    void TakeWord(Word word);
    bool EndsHere(const QueryTerm& term) const;
    void AddSpans(std::size_t words);

    std::vector<QueryTerm> terms_;
    std::size_t longest_ = 1;  // words in the longest term
    std::deque<Word> window_;  // the last longest_ words taken
    std::vector<MatchSpan> spans_;
};

// Reads line k (from 0) of a piece into text; false when the piece has no such line.
using PieceLineSource = std::function<bool(std::int64_t k, std::string& text)>;

// The first line of a piece of lines lines that holds a word of the query not under NOT, or
// where a phrase begins; -1 when none does.
std::int64_t FirstMatchLine(const QueryNode& query, std::int64_t lines,
                            const PieceLineSource& source);

// Every span on lines from to to - 1 of the matches of the query's marked terms, those that
// begin before or end after those lines included, sorted by line and place.
std::vector<MatchSpan> MatchesOnLines(const QueryNode& query, std::int64_t lines,
                                      std::int64_t from, std::int64_t to,
                                      const PieceLineSource& source);

}  // namespace quire
