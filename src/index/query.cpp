/*
 * Turns the text of a search into a tree, writes that tree as an expression for the search index,
 * and finds its words again in a piece's lines. ParseQuery splits the text into tokens, from which
 * Parser builds the tree by recursive descent. IndexExpression and MarkedTerms both walk the
 * finished tree. PieceMatcher takes a piece's words in order through a window as long as the
 * longest term; FirstMatchLine and MatchesOnLines feed it lines, reading on while a match that
 * matters to them may still be open.
 */
#include "index/query.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "index/words.h"
#include "platform/cp437.h"

namespace quire {

namespace {

struct Token {
    enum class Kind { kTerm, kOr, kNot, kOpen, kClose };
    Kind kind = Kind::kTerm;
    QueryTerm term;  // kTerm; no words when it held none
};

// Blanks and control bytes end a term; quotes and parentheses stand for themselves.
bool EndsTerm(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative, pass
    // for a control byte and cut a word at its accented letter.
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '(' || c == ')';
}

// The words of text, folded; a trailing '*' straight after a word makes the last a prefix.
QueryTerm TermOf(std::string_view text, bool starred) {
    QueryTerm term;
    ForEachWord(text, [&](std::size_t begin, std::size_t end) {
        std::string key;
        for (std::size_t i = begin; i < end; ++i) {
            key += static_cast<char>(WordKey(static_cast<unsigned char>(text[i])));
        }
        term.words.push_back(std::move(key));
    });
    // The star must touch a word byte: foo* is a prefix, while foo-* is the plain word foo. When
    // there are words, text is not empty, so back() has a byte to read.
    term.prefix = starred && !term.words.empty() &&
                  IsWordByte(static_cast<unsigned char>(text.back()));
    return term;
}

// Parentheses nested deeper than this group nothing more: the reader and the index each nest
// a call or a level per parenthesis, and the index refuses deep ones.
constexpr int kMaxDepth = 32;

// Splits the text into terms and operators. A ')' that closes nothing is dropped here, and so
// are parentheses nested deeper than kMaxDepth.
bool Tokenize(std::string_view text, std::vector<Token>& tokens) {
    // Counts the open parentheses, those dropped for their depth included, so that each ')' is
    // paired with its own '('.
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
        } else if (c == '(') {
            if (++depth <= kMaxDepth) {
                tokens.push_back(Token{Token::Kind::kOpen, {}});
            }
            ++i;
        } else if (c == ')') {
            // The depth before the step down decides: with 33 open, the first ')' sees 33 and is
            // dropped like the '(' it closes, and the next sees 32 and is kept. At depth 0 the
            // first test fails, so the count stays at zero.
            if (depth > 0 && depth-- <= kMaxDepth) {
                tokens.push_back(Token{Token::Kind::kClose, {}});
            }
            ++i;
        } else if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                return false;
            }
            std::size_t after = close + 1;
            while (after < text.size() && text[after] == '*') {
                ++after;
            }
            std::string_view inside = text.substr(i + 1, close - i - 1);
            QueryTerm term = TermOf(inside, false);
            // The star follows the quote here, not a word byte, so the prefix is set apart from
            // TermOf: "foo-"* is a prefix, unlike foo-* without quotes.
            term.prefix = after > close + 1 && !term.words.empty();
            tokens.push_back(Token{Token::Kind::kTerm, std::move(term)});
            i = after;
        } else {
            // The byte at i is none that EndsTerm names, or a branch above would have taken it, so
            // end moves on by at least one and the loop cannot stand still.
            std::size_t end = i;
            while (end < text.size() && !EndsTerm(text[end])) {
                ++end;
            }
            const std::string_view word = text.substr(i, end - i);
            // Only the bare capitals are operators: OR* still has its star here and becomes a
            // prefix term, and a quoted "OR" was taken as a word above.
            if (word == "OR") {
                tokens.push_back(Token{Token::Kind::kOr, {}});
            } else if (word == "NOT") {
                tokens.push_back(Token{Token::Kind::kNot, {}});
            } else {
                std::size_t stem = word.size();
                while (stem > 0 && word[stem - 1] == '*') {
                    --stem;
                }
                // A lone * is pushed too, as a term without words. In a NOT * b it is what NOT
                // takes, and b stays a wanted word; without the token, NOT would leave out b.
                tokens.push_back(
                    Token{Token::Kind::kTerm, TermOf(word.substr(0, stem), stem < word.size())});
            }
            i = end;
        }
    }
    return true;
}

// Reads the tokens by precedence: OR over the AND of terms side by side over NOT. Each step
// gives nothing for a group without a word in it.
class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // Can run once only, since the steps move the terms out of tokens_. Tokenize has dropped each
    // ')' that closes nothing, so without an error Any stops only at the end of the tokens.
    ParsedQuery Run() {
        std::optional<QueryNode> root = Any();
        ParsedQuery parsed;
        // An error met earlier is kept. Past this test, no error means that root holds a node,
        // which the dereference below needs.
        if (error_ == QueryError::kNone && !root) {
            error_ = QueryError::kNothingToFind;
        }
        parsed.error = error_;
        if (error_ == QueryError::kNone) {
            parsed.root = std::move(*root);
        }
        return parsed;
    }

  private:
    // The bounds test comes first because next_ may stand past the end, as it does after a missing
    // ')'.
    bool At(Token::Kind kind) const { return next_ < tokens_.size() && tokens_[next_].kind == kind; }
    bool AtOperand() const { return At(Token::Kind::kTerm) || At(Token::Kind::kOpen); }

    // Keeps the rule that a group node has two parts or more: a single part stands for itself, so
    // ((a)) comes out as the plain term a.
    static std::optional<QueryNode> Join(QueryNode::Kind kind, std::vector<QueryNode> parts) {
        if (parts.empty()) {
            return std::nullopt;
        }
        if (parts.size() == 1) {
            return std::move(parts.front());
        }
        QueryNode node;
        node.kind = kind;
        node.parts = std::move(parts);
        return node;
    }

    // A side of OR that gives nothing adds no part, so a OR OR b reads as a OR b.
    std::optional<QueryNode> Any() {
        std::vector<QueryNode> parts;
        for (;;) {
            if (std::optional<QueryNode> part = All()) {
                parts.push_back(std::move(*part));
            }
            if (error_ != QueryError::kNone || !At(Token::Kind::kOr)) {
                break;
            }
            ++next_;
        }
        return Join(QueryNode::Kind::kAny, std::move(parts));
    }

    std::optional<QueryNode> All() {
        std::vector<QueryNode> parts;
        // A NOT is let in without an operand before it so that Except can report it; otherwise the
        // loop would end there with tokens unread.
        while (error_ == QueryError::kNone && (AtOperand() || At(Token::Kind::kNot))) {
            if (std::optional<QueryNode> part = Except()) {
                parts.push_back(std::move(*part));
            }
        }
        return Join(QueryNode::Kind::kAll, std::move(parts));
    }

    // One operand and what NOT leaves out of it: a NOT b NOT c is a without b and without c.
    std::optional<QueryNode> Except() {
        std::optional<QueryNode> left;
        if (AtOperand()) {
            left = Operand();
        }
        QueryNode node;
        node.kind = QueryNode::Kind::kExcept;
        while (error_ == QueryError::kNone && At(Token::Kind::kNot)) {
            ++next_;
            // The left side is also empty when its operand held no word, so * NOT b is refused
            // just like NOT b. So is a NOT NOT b.
            if (!left || At(Token::Kind::kNot)) {
                error_ = QueryError::kNotWithoutLeft;
                return std::nullopt;
            }
            if (!AtOperand()) {
                break;  // nothing after it to leave out
            }
            if (std::optional<QueryNode> right = Operand()) {
                node.parts.push_back(std::move(*right));
            }
        }
        // With nothing to leave out, the operand is returned as it is. A kExcept node therefore
        // has at least two parts, the kept one first, which IndexExpression and CollectMarked
        // count on.
        if (!left || node.parts.empty()) {
            return left;
        }
        node.parts.insert(node.parts.begin(), std::move(*left));
        return node;
    }

    // Called only when AtOperand holds, so a token that is not a term is a '('. That case goes
    // back to Any, and an empty group gives nothing.
    std::optional<QueryNode> Operand() {
        Token& token = tokens_[next_++];
        if (token.kind == Token::Kind::kTerm) {
            if (token.term.words.empty()) {
                return std::nullopt;
            }
            QueryNode node;
            node.term = std::move(token.term);
            return node;
        }
        std::optional<QueryNode> inner = Any();
        // An error from inside the group is kept rather than covered by this one.
        if (error_ == QueryError::kNone && !At(Token::Kind::kClose)) {
            error_ = QueryError::kUnclosedParenthesis;
        }
        // Steps over the ')'. After an error it may skip anything, since the loops above read no
        // further.
        ++next_;
        return inner;
    }

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    QueryError error_ = QueryError::kNone;
};

// The index is cast to unsigned because a negative char would fall outside the table.
void AppendAsUtf8(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        AppendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
    }
}

// Keeps each term once, in order of first appearance, so that the matcher does not report one
// match twice. The prefix flag is compared too, so foo and foo* both stay.
void CollectMarked(const QueryNode& node, std::vector<QueryTerm>& terms) {
    switch (node.kind) {
        case QueryNode::Kind::kTerm:
            if (std::find(terms.begin(), terms.end(), node.term) == terms.end()) {
                terms.push_back(node.term);
            }
            return;
        case QueryNode::Kind::kExcept:
            CollectMarked(node.parts.front(), terms);
            return;
        case QueryNode::Kind::kAll:
        case QueryNode::Kind::kAny:
            for (const QueryNode& part : node.parts) {
                CollectMarked(part, terms);
            }
            return;
    }
}

}  // namespace

// An unclosed quote is reported ahead of any other error, because the parser is not run then.
ParsedQuery ParseQuery(std::string_view text) {
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens)) {
        return ParsedQuery{QueryError::kUnclosedQuote, {}};
    }
    return Parser(std::move(tokens)).Run();
}

std::string QueryErrorStatus(QueryError error) {
    switch (error) {
        case QueryError::kNone:
            return {};
        case QueryError::kUnclosedQuote:
            return " Bad search: unclosed quote";
        case QueryError::kUnclosedParenthesis:
            return " Bad search: unclosed parenthesis";
        case QueryError::kNothingToFind:
            return " Bad search: nothing to find";
        case QueryError::kNotWithoutLeft:
            return " Bad search: NOT needs something before it";
    }
    return {};
}

// Puts parentheses around every group, so the result does not lean on the index's own precedence.
// For example, a (b OR c) NOT d NOT e becomes ("a" AND (("b" OR "c") NOT ("d" OR "e"))).
std::string IndexExpression(const QueryNode& query) {
    std::string out;
    switch (query.kind) {
        case QueryNode::Kind::kTerm:
            // The words hold only letters and digits, so no quote can end the string early.
            out += '"';
            for (std::size_t i = 0; i < query.term.words.size(); ++i) {
                if (i > 0) {
                    out += ' ';
                }
                AppendAsUtf8(out, query.term.words[i]);
            }
            out += '"';
            if (query.term.prefix) {
                out += '*';
            }
            return out;
        case QueryNode::Kind::kAll:
        case QueryNode::Kind::kAny: {
            const char* op = query.kind == QueryNode::Kind::kAll ? " AND " : " OR ";
            out += '(';
            for (std::size_t i = 0; i < query.parts.size(); ++i) {
                if (i > 0) {
                    out += op;
                }
                out += IndexExpression(query.parts[i]);
            }
            out += ')';
            return out;
        }
        case QueryNode::Kind::kExcept: {
            // What is left out is one OR, so that a long run of NOTs nests no deeper than one.
            QueryNode left_out;
            left_out.kind = QueryNode::Kind::kAny;
            left_out.parts.assign(query.parts.begin() + 1, query.parts.end());
            out += '(' + IndexExpression(query.parts.front()) + " NOT " +
                   IndexExpression(left_out.parts.size() == 1 ? left_out.parts.front() : left_out) +
                   ')';
            return out;
        }
    }
    return out;
}

std::vector<QueryTerm> MarkedTerms(const QueryNode& query) {
    std::vector<QueryTerm> terms;
    CollectMarked(query, terms);
    return terms;
}

// The longest length starts at 1 and can only grow, so Reach and PendingFrom can take one off
// without wrapping below zero.
PieceMatcher::PieceMatcher(const QueryNode& query) : terms_(MarkedTerms(query)) {
    for (const QueryTerm& term : terms_) {
        longest_ = std::max(longest_, term.words.size());
    }
}

// Lines must come in ascending order, since PendingFrom takes the oldest open word's line as the
// first. Words are folded as in TermOf, so keys compare byte for byte, and the window is kept from
// line to line.
void PieceMatcher::Take(std::int64_t line, std::string_view text) {
    if (IsPageLine(text)) {
        return;
    }
    ForEachWord(text, [&](std::size_t begin, std::size_t end) {
        std::string key;
        for (std::size_t i = begin; i < end; ++i) {
            key += static_cast<char>(WordKey(static_cast<unsigned char>(text[i])));
        }
        TakeWord(Word{line, begin, end, std::move(key)});
    });
}

// A match is found at its last word: each new word goes to the back of the window, and every term
// is then tried as ending there.
void PieceMatcher::TakeWord(Word word) {
    window_.push_back(std::move(word));
    if (window_.size() > longest_) {
        window_.pop_front();
    }
    for (const QueryTerm& term : terms_) {
        if (EndsHere(term)) {
            AddSpans(term.words.size());
        }
    }
}

// Compares the newest n words with the term's, where only the last may be a prefix. The term must
// hold a word, as those from the parser do, or back() would have nothing to read.
bool PieceMatcher::EndsHere(const QueryTerm& term) const {
    const std::size_t n = term.words.size();
    if (window_.size() < n) {
        return false;
    }
    const std::size_t first = window_.size() - n;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (window_[first + i].key != term.words[i]) {
            return false;
        }
    }
    const std::string& last = window_.back().key;
    return term.prefix ? last.starts_with(term.words.back()) : last == term.words.back();
}

void PieceMatcher::AddSpans(std::size_t words) {
    for (std::size_t i = window_.size() - words; i < window_.size(); ++i) {
        const Word& w = window_[i];
        // The middle test keeps the match's first word from being joined to the span of an earlier
        // match on the same line.
        if (!spans_.empty() && i > window_.size() - words && spans_.back().line == w.line) {
            spans_.back().end = w.end;
        } else {
            spans_.push_back(MatchSpan{w.line, w.begin, w.end});
        }
    }
}

std::vector<MatchSpan> PieceMatcher::TakeSpans() { return std::exchange(spans_, {}); }

// The newest longest_ - 1 words could each begin a term still unfinished, so the oldest of them
// gives the line. Whether they fit a term is not checked: the answer may be too early, but not too
// late.
std::int64_t PieceMatcher::PendingFrom() const {
    const std::size_t open = std::min(window_.size(), longest_ - 1);
    return open == 0 ? -1 : window_[window_.size() - open].line;
}

std::int64_t FirstMatchLine(const QueryNode& query, std::int64_t lines,
                            const PieceLineSource& source) {
    PieceMatcher matcher(query);
    std::int64_t best = -1;
    std::string text;
    for (std::int64_t k = 0; k < lines && source(k, text); ++k) {
        matcher.Take(k, text);
        for (const MatchSpan& span : matcher.TakeSpans()) {
            if (best < 0 || span.line < best) {
                best = span.line;
            }
        }
        // Done once no phrase still open could begin before the best line found.
        const std::int64_t pending = matcher.PendingFrom();
        if (best >= 0 && (pending < 0 || pending > best)) {
            break;
        }
    }
    return best;
}

std::vector<MatchSpan> MatchesOnLines(const QueryNode& query, std::int64_t lines,
                                      std::int64_t from, std::int64_t to,
                                      const PieceLineSource& source) {
    PieceMatcher matcher(query);
    std::string text;
    // Back far enough for a phrase that begins before the first line to be met whole.
    std::int64_t start = from;
    for (std::size_t words = 0; start > 0 && words < matcher.Reach();) {
        --start;
        if (!source(start, text)) {
            break;
        }
        // Page lines do not count towards the reach, because Take passes over them as well.
        if (!IsPageLine(text)) {
            ForEachWord(text, [&](std::size_t, std::size_t) { ++words; });
        }
    }
    std::vector<MatchSpan> found;
    std::size_t words_after = 0;
    // Reads on past the asked lines until Reach words are taken: a phrase begun on the last of
    // them ends within that many.
    for (std::int64_t k = start; k < lines && (k < to || words_after < matcher.Reach()); ++k) {
        if (!source(k, text)) {
            break;
        }
        matcher.Take(k, text);
        if (k >= to && !IsPageLine(text)) {
            ForEachWord(text, [&](std::size_t, std::size_t) { ++words_after; });
        }
        for (const MatchSpan& span : matcher.TakeSpans()) {
            if (span.line >= from && span.line < to) {
                found.push_back(span);
            }
        }
    }
    // Two terms can give the same span, as dog and do* do on dog; sorting puts equal spans side by
    // side for unique. Spans that only overlap are all kept, the shorter first when they begin
    // together.
    std::sort(found.begin(), found.end(), [](const MatchSpan& a, const MatchSpan& b) {
        return a.line != b.line ? a.line < b.line : a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace quire
