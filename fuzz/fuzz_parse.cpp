// Parses the input as a newsletter and checks the index against the file: where each piece
// starts, how many lines it has, who wrote each article, and what the filter lists hid.
//
// Input: byte 0 picks the stream's buffer size (bits 0-3), the filter lists (bits 4-5:
// none, a fixed pair of lists, lists loaded from a QUIRE.INI text that runs from byte 1 up to
// the first NUL byte, or both), whether the file is also read ahead in blocks of the buffer's
// size on two threads, which must give the same index to the checkpoints (bit 6), and which
// kernel the processor supports marks the blocks (bit 7). The rest is the newsletter.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "fuzz_support.h"
#include "index/newsletter.h"
#include "index/text.h"
#include "platform/line_marks.h"
#include "platform/text_stream.h"

namespace {

using quire::Article;
using quire::FilterLists;
using quire::NameNode;
using quire::Section;
using quire::TextStream;
using quire::fuzz::MemFile;

constexpr std::size_t kBufferSizes[] = {2,  3,  4,  5,  7,  8,   13,  16,
                                        40, 64, 80, 81, 82, 160, 512, 2048};
constexpr char kUnknownAuthor[] = "**Unknown";

bool Same(const Section& a, const Section& b) {
    return a.title == b.title && a.offset == b.offset && a.lines == b.lines;
}
bool Same(const Article& a, const Article& b) {
    return a.title == b.title && a.author == b.author && a.offset == b.offset && a.lines == b.lines;
}

bool SameCheckpoints(const quire::LineCheckpoints* a, const quire::LineCheckpoints* b,
                     std::int64_t offset) {
    const std::size_t count = a == nullptr ? 0 : a->count();
    if (count != (b == nullptr ? 0 : b->count())) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (a->At(offset, i) != b->At(offset, i)) {
            return false;
        }
    }
    return true;
}

bool IsRuleOf(const std::string& line, std::size_t length, char c) {
    return line.size() == length && line.find_first_not_of(c) == std::string::npos;
}
bool IsSectionRule(const std::string& line, const quire::NewsletterLayout& layout) {
    return IsRuleOf(line, layout.section_rule, '=');
}
bool IsArticleRule(const std::string& line, const quire::NewsletterLayout& layout) {
    return IsRuleOf(line, layout.article_rule, '-');
}

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

bool ContainsNoCase(const std::string& text, const std::string& phrase) {
    if (phrase.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + phrase.size() <= text.size(); ++i) {
        if (EqualNoCase(text.substr(i, phrase.size()), phrase)) {
            return true;
        }
    }
    return false;
}

// Whether the author filter hides this author: the name is compared without what follows it
// from the first of ",([;/|!@#%" on, and without the blanks and tabs before that.
bool AuthorListed(const std::string& author, const std::vector<NameNode>& authors) {
    std::string name = author.substr(0, quire::kLineChars);
    name = name.substr(0, name.find_first_of(",([;/|!@#%"));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.pop_back();
    }
    for (const NameNode& entry : authors) {
        if (EqualNoCase(name, entry.text)) {
            return true;
        }
    }
    return false;
}

bool PhraseListed(const std::string& line, const std::vector<NameNode>& phrases) {
    for (const NameNode& entry : phrases) {
        if (ContainsNoCase(line, entry.text)) {
            return true;
        }
    }
    return false;
}

// Up to max_lines lines met reading from offset with a clear blank flag, leaving out what the
// parser leaves out: a blank line after a blank line, and a line starting with a form feed.
std::vector<std::string> Reread(TextStream& stream, std::int64_t offset, std::int64_t max_lines) {
    std::vector<std::string> lines;
    QUIRE_CHECK(stream.Seek(offset));
    bool blank = false;
    quire::LineBuffer buf;
    std::size_t length = 0;
    while (static_cast<std::int64_t>(lines.size()) < max_lines &&
           quire::ReadCleanLine(stream, buf, &length)) {
        QUIRE_CHECK(length == std::strlen(buf));
        const bool is_blank = length == 0;
        if ((is_blank && blank) || buf[0] == '\f') {
            continue;
        }
        blank = is_blank;
        lines.emplace_back(buf, length);
    }
    return lines;
}

struct Index {
    quire::ParseState result = quire::ParseState::StartBody;
    quire::NewsletterLayout layout;
    std::vector<Section> sections;
    std::vector<Article> articles;
};

// The same index to the checkpoints and the hidden marks.
bool SameIndex(const Index& a, const Index& b) {
    if (a.result != b.result || !(a.layout == b.layout) || a.sections.size() != b.sections.size() ||
        a.articles.size() != b.articles.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        if (!Same(a.sections[i], b.sections[i]) ||
            !SameCheckpoints(a.sections[i].checkpoints.get(), b.sections[i].checkpoints.get(),
                             a.sections[i].offset)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.articles.size(); ++i) {
        if (!Same(a.articles[i], b.articles[i]) || a.articles[i].hidden != b.articles[i].hidden ||
            !SameCheckpoints(a.articles[i].checkpoints.get(), b.articles[i].checkpoints.get(),
                             a.articles[i].offset)) {
            return false;
        }
    }
    return true;
}

// The stream alone, whatever the file's size.
constexpr quire::IndexReading kStreamAlone{.ahead_from = INT64_MAX};

Index Parse(const std::string& path, std::size_t buffer_size, const FilterLists& filters,
            std::int64_t file_size, const quire::IndexReading& reading = kStreamAlone) {
    TextStream stream;
    QUIRE_CHECK(stream.Open(path, buffer_size));
    Index index;
    const quire::ParseResult result =
        quire::ParseNewsletter(stream, index.sections, index.articles, filters, reading);
    QUIRE_CHECK(!result.out_of_memory);
    index.result = result.state;
    index.layout = result.layout;
    // The parser reads to the end of the input and never beyond the file.
    QUIRE_CHECK(stream.Eof());
    QUIRE_CHECK(!stream.Error());
    QUIRE_CHECK(stream.Tell() >= 0 && stream.Tell() <= file_size);
    return index;
}

// The invariants of one index, held against the file it came from.
void CheckIndex(const Index& index, TextStream& stream, std::int64_t file_size,
                const FilterLists& filters) {
    QUIRE_CHECK(!index.sections.empty());
    const Section& start = index.sections.front();
    QUIRE_CHECK(start.title == "Start");
    QUIRE_CHECK(start.offset == 0);
    QUIRE_CHECK(start.lines >= 0);

    std::int64_t last = -1;
    for (std::size_t i = 0; i < index.sections.size(); ++i) {
        const Section& s = index.sections[i];
        QUIRE_CHECK(s.offset > last);
        last = s.offset;
        if (i > 0) {
            QUIRE_CHECK(s.offset < file_size);
            QUIRE_CHECK(s.lines >= 1);
        }
        const std::vector<std::string> lines = Reread(stream, s.offset, s.lines + 1);
        QUIRE_CHECK(static_cast<std::int64_t>(lines.size()) >= s.lines);
        if (i > 0) {
            QUIRE_CHECK(lines.front() == s.title);
        }
        // A section runs up to the next section rule or the end of the input.
        if (static_cast<std::int64_t>(lines.size()) > s.lines) {
            QUIRE_CHECK(IsSectionRule(lines.back(), index.layout));
        }
    }

    last = -1;
    for (const Article& a : index.articles) {
        QUIRE_CHECK(a.offset > last);
        QUIRE_CHECK(a.offset >= 0 && a.offset < file_size);
        last = a.offset;
        QUIRE_CHECK(a.lines >= 1);
        QUIRE_CHECK(!a.author.empty());
        const std::vector<std::string> lines = Reread(stream, a.offset, a.lines + 1);
        QUIRE_CHECK(static_cast<std::int64_t>(lines.size()) >= a.lines);
        QUIRE_CHECK(lines.front() == a.title);
        if (static_cast<std::int64_t>(lines.size()) > a.lines) {
            QUIRE_CHECK(IsSectionRule(lines.back(), index.layout) ||
                        IsArticleRule(lines.back(), index.layout));
        }
        // The author comes from the first non-blank line after the title.
        const std::string* byline = nullptr;
        for (std::int64_t k = 1; k < a.lines; ++k) {
            const std::string& line = lines[static_cast<std::size_t>(k)];
            if (byline == nullptr && !line.empty()) {
                byline = &line;
            }
            // A shown article holds no excluded phrase after its title.
            QUIRE_CHECK(a.hidden || !PhraseListed(line, filters.phrases));
        }
        QUIRE_CHECK(byline != nullptr);
        QUIRE_CHECK(
            a.author == kUnknownAuthor ||
            (byline->size() >= a.author.size() &&
             byline->compare(byline->size() - a.author.size(), std::string::npos, a.author) == 0));
        QUIRE_CHECK(a.hidden || !AuthorListed(a.author, filters.authors));
    }
}

// An article hidden by the filters: its author is listed, or a line after its title holds a
// listed phrase.
bool Hidden(const Article& a, TextStream& stream, const FilterLists& filters) {
    if (AuthorListed(a.author, filters.authors)) {
        return true;
    }
    const std::vector<std::string> lines = Reread(stream, a.offset, a.lines);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (PhraseListed(lines[k], filters.phrases)) {
            return true;
        }
    }
    return false;
}

FilterLists FixedLists() {
    FilterLists f;
    f.authors = {NameNode{"Ann Author"}, NameNode{"Bob Byline"}};
    f.phrases = {NameNode{"money"}, NameNode{"free offer"}};
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemFile mem;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::size_t buffer_size = kBufferSizes[control & 0x0F];
    const int lists = (control >> 4) & 3;
    const auto kernels = quire::SupportedMarkKernels();
    const quire::UseMarkKernel kernel(kernels[(control >> 7) % kernels.size()]);
    const std::uint8_t* text = data + 1;
    std::size_t text_size = size - 1;

    FilterLists filters;
    if (lists & 2) {
        const void* nul = std::memchr(text, '\0', text_size);
        if (nul != nullptr) {
            const std::size_t ini_size =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text);
            TextStream ini;
            QUIRE_CHECK(ini.Open(mem.Write(text, ini_size)));
            quire::Config config;
            quire::LoadConfig(&ini, quire::PlatformMode::kRealMode, config);
            filters = config.filters;
            text += ini_size + 1;
            text_size -= ini_size + 1;
        }
    }
    if (lists & 1) {
        const FilterLists fixed = FixedLists();
        filters.authors.insert(filters.authors.end(), fixed.authors.begin(), fixed.authors.end());
        filters.phrases.insert(filters.phrases.end(), fixed.phrases.begin(), fixed.phrases.end());
    }

    const std::string& path = mem.Write(text, text_size);
    const std::int64_t file_size = static_cast<std::int64_t>(text_size);
    const Index filtered = Parse(path, buffer_size, filters, file_size);
    const Index plain = Parse(path, TextStream::kDefaultBufferSize, FilterLists{}, file_size);
    if (control & 0x40) {
        const quire::IndexReading ahead{.ahead_from = 0,
                                        .ahead = {.block = buffer_size, .threads = 2}};
        QUIRE_CHECK(SameIndex(Parse(path, buffer_size, filters, file_size, ahead), filtered));
    }

    TextStream stream;
    QUIRE_CHECK(stream.Open(path, buffer_size));
    CheckIndex(filtered, stream, file_size, filters);
    CheckIndex(plain, stream, file_size, FilterLists{});

    // The filters and the buffer size change nothing but which articles are hidden: the same
    // sections, the same end state (hiding the last article ends in its excluded state), the
    // same articles, and the hidden ones exactly those the filters hide.
    QUIRE_CHECK(filtered.layout == plain.layout);
    QUIRE_CHECK(filtered.sections.size() == plain.sections.size());
    for (std::size_t i = 0; i < plain.sections.size(); ++i) {
        QUIRE_CHECK(Same(filtered.sections[i], plain.sections[i]));
    }
    QUIRE_CHECK(filtered.result == plain.result ||
                (filtered.result == quire::ParseState::ArticleExcluded &&
                 plain.result == quire::ParseState::ArticleBody));
    QUIRE_CHECK(filtered.articles.size() == plain.articles.size());
    for (std::size_t i = 0; i < plain.articles.size(); ++i) {
        const Article& a = plain.articles[i];
        QUIRE_CHECK(!a.hidden);
        QUIRE_CHECK(Same(filtered.articles[i], a));
        QUIRE_CHECK(filtered.articles[i].hidden == Hidden(a, stream, filters));
    }
    return 0;
}
