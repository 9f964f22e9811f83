#include "index/newsletter.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "index/phrase_matcher.h"
#include "index/text.h"
#include "platform/ascii.h"

namespace quire {

namespace {

using enum ParseState;

constexpr char kUnknownAuthor[] = "**Unknown";
constexpr char kRegionHeading[] = "Articles";

// The bytes that may begin a cleaned line that is a rule or a page break, or that a read's
// cleaning could change past its first blanks (a lone CR): any other byte first after the
// blanks makes the line neither blank nor a rule nor skipped.
constexpr auto kMayBeRule = [] {
    std::array<bool, 256> may{};
    may['='] = may['-'] = may['\f'] = may['\r'] = true;
    return may;
}();

// How many blanks and tabs a read begins with. Eight bytes are looked at at once, whatever
// the read's length: every read lies in a buffer with room after it.
inline std::size_t LeadingBlanks(const char* data, std::size_t length) {
    std::size_t lead = BlanksInWord(data);
    if (lead == 8) {
        while (lead < length && (data[lead] == ' ' || data[lead] == '\t')) {
            ++lead;
        }
    }
    return std::min(lead, length);
}

// The lengths a box's rules of '=' may have. A physical line of 80 or more '=' arrives as a
// read of 80 and the rest, so it never boxes a heading.
constexpr std::size_t kShortestBox = 40;
constexpr std::size_t kLongestBox = 79;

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

// The length of a cleaned line that is a rule of '=' long enough to box a heading, or 0.
// Every section rule is such a line.
std::size_t EqualsRuleLength(std::string_view line) {
    if (line.size() < kShortestBox || line.size() > kLongestBox || line[0] != '=') {
        return 0;
    }
    return IsRule(line, line.size(), '=') ? line.size() : 0;
}

// Notes, read by read, the boxed headings of a file: a rule of '=' that the read after next
// repeats (rule, title, rule). Every read counts, skipped lines and the line dropped after the
// region heading included, so the finding does not hang on the layout it decides.
class BoxFinder {
  public:
    // rule: what EqualsRuleLength gives for the read.
    void Note(std::size_t rule) {
        if (rule != 0 && rule == two_back_) {
            if (first_ == 0) {
                first_ = rule;
            }
            usual_ = usual_ || rule == kUsualLayout.section_rule;
        }
        two_back_ = one_back_;
        one_back_ = rule;
    }

    // A 72 box anywhere, or no box at all, keeps the usual layout; otherwise the first box
    // sets the rules.
    NewsletterLayout Layout() const {
        if (first_ == 0 || usual_) {
            return kUsualLayout;
        }
        return NewsletterLayout{
            .section_rule = first_, .article_rule = first_, .region_heading_any_case = true};
    }

  private:
    std::size_t one_back_ = 0;
    std::size_t two_back_ = 0;
    std::size_t first_ = 0;  // length of the first box, 0 until one is found
    bool usual_ = false;     // whether a box of the usual layout's length was found
};

// A section or an article as it is first met: no author, no checkpoints yet.
template <class P>
P NewPiece(std::string_view title, std::int64_t offset, std::int64_t lines) {
    P piece;
    piece.title = title;
    piece.offset = offset;
    piece.lines = lines;
    return piece;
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

// Copies the name the author filter compares into scratch.
void CutAuthor(const std::string& author, LineBuffer& scratch) {
    std::strncpy(scratch, author.c_str(), kLineChars);
    scratch[kLineChars] = '\0';
    char* cut = FindFirstOf(scratch, ",([;/|!@#%");
    if (*cut != '\0') {
        *cut = '\0';
    }
    TrimRight(" \t", scratch);
}

// The author filter compares the name without the address or remark that follows it.
bool IsExcludedAuthor(const std::string& author, const std::vector<NameNode>& authors) {
    LineBuffer scratch;
    CutAuthor(author, scratch);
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
           const FilterLists& filters, const PhraseMatcher& phrases, const NewsletterLayout& layout)
        : file_(file),
          sections_(sections),
          articles_(articles),
          filters_(filters),
          phrases_(phrases),
          layout_(layout) {}

    // The boxed headings of every read so far.
    const BoxFinder& Boxes() const { return boxes_; }

    ParseState Run() {
        sections_.push_back(NewPiece<Section>("Start", 0, 0));
        state_ = StartBody;
        blank_ = false;
        Counting();
        LineBuffer buf;
        // The count of the piece whose lines are only counted, *sink_, and the blank flag,
        // kept here meanwhile, so that a line of the body costs no store.
        std::int64_t counted = *sink_;
        bool blank = false;
        // Each read is looked at only as far as the rules need: in a piece's body, a line
        // whose first byte that is no blank cannot begin a rule or a page break is counted
        // and looked at no further.
        while (file_.ReadLines(buf, [&](const TextStream::LineRead& read) {
            const std::size_t lead = LeadingBlanks(read.data, read.length);
            const bool is_blank = lead == read.length;
            // Past a blank read's end stands its line end or the buffer's room, never a byte
            // that matters: whether the line is plain is told without a branch.
            const bool plain =
                is_blank | !kMayBeRule[static_cast<unsigned char>(read.data[lead])];
            // A line of an article body with the phrases in it goes the whole way, which hides
            // the article.
            if ((counting_ & plain) &&
                !(testing_phrases_ && !is_blank &&
                  phrases_.FindsAny(CleanLineView(read.data, read.length)))) {
                boxes_.Note(0);
                // Runs of blank lines count as one.
                const bool taken = !(is_blank && blank);
                if (taken & (counted % LineCheckpoints::kStride == 0) & (counted > 0)) {
                    NoteCheckpoint(read.at);
                }
                counted += static_cast<std::int64_t>(taken);
                blank = is_blank;
                return true;
            }
            *sink_ = counted;
            blank_ = blank;
            const bool went_on = Take(read);
            blank = blank_;
            Counting();
            counted = *sink_;
            return went_on;
        })) {
        }
        *sink_ = counted;
        if (state_ == ArticleBody && !has_author_) {
            articles_.pop_back();
        }
        return state_;
    }

  private:
    // Whether the state takes the next lines without looking at them past their first bytes
    // (a body whose lines are only counted, or passed over), and where it counts them.
    void Counting() {
        testing_phrases_ = false;
        switch (state_) {
            case StartBody:
            case SectionBody:
                counting_ = true;
                sink_ = &sections_.back().lines;
                return;
            case ArticleBody:
                // The byline is looked for in the line itself; the phrases in every line.
                counting_ = has_author_;
                testing_phrases_ = wants_phrases_;
                sink_ = &articles_.back().lines;
                return;
            case ArticleExcluded:
                // A hidden article keeps the count it has unfiltered.
                counting_ = true;
                sink_ = &articles_.back().lines;
                return;
            default:
                counting_ = false;
                sink_ = &passed_over_;
                return;
        }
    }

    // Counts a line of piece that begins at at, noting it as a checkpoint where one falls.
    template <class P>
    void Count(P& piece, LineCheckpoints*& building, std::int64_t at) {
        if (piece.lines > 0 && piece.lines % LineCheckpoints::kStride == 0) {
            Note(piece, building, at);
        }
        ++piece.lines;
    }

    template <class P>
    [[gnu::noinline]] static void Note(P& piece, LineCheckpoints*& building, std::int64_t at) {
        if (building == nullptr) {
            auto made = std::make_shared<LineCheckpoints>();
            building = made.get();
            piece.checkpoints = std::move(made);
        }
        building->Add(piece.offset, at);
    }

    // A checkpoint of the piece whose lines are only counted.
    void NoteCheckpoint(std::int64_t at) {
        if (state_ == ArticleBody || state_ == ArticleExcluded) {
            Note(articles_.back(), article_checkpoints_, at);
        } else {
            Note(sections_.back(), section_checkpoints_, at);
        }
    }

    // Steps the state by one read, looked at whole; false when the stream was read on.
    [[gnu::noinline]] bool Take(const TextStream::LineRead& read) {
        const std::string_view line = CleanLineView(read.data, read.length);
        const std::size_t equals_rule = EqualsRuleLength(line);
        boxes_.Note(equals_rule);
        const bool is_blank = line.empty();
        // Runs of blank lines count as one, and page breaks not at all.
        if (IsSkippedLine(line, blank_)) {
            return true;
        }
        blank_ = is_blank;
        const bool section_rule = equals_rule == layout_.section_rule;
        const bool article_rule = IsRule(line, layout_.article_rule, '-');
        dropped_ = false;
        state_ = Step(state_, line, is_blank, section_rule, article_rule, read.at);
        return !dropped_;
    }

    // line is the cleaned line as a view that the stream's next read invalidates.
    ParseState Step(ParseState state, std::string_view line, bool is_blank, bool section_rule,
                    bool article_rule, std::int64_t offset) {
        switch (state) {
            case StartBody:
                if (section_rule) {
                    return SectionTitle;
                }
                Count(sections_.back(), section_checkpoints_, offset);
                return StartBody;
            case SectionTitle:
                if (IsRegionHeading(line)) {
                    DropLine();
                    return ArticleTitle;
                }
                sections_.push_back(NewPiece<Section>(line, offset, 1));
                section_checkpoints_ = nullptr;
                return SectionHeading;
            case SectionHeading:
                Count(sections_.back(), section_checkpoints_, offset);
                return SectionBody;
            case SectionBody:
                if (section_rule) {
                    return SectionTitle;
                }
                Count(sections_.back(), section_checkpoints_, offset);
                return SectionBody;
            case ArticleTitle:
                if (section_rule) {
                    return SectionTitle;
                }
                if (is_blank) {
                    return ArticleTitle;
                }
                articles_.push_back(NewPiece<Article>(line, offset, 1));
                has_author_ = false;
                article_checkpoints_ = nullptr;
                return ArticleBody;
            case ArticleBody:
                if (article_rule || section_rule) {
                    EndArticle();
                    return article_rule ? ArticleTitle : SectionTitle;
                }
                Count(articles_.back(), article_checkpoints_, offset);
                return Filter(line, is_blank);
            case ArticleExcluded:
                if (article_rule || section_rule) {
                    return article_rule ? ArticleTitle : SectionTitle;
                }
                Count(articles_.back(), article_checkpoints_, offset);
                return ArticleExcluded;
        }
        return state;
    }

    bool IsRegionHeading(std::string_view line) const {
        return layout_.region_heading_any_case ? EqualsNoCase(line, kRegionHeading)
                                               : line == kRegionHeading;
    }

    // The region heading's closing line is read as it stands and dropped; for the boxes it
    // is a read like any other.
    void DropLine() {
        dropped_ = true;
        LineBuffer dropped;
        if (file_.ReadLine(dropped, kLineBufferSize) != nullptr) {
            boxes_.Note(EqualsRuleLength(CleanLineView(dropped, std::strlen(dropped))));
        }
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

    // A hidden article is read on to its end, so that it keeps the line count it has
    // unfiltered, but its lines are tested no more.
    ParseState Exclude(Article& article) {
        article.hidden = true;
        return ArticleExcluded;
    }

    // An article without an author (nothing but blank lines after its title) is dropped when
    // it ends.
    void EndArticle() {
        if (!has_author_) {
            articles_.pop_back();
            article_checkpoints_ = nullptr;
        }
    }

    TextStream& file_;
    std::vector<Section>& sections_;
    std::vector<Article>& articles_;
    const FilterLists& filters_;
    const PhraseMatcher& phrases_;  // the excluded phrases, looked for in one pass per line
    const NewsletterLayout layout_;
    BoxFinder boxes_;
    const bool wants_phrases_ = !filters_.phrases.empty();
    bool has_author_ = false;  // whether the current (always the last) article has an author
    ParseState state_ = StartBody;
    bool blank_ = false;     // whether the last line taken was blank
    bool dropped_ = false;   // whether the last step read a line of its own
    bool counting_ = false;  // see Counting
    bool testing_phrases_ = false;  // whether the lines counted are looked for phrases
    std::int64_t* sink_ = nullptr;
    std::int64_t passed_over_ = 0;  // the lines no piece counts
    // The checkpoints of the last section and the last article while they are counted.
    LineCheckpoints* section_checkpoints_ = nullptr;
    LineCheckpoints* article_checkpoints_ = nullptr;
};

}  // namespace

ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters) {
    try {
        // Most newsletters are in the usual layout, and reading one in it tells which layout
        // the file has: only a file boxed otherwise is read a second time, by its own rules.
        const std::int64_t start = file.Tell();
        const PhraseMatcher phrases(filters.phrases);
        Parser usual(file, sections, articles, filters, phrases, kUsualLayout);
        const ParseState state = usual.Run();
        const NewsletterLayout layout = usual.Boxes().Layout();
        if (layout == kUsualLayout) {
            return ParseResult{.state = state, .layout = layout};
        }
        sections.clear();
        articles.clear();
        file.Seek(start);
        return ParseResult{
            .state = Parser(file, sections, articles, filters, phrases, layout).Run(),
            .layout = layout};
    } catch (const std::bad_alloc&) {
        return ParseResult{.out_of_memory = true};
    }
}

std::string ComparedAuthor(const std::string& author) {
    LineBuffer scratch;
    CutAuthor(author, scratch);
    return scratch;
}

std::string SectionLine(const Section& section) {
    return section.title + " (" + std::to_string(section.lines) + ")";
}

std::string ArticleLine(const Article& article) {
    return "\"" + article.title + "\" by " + article.author + " (" + std::to_string(article.lines) +
           ")";
}

}  // namespace quire
