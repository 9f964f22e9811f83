#include "index/newsletter.h"

#include <cstring>
#include <new>
#include <string_view>

#include "index/phrase_matcher.h"
#include "index/text.h"
#include "platform/ascii.h"

namespace quire {

namespace {

using enum ParseState;

constexpr std::size_t kSectionRuleLength = 72;  // '='
constexpr std::size_t kArticleRuleLength = 70;  // '-'
constexpr char kUnknownAuthor[] = "**Unknown";

bool IsRule(std::string_view line, std::size_t rule_length, char c) {
    if (line.size() != rule_length) {
        return false;
    }
    for (std::size_t i = 0; i < rule_length; ++i) {
        if (line[i] != c) {
            return false;
        }
    }
    return true;
}

// The author named on a byline ("By: Name", "From Name"), or "**Unknown" when the line is no
// byline or names no one. Only blanks and colons are stepped over after the first word.
std::string BylineAuthor(std::string_view line) {
    if (!StartsWithNoCase(line, "by") && !StartsWithNoCase(line, "from")) {
        return kUnknownAuthor;
    }
    const std::size_t gap = line.find_first_of(" :");
    const std::size_t name =
        gap == std::string_view::npos ? gap : line.find_first_not_of(" :", gap);
    return name == std::string_view::npos ? std::string(kUnknownAuthor)
                                          : std::string(line.substr(name));
}

// The author filter compares the name without the address or remark that follows it.
bool IsExcludedAuthor(const std::string& author, const std::vector<NameNode>& authors) {
    LineBuffer scratch;
    std::strncpy(scratch, author.c_str(), kLineChars);
    scratch[kLineChars] = '\0';
    char* cut = FindFirstOf(scratch, ",([;/|!@#%");
    if (*cut != '\0') {
        *cut = '\0';
    }
    TrimRight(" \t", scratch);
    for (const NameNode& entry : authors) {
        if (EqualsNoCase(scratch, entry.text)) {
            return true;
        }
    }
    return false;
}

class Parser {
  public:
    Parser(TextStream& file, std::vector<Section>& sections, std::vector<Article>& articles,
           const FilterLists& filters)
        : file_(file),
          sections_(sections),
          articles_(articles),
          filters_(filters),
          phrases_(filters.phrases) {}

    ParseState Run() {
        sections_.push_back(Section{"Start", 0, 0});
        ParseState state = StartBody;
        bool blank = false;
        LineBuffer buf;
        std::string_view line;
        for (;;) {
            const std::int64_t offset = file_.Tell();
            if (!ReadCleanLineView(file_, buf, &line)) {
                break;
            }
            const bool is_blank = line.empty();
            // Runs of blank lines count as one, and page breaks not at all.
            if (IsSkippedLine(line, blank)) {
                continue;
            }
            blank = is_blank;
            const bool section_rule = IsRule(line, kSectionRuleLength, '=');
            const bool article_rule = IsRule(line, kArticleRuleLength, '-');
            state = Step(state, line, is_blank, section_rule, article_rule, offset);
        }
        if ((state == ArticleBody || state == ArticleExcluded) && !has_author_) {
            articles_.pop_back();
        }
        return state;
    }

  private:
    // line is the cleaned line as a view that the stream's next read invalidates.
    ParseState Step(ParseState state, std::string_view line, bool is_blank, bool section_rule,
                    bool article_rule, std::int64_t offset) {
        switch (state) {
            case StartBody:
                if (section_rule) {
                    return SectionTitle;
                }
                ++sections_.back().lines;
                return StartBody;
            case SectionTitle:
                if (line == "Articles") {
                    // The heading's closing line is read as it stands and dropped.
                    LineBuffer dropped;
                    file_.ReadLine(dropped, kLineBufferSize);
                    return ArticleTitle;
                }
                sections_.push_back(Section{std::string(line), offset, 1});
                return SectionHeading;
            case SectionHeading:
                ++sections_.back().lines;
                return SectionBody;
            case SectionBody:
                if (section_rule) {
                    return SectionTitle;
                }
                ++sections_.back().lines;
                return SectionBody;
            case ArticleTitle:
                if (section_rule) {
                    return SectionTitle;
                }
                if (is_blank) {
                    return ArticleTitle;
                }
                articles_.push_back(Article{std::string(line), std::string(), offset, 1});
                has_author_ = false;
                return ArticleBody;
            case ArticleBody:
                if (article_rule || section_rule) {
                    EndArticle();
                    return article_rule ? ArticleTitle : SectionTitle;
                }
                ++articles_.back().lines;
                return Filter(line, is_blank);
            case ArticleExcluded:
                if (article_rule || section_rule) {
                    EndArticle();
                    return article_rule ? ArticleTitle : SectionTitle;
                }
                return ArticleExcluded;
        }
        return state;
    }

    // Takes the author from the first non-blank line after the title, then hides the article
    // if its author or any line after its title is on a filter list.
    ParseState Filter(std::string_view line, bool is_blank) {
        if (is_blank) {
            return ArticleBody;
        }
        if (has_author_ && !wants_phrases_) {
            return ArticleBody;
        }
        Article& article = articles_.back();
        if (!has_author_) {
            article.author = BylineAuthor(line);
            has_author_ = true;
            if (!filters_.authors.empty() && IsExcludedAuthor(article.author, filters_.authors)) {
                return Exclude(article);
            }
        }
        if (wants_phrases_ && phrases_.FindsAny(line)) {
            return Exclude(article);
        }
        return ArticleBody;
    }

    ParseState Exclude(Article& article) {
        article.author.clear();
        article.author.shrink_to_fit();
        has_author_ = false;
        return ArticleExcluded;
    }

    // An article without an author (hidden, or with nothing after its title) is dropped when
    // it ends.
    void EndArticle() {
        if (!has_author_) {
            articles_.pop_back();
        }
    }

    TextStream& file_;
    std::vector<Section>& sections_;
    std::vector<Article>& articles_;
    const FilterLists& filters_;
    const PhraseMatcher phrases_;  // the excluded phrases, looked for in one pass per line
    const bool wants_phrases_ = !filters_.phrases.empty();
    bool has_author_ = false;  // whether the current (always the last) article has an author
};

}  // namespace

ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters) {
    try {
        return ParseResult{.state = Parser(file, sections, articles, filters).Run()};
    } catch (const std::bad_alloc&) {
        return ParseResult{.out_of_memory = true};
    }
}

}  // namespace quire
