#include "library/search_hook.h"

#include <unistd.h>

#include <utility>

namespace quire {

namespace {

std::optional<PreparedIssue> ReadAndPrepare(UniqueFd file, const std::vector<Section>& sections,
                                            const std::vector<Article>& articles) {
    TextStream stream;
    std::vector<IndexedPiece> pieces;
    if (!stream.Open(std::move(file)) || !ReadIndexedPieces(stream, sections, articles, pieces)) {
        return std::nullopt;
    }
    return PrepareIssue(std::move(pieces));
}

}  // namespace

SearchIndexHook::~SearchIndexHook() {
    Flush();
}

void SearchIndexHook::Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                              const std::vector<Article>& articles, int fd) {
    // The descriptor is the caller's until this returns: the reading thread has its own.
    Pending next{issue_id, std::async(std::launch::async,
                                      [file = UniqueFd(::dup(fd)), sections, articles]() mutable {
                                          return ReadAndPrepare(std::move(file), sections,
                                                                articles);
                                      })};
    // Read while the one before goes into the index.
    Flush();
    pending_ = std::move(next);
}

void SearchIndexHook::Forgotten(std::int64_t issue_id) {
    Flush();  // in the order told, should the issue be the one still pending
    index_.RemoveIssue(issue_id);
}

void SearchIndexHook::Flush() {
    if (!pending_) {
        return;
    }
    const std::optional<PreparedIssue> prepared = pending_->prepared.get();
    if (prepared) {
        index_.AddIssue(pending_->issue, *prepared);
    }
    pending_.reset();
}

}  // namespace quire
