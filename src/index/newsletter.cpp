#include "index/newsletter.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string_view>

#include "index/text.h"

namespace quire {

namespace {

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
std::string BylineAuthor(const char* line) {
    if (::strncasecmp(line, "by", 2) != 0 && ::strncasecmp(line, "from", 4) != 0) {
        return kUnknownAuthor;
    }
    const char* p = line;
    while (*p != '\0' && *p != ' ' && *p != ':') {
        ++p;
    }
    while (*p == ' ' || *p == ':') {
        ++p;
    }
    return *p == '\0' ? std::string(kUnknownAuthor) : std::string(p);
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
        if (::strcasecmp(scratch, entry.text.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

bool HasExcludedPhrase(char* line, const std::vector<NameNode>& phrases) {
    for (const NameNode& entry : phrases) {
        if (FindNoCase(line, entry.text.c_str()) != nullptr) {
            return true;
        }
    }
    return false;
}

class Parser {
  public:
    Parser(TextStream& file, std::vector<Section>& sections, std::vector<Article>& articles,
           const FilterLists& filters)
        : file_(file), sections_(sections), articles_(articles), filters_(filters) {}

    int Run() {
        sections_.push_back(Section{"Start", 0, 0});
        int state = StartBody;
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
    int Step(int state, std::string_view line, bool is_blank, bool section_rule, bool article_rule,
             std::int64_t offset) {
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
    int Filter(std::string_view view, bool is_blank) {
        if (is_blank) {
            return ArticleBody;
        }
        if (has_author_ && !wants_phrases_) {
            return ArticleBody;
        }
        // The byline and phrase tests read a terminated string; a cleaned line fits the buffer.
        LineBuffer line;
        std::memcpy(line, view.data(), view.size());
        line[view.size()] = '\0';
        Article& article = articles_.back();
        if (!has_author_) {
            article.author = BylineAuthor(line);
            has_author_ = true;
            if (!filters_.authors.empty() && IsExcludedAuthor(article.author, filters_.authors)) {
                return Exclude(article);
            }
        }
        if (wants_phrases_ && HasExcludedPhrase(line, filters_.phrases)) {
            return Exclude(article);
        }
        return ArticleBody;
    }

    int Exclude(Article& article) {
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
    const bool wants_phrases_ = !filters_.phrases.empty();
    bool has_author_ = false;  // whether the current (always the last) article has an author
};

}  // namespace

int ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                    std::vector<Article>& articles, const FilterLists& filters) {
    try {
        return Parser(file, sections, articles, filters).Run();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

}  // namespace quire
