#pragma once

#include <cstdint>
#include <future>
#include <optional>

#include "library/catalogue.h"
#include "library/search_index.h"

namespace quire {

// Fills the search index in the library's indexing pass: every issue read is indexed (its
// pieces read again from its bytes, as the index takes them), every issue forgotten taken out.
// An issue's pieces are read and packed on another thread while the one before goes into the
// index, which is then one issue behind the catalogue until the next Flush.
class SearchIndexHook : public IssueIndexHook {
  public:
    explicit SearchIndexHook(SearchIndex& index) : index_(index) {}
    ~SearchIndexHook() override;
    SearchIndexHook(const SearchIndexHook&) = delete;
    SearchIndexHook& operator=(const SearchIndexHook&) = delete;

    void Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                 const std::vector<Article>& articles, int fd) override;
    void Forgotten(std::int64_t issue_id) override;
    void Flush() override;

  private:
    struct Pending {
        std::int64_t issue = 0;
        std::future<std::optional<PreparedIssue>> prepared;  // none when unreadable
    };

    SearchIndex& index_;
    std::optional<Pending> pending_;
};

}  // namespace quire
