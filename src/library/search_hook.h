#pragma once

#include "library/catalogue.h"
#include "library/search_index.h"

namespace quire {

// Fills the search index in the library's indexing pass: every issue read is indexed (its
// pieces read again from its bytes, as the index takes them), every issue forgotten taken out.
class SearchIndexHook : public IssueIndexHook {
  public:
    explicit SearchIndexHook(SearchIndex& index) : index_(index) {}

    void Indexed(std::int64_t issue_id, const std::vector<Section>& sections,
                 const std::vector<Article>& articles, int fd) override;
    void Forgotten(std::int64_t issue_id) override;

  private:
    SearchIndex& index_;
};

}  // namespace quire
