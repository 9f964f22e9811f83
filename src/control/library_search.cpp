/*
 * Runs a library query, lists its hits in either of two orders, and opens a hit in the viewer,
 * from which the user can step to neighbouring hits or leave for a neighbouring issue. Find parses
 * the text and keeps the parsed query in query_; BestFirst searches again with that same query,
 * and View hands it to the viewer. Find must therefore have accepted a query before the other two
 * are of use. Open loops over View, one hit per turn, until a turn ends without a step to another
 * hit.
 */
#include "control/library_search.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "platform/escape.h"

namespace quire {

LibrarySearcher::Found ProgramSearcher::Find(std::string_view text, JobProgress& progress) {
    Found found;
    ParsedQuery query = ParseQuery(text);
    if (query.error != QueryError::kNone) {
        found.error = QueryErrorStatus(query.error);
        return found;
    }
    // Stored only once it has parsed, so a mistyped query leaves the previous one in place for
    // BestFirst and View.
    query_ = std::move(query);
    found.findings = SearchLibrary(index_, cache_, entries_, config_.filters, query_.root,
                                   HitOrder::kIssueThenOffset, &progress);
    return found;
}

LibraryFindings ProgramSearcher::BestFirst(JobProgress& progress) {
    return SearchLibrary(index_, cache_, entries_, config_.filters, query_.root,
                         HitOrder::kRelevance, &progress);
}

bool ProgramSearcher::View(const FoundPiece& found, ViewOptions options, ViewEnd& end,
                           std::string& notice) {
    const CatalogueEntry& entry = entries_[found.entry];
    Newsletter newsletter;
    newsletter.path = EscapeName(entry.where, false);
    OpenedEntry opened = OpenEntry(entry);
    const auto refuse = [&](const char* why) {
        notice = " Can't open " + newsletter.path + ": " + why;
        return false;
    };
    if (!opened.file) {
        // EIO stands in when no error number was recorded, as strerror(0) would describe a
        // success.
        return refuse(std::strerror(opened.error != 0 ? opened.error : EIO));
    }
    // What was found is where the issue was indexed: changed since, it may lie elsewhere.
    if (entry.bytes.hash != 0 && IdentifyBytes(opened.file.get()) != entry.bytes) {
        // Also reached when the bytes cannot be identified, since an empty optional differs from
        // every value.
        return refuse("it changed since the search");
    }
    if (!newsletter.file.Open(std::move(opened.file)) ||
        ParseNewsletter(newsletter.file, newsletter.sections, newsletter.articles,
                        config_.filters)
            .out_of_memory) {
        return refuse(std::strerror(EIO));
    }
    std::optional<Piece> piece;
    for (const Article& article : newsletter.articles) {
        if (article.offset == found.offset && !article.hidden) {
            piece = AsPiece(article);
        }
    }
    for (const Section& section : newsletter.sections) {
        // An article at the same offset takes precedence; otherwise the first section there is
        // used.
        if (!piece && section.offset == found.offset) {
            piece = section;
        }
    }
    if (!piece) {
        return refuse("it changed since the search");
    }
    // Points into query_, which must stay unchanged while the viewer runs.
    options.query = &query_.root;
    end = ViewPiece(screen_, newsletter, *piece, config_.settings, std::move(options));
    return true;
}

ResultEnd ProgramSearcher::Open(const std::vector<FoundPiece>& pieces, std::size_t at) {
    for (;;) {
        const FoundPiece& found = pieces[at];
        ViewOptions options;
        // The steps below do not check bounds again: with three pieces and at 2, has_next is false
        // because 3 < 3 fails.
        options.has_previous = at > 0;
        options.has_next = at + 1 < pieces.size();
        options.has_previous_issue = found.entry > 0;
        options.has_next_issue = found.entry + 1 < entries_.size();
        ViewEnd end;
        ResultEnd result;
        result.at = at;
        if (!View(found, std::move(options), end, result.notice)) {
            Beep(screen_, kRefusedBeep);
            return result;
        }
        switch (end.outcome) {
            case Outcome::kEndProgram:
                result.outcome = Outcome::kEndProgram;
                return result;
            case Outcome::kNextIssue:
                // An index into entries_, not into pieces.
                result.issue = found.entry + 1;
                return result;
            case Outcome::kPreviousIssue:
                result.issue = found.entry - 1;
                return result;
            case Outcome::kNoMemory:
                result.notice = kNoMemoryStatus;
                return result;
            case Outcome::kLeave:
                // Leaves only the switch; end.step then decides whether the loop goes on.
                break;
        }
        if (end.step == PieceStep::kNext) {
            ++at;
        } else if (end.step == PieceStep::kPrevious) {
            --at;
        } else {
            return result;
        }
    }
}

}  // namespace quire
