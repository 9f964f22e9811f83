// Reads the input as a search query and checks what is made of it: a reason, or a tree whose
// index expression quotes every term and balances its parentheses, and whose matches in a
// piece agree between finding the first line and marking the lines; the index (FTS5) takes
// every such expression without an error.
//
// Input: the query up to the first NUL byte; the rest, split at line feeds, is the piece.

#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "fuzz_support.h"
#include "index/query.h"
#include "index/words.h"
#include "library/search_index.h"

namespace {

using quire::MatchSpan;
using quire::QueryNode;
using quire::QueryTerm;

void CheckTree(const QueryNode& node) {
    if (node.kind == QueryNode::Kind::kTerm) {
        QUIRE_CHECK(node.parts.empty());
        QUIRE_CHECK(!node.term.words.empty());
        for (const std::string& word : node.term.words) {
            QUIRE_CHECK(!word.empty());
            for (const char c : word) {
                const auto byte = static_cast<unsigned char>(c);
                QUIRE_CHECK(quire::WordKey(byte) == byte);
            }
        }
        return;
    }
    QUIRE_CHECK(node.parts.size() >= 2);
    for (const QueryNode& part : node.parts) {
        CheckTree(part);
    }
}

// Quotes come in pairs and hold only words and blanks; parentheses balance outside them.
void CheckExpression(const std::string& expression) {
    bool quoted = false;
    int depth = 0;
    for (const char c : expression) {
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            QUIRE_CHECK(c != '(' && c != ')' && c != '*' && c != ':' && c != '^');
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            QUIRE_CHECK(--depth >= 0);
        }
    }
    QUIRE_CHECK(!quoted && depth == 0);
}

// An index of one piece in memory, made once.
quire::SearchIndex& Index() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        QUIRE_CHECK(sqlite3_open(":memory:", &opened) == SQLITE_OK);
        return opened;
    }();
    static quire::SearchIndex index = [] {
        std::optional<quire::SearchIndex> made = quire::SearchIndex::Open(db, nullptr);
        QUIRE_CHECK(made.has_value());
        quire::IndexedText text;
        text.AddLine("zone news from the coordinator");
        QUIRE_CHECK(made->AddIssue(1, {quire::IndexedPiece{0, text.Take()}}));
        return std::move(*made);
    }();
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    const quire::ParsedQuery parsed = quire::ParseQuery(text);
    QUIRE_CHECK((parsed.error == quire::QueryError::kNone) ==
                quire::QueryErrorStatus(parsed.error).empty());
    if (parsed.error != quire::QueryError::kNone) {
        return 0;
    }
    CheckTree(parsed.root);
    CheckExpression(quire::IndexExpression(parsed.root));
    QUIRE_CHECK(!quire::MarkedTerms(parsed.root).empty());
    QUIRE_CHECK(Index().Find(parsed.root, quire::HitOrder::kIssueThenOffset).has_value());
    QUIRE_CHECK(Index().Find(parsed.root, quire::HitOrder::kRelevance).has_value());

    std::vector<std::string> lines;
    if (nul != std::string_view::npos) {
        std::string_view rest = input.substr(nul + 1);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    const auto count = static_cast<std::int64_t>(lines.size());
    const quire::PieceLineSource source = [&lines](std::int64_t k, std::string& line) {
        if (k < 0 || k >= static_cast<std::int64_t>(lines.size())) {
            return false;
        }
        line = lines[static_cast<std::size_t>(k)];
        return true;
    };
    const std::int64_t first = quire::FirstMatchLine(parsed.root, count, source);
    const std::vector<MatchSpan> all = quire::MatchesOnLines(parsed.root, count, 0, count, source);
    QUIRE_CHECK(first == (all.empty() ? -1 : all.front().line));
    for (const MatchSpan& span : all) {
        QUIRE_CHECK(span.line >= 0 && span.line < count);
        QUIRE_CHECK(span.begin < span.end);
        QUIRE_CHECK(span.end <= lines[static_cast<std::size_t>(span.line)].size());
        // A page's own marks are those of the whole piece on its lines.
        const std::vector<MatchSpan> one =
            quire::MatchesOnLines(parsed.root, count, span.line, span.line + 1, source);
        bool seen = false;
        for (const MatchSpan& s : one) {
            QUIRE_CHECK(s.line == span.line);
            seen = seen || s == span;
        }
        QUIRE_CHECK(seen);
    }
    return 0;
}
