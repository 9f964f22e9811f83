#include "library/search_hook.h"

#include <unistd.h>

namespace quire {

void SearchIndexHook::Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                              const std::vector<Article>& articles, int fd) {
    TextStream stream;
    std::vector<IndexedPiece> pieces;
    if (stream.Open(UniqueFd(::dup(fd))) && ReadIndexedPieces(stream, sections, articles, pieces)) {
        index_.AddIssue(issue_id, pieces);
    }
}

void SearchIndexHook::Forgotten(std::int64_t issue_id) {
    index_.RemoveIssue(issue_id);
}

}  // namespace quire
