#include "index/newsletter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "index/phrase_matcher.h"
#include "index/text.h"
#include "platform/ascii.h"
#include "platform/bit_words.h"
#include "platform/read_ahead.h"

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

// What a first look at a read tells: whether it is blank, and whether it is plain, neither
// blank nor a possible rule or page break: a plain read of a piece's body is only counted.
struct ReadKind {
    bool blank;
    bool plain;
};

inline ReadKind LookAt(const char* data, std::size_t length) {
    const std::size_t lead = LeadingBlanks(data, length);
    const bool blank = lead == length;
    // Past a blank read's end stands its line end or the buffer's room, never a byte that
    // matters: whether the line is plain is told without a branch.
    return {blank, static_cast<bool>(blank | !kMayBeRule[static_cast<unsigned char>(data[lead])])};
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

    // As many reads that are no rule of '=' as count.
    void NoteOthers(std::size_t count) {
        if (count >= 2) {
            two_back_ = one_back_ = 0;
        } else if (count == 1) {
            Note(0);
        }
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

    // Reads the newsletter from the stream's place to its end; with ahead, the blocks that
    // threads of their own read and classify ahead of it, so far as they settle the reads.
    ParseState Run(const ReadAhead::Options* ahead) {
        sections_.push_back(NewPiece<Section>("Start", 0, 0));
        state_ = StartBody;
        blank_ = false;
        Counting();
        // The count of the piece whose lines are only counted, *sink_, and the blank flag,
        // kept here meanwhile, so that a line of the body costs no store.
        std::int64_t counted = *sink_;
        bool blank = false;
        if (ahead != nullptr) {
            ReadAheadBlocks(*ahead, counted, blank);
        }
        LineBuffer buf;
        while (file_.ReadLines(buf, [&](const TextStream::LineRead& read) {
            OnRead(read, counted, blank);
            return true;
        })) {
        }
        *sink_ = counted;
        if (state_ == ArticleBody && !has_author_) {
            articles_.pop_back();
        }
        return state_;
    }

  private:
    // What the threads reading ahead note of each block's reads, as the parser's first look
    // at each would tell it: where each read begins, which are blank, which are taken (not a
    // blank right after a blank), how many of both lie before each word of the block, and the
    // reads that are not plain (a possible rule or page break, or a line with a phrase in it),
    // which end the runs of reads a body's count takes at once.
    // Of cache lines of its own: the threads read it at every read, and the parser's own
    // variables, which it writes as often, must not share a line with it.
    class alignas(64) BlockNotes final : public ReadVisitor {
      public:
        struct Notable {
            std::uint32_t at;
            bool after_blank;  // the read before it is blank
        };
        // A slot's own cache lines: the threads write other slots' notes while the reader
        // reads these.
        struct alignas(64) Notes {
            std::vector<std::uint64_t> starts;
            std::vector<std::uint64_t> blanks;
            std::vector<std::uint64_t> taken;
            std::vector<std::uint32_t> starts_before;  // per word: set bits of starts before it
            std::vector<std::uint32_t> taken_before;
            std::vector<Notable> notable;
            bool last_blank = false;  // the last read walked is blank
            bool failed = false;      // memory ran out while the block was noted
            // The reads from here on were not searched for phrases (their block held many):
            // the parser searches those it needs itself. tested_blank: whether the read
            // before this place is blank.
            std::size_t tested_to = 0;
            bool tested_blank = false;
        };

        explicit BlockNotes(const PhraseMatcher* phrases) : phrases_(phrases) {}

        const Notes& Of(std::size_t slot) const { return notes_[slot]; }

        void Prepare(std::size_t slots, std::size_t block_bytes) override {
            words_ = block_bytes / 64 + 2;
            notes_.resize(slots);
            for (Notes& n : notes_) {
                n.starts.assign(words_, 0);
                n.blanks.assign(words_, 0);
                n.taken.assign(words_, 0);
                n.starts_before.assign(words_, 0);
                n.taken_before.assign(words_, 0);
            }
        }

        void Walk(ReadAhead::Block& block, bool first) override {
            Notes& n = notes_[block.slot];
            n.notable.clear();
            n.failed = false;
            // The bits of one word are gathered, then stored once.
            std::size_t word = 0;
            std::uint64_t starts = 0;
            std::uint64_t blanks = 0;
            std::uint64_t taken = 0;
            bool blank = false;  // the read before is blank
            unsigned found = 0;  // reads with a phrase in them
            n.tested_to = ReadAhead::kNone;
            const auto store = [&](std::size_t w) {
                n.starts[w] = starts;
                n.blanks[w] = blanks;
                n.taken[w] = taken;
                starts = blanks = taken = 0;
            };
            WalkReads(block, first, [&](std::size_t at, const char* data, std::size_t length) {
                const ReadKind kind = LookAt(data, length);
                bool plain = kind.plain;
                if (plain && !kind.blank && phrases_ != nullptr && n.tested_to == ReadAhead::kNone) {
                    if (found == kMostFound) {
                        // Where phrases occur this often, most articles are hidden at their
                        // first lines: searching every line here would cost more than it saves.
                        n.tested_to = at;
                        n.tested_blank = blank;
                    } else if (phrases_->FindsAny(CleanLineView(data, length))) {
                        plain = false;
                        ++found;
                    }
                }
                if ((at >> 6) != word) {
                    store(word);
                    for (++word; word < (at >> 6); ++word) {
                        store(word);
                    }
                }
                const std::uint64_t bit = std::uint64_t{1} << (at & 63);
                starts |= bit;
                blanks |= kind.blank ? bit : 0;
                taken |= kind.blank && blank ? 0 : bit;
                if (!plain) {
                    Notice(n, Notable{static_cast<std::uint32_t>(at), blank});
                }
                blank = kind.blank;
            });
            for (; word < words_; ++word) {
                store(word);
            }
            n.last_blank = blank;
            if (n.tested_to == ReadAhead::kNone) {
                n.tested_to = block.own;
                n.tested_blank = blank;
            }
            std::uint32_t starts_before = 0;
            std::uint32_t taken_before = 0;
            for (std::size_t w = 0; w < words_; ++w) {
                n.starts_before[w] = starts_before;
                n.taken_before[w] = taken_before;
                starts_before += static_cast<std::uint32_t>(OnesIn(n.starts[w]));
                taken_before += static_cast<std::uint32_t>(OnesIn(n.taken[w]));
            }
        }

      private:
        // Reads with a phrase in them after which a block's reads are searched no more.
        static constexpr unsigned kMostFound = 4;

        // Out of line: a read that is not plain is rare, and its list may have to grow.
        [[gnu::noinline]] static void Notice(Notes& n, Notable notable) {
            try {
                n.notable.push_back(notable);
            } catch (const std::bad_alloc&) {
                n.failed = true;  // the reader reads this block's reads by the stream
            }
        }

        const PhraseMatcher* phrases_;  // null when no phrase is excluded
        std::size_t words_ = 0;
        std::vector<Notes> notes_;  // one a slot
    };

    // One read: counted at once where the state only counts and the read is plain, else
    // taken whole. counted and blank stand for *sink_ and blank_ meanwhile.
    [[gnu::always_inline]] inline void OnRead(const TextStream::LineRead& read,
                                              std::int64_t& counted, bool& blank) {
        const ReadKind kind = LookAt(read.data, read.length);
        // A line of an article body with the phrases in it goes the whole way, which hides the
        // article.
        if ((counting_ & kind.plain) &&
            !(testing_phrases_ && !kind.blank &&
              phrases_.FindsAny(CleanLineView(read.data, read.length)))) {
            boxes_.Note(0);
            // Runs of blank lines count as one.
            const bool taken = !(kind.blank && blank);
            if (taken & (counted % LineCheckpoints::kStride == 0) & (counted > 0)) {
                NoteCheckpoint(read.at);
            }
            counted += static_cast<std::int64_t>(taken);
            blank = kind.blank;
            return;
        }
        *sink_ = counted;
        blank_ = blank;
        Take(read);
        blank = blank_;
        Counting();
        counted = *sink_;
    }

    // Walks the blocks read ahead while they settle the reads, leaving the stream at the
    // first read they did not: a NUL, a Ctrl-Z, a read error or the file's last line, which
    // the stream reads as it always does.
    void ReadAheadBlocks(const ReadAhead::Options& options, std::int64_t& counted, bool& blank) {
        std::int64_t pos = file_.Tell();
        {
            BlockNotes notes(wants_phrases_ ? &phrases_ : nullptr);
            ReadAhead ahead(file_.Descriptor(), pos, notes, options);
            for (const ReadAhead::Block* block = ahead.Next(); block != nullptr;
                 block = ahead.Next()) {
                BringIn(*block, notes.Of(block->slot));
                if (!WalkBlock(*block, notes.Of(block->slot), pos, counted, blank)) {
                    break;
                }
            }
        }
        file_.Seek(pos);
    }

    // Takes the reads of block that begin at pos or after it, moving pos past them; false
    // where the block does not settle a read, pos then standing at it.
    bool WalkBlock(const ReadAhead::Block& block, const BlockNotes::Notes& notes,
                   std::int64_t& pos, std::int64_t& counted, bool& blank) {
        auto at = static_cast<std::size_t>(pos - block.start);
        if (at >= block.own) {
            return true;  // a read before ran past the whole block
        }
        if (block.unusual || notes.failed) {
            return false;
        }
        const unsigned char* const bytes = block.bytes.data();
        std::size_t next_notable = 0;  // in notes.notable
        while (at < block.own) {
            if (counting_ && block.begin != ReadAhead::kNone && TestBit(notes.starts.data(), at) &&
                !(testing_phrases_ && at >= notes.tested_to)) {
                while (next_notable < notes.notable.size() &&
                       notes.notable[next_notable].at < at) {
                    ++next_notable;
                }
                if (next_notable == notes.notable.size() ||
                    notes.notable[next_notable].at != at) {
                    at = CountPlainRun(block, notes, next_notable, at, counted, blank);
                    continue;
                }
            }
            std::size_t length = 0;
            std::size_t used = 0;
            if (!MarkedReadAt(bytes, block.marks.data(), at, block.valid, kLineChars, &length,
                              &used)) {
                pos = block.start + static_cast<std::int64_t>(at);
                return false;
            }
            OnRead(TextStream::LineRead{block.start + static_cast<std::int64_t>(at),
                                        reinterpret_cast<const char*>(bytes + at), length},
                   counted, blank);
            at += used;
        }
        pos = block.start + static_cast<std::int64_t>(at);
        return true;
    }

    // A block and its notes were written on another processor, and the walk looks at them
    // here and there, a wait for the memory at each place: read from end to end first, as the
    // processor fetches a run of memory ahead of its reading, they come in at the memory's
    // speed. A byte of each cache line is enough.
    template <class T>
    static std::uint64_t SweepOf(const std::vector<T>& data, std::size_t count) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        const std::size_t size = std::min(count, data.size()) * sizeof(T);
        std::uint64_t sum = 0;
        for (std::size_t b = 0; b < size; b += 64) {
            sum += bytes[b];
        }
        return sum;
    }

    static void BringIn(const ReadAhead::Block& block, const BlockNotes::Notes& notes) {
        const std::size_t words = block.own / 64 + 2;
        const std::uint64_t sum =
            SweepOf(block.bytes, block.valid) + SweepOf(block.marks, (block.valid + 63) / 64 + 3) +
            SweepOf(notes.starts, words) + SweepOf(notes.blanks, words) +
            SweepOf(notes.taken, words) + SweepOf(notes.starts_before, words) +
            SweepOf(notes.taken_before, words) + SweepOf(notes.notable, notes.notable.size());
        asm volatile("" : : "r"(sum));  // the sweep is what is wanted, not its sum
    }

    // How many bits of words lie before at, by the counts before each word.
    static std::size_t Rank(const std::vector<std::uint64_t>& words,
                            const std::vector<std::uint32_t>& before, std::size_t at) {
        const std::uint64_t below = (std::uint64_t{1} << (at & 63)) - 1;
        return before[at >> 6] + OnesIn(words[at >> 6] & below);
    }

    // Counts the plain reads from the one at at up to the block's next read that is not
    // plain (notes.notable[notable], if any), or to the end of its walked reads, as OnRead
    // would count them one by one, and gives the offset after them.
    std::size_t CountPlainRun(const ReadAhead::Block& block, const BlockNotes::Notes& notes,
                              std::size_t notable, std::size_t at, std::int64_t& counted,
                              bool& blank) {
        bool ends_at_notable = notable < notes.notable.size();
        std::size_t bound = ends_at_notable ? notes.notable[notable].at : block.own;
        // Lines to be searched for phrases are counted at once only as far as they were.
        const bool ends_untested = testing_phrases_ && notes.tested_to < bound;
        if (ends_untested) {
            bound = notes.tested_to;
            ends_at_notable = false;
        }
        // The first read's predecessor may not be the read before it (a page break is passed
        // over); the others follow plain reads of this run.
        const std::size_t first = TestBit(notes.blanks.data(), at) && blank ? 0 : 1;
        const auto total = static_cast<std::int64_t>(
            first + Rank(notes.taken, notes.taken_before, bound) -
            Rank(notes.taken, notes.taken_before, at + 1));
        constexpr std::int64_t kStride = LineCheckpoints::kStride;
        // The taken reads j of the run at which counted + j is a positive multiple of kStride.
        std::int64_t j = counted % kStride == 0 ? (counted > 0 ? 0 : kStride)
                                                : kStride - counted % kStride;
        if (j < total) {
            SetBitWalk rest(notes.taken.data(), at + 1, bound);
            std::int64_t walked = static_cast<std::int64_t>(first);  // taken reads passed
            for (; j < total; j += kStride) {
                std::size_t place = at;
                if (j >= static_cast<std::int64_t>(first)) {
                    place = rest.Next(static_cast<std::size_t>(j - walked));
                    walked = j + 1;
                }
                NoteCheckpoint(block.start + static_cast<std::int64_t>(place));
            }
        }
        boxes_.NoteOthers(Rank(notes.starts, notes.starts_before, bound) -
                          Rank(notes.starts, notes.starts_before, at));
        blank = ends_untested    ? notes.tested_blank
                : ends_at_notable ? notes.notable[notable].after_blank
                                  : notes.last_blank;
        counted += total;
        return ends_at_notable || ends_untested ? bound : block.end;
    }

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

    // Steps the state by one read, looked at whole.
    [[gnu::noinline]] void Take(const TextStream::LineRead& read) {
        const std::string_view line = CleanLineView(read.data, read.length);
        const std::size_t equals_rule = EqualsRuleLength(line);
        boxes_.Note(equals_rule);
        if (drop_next_) {
            drop_next_ = false;  // the region heading's closing line: a read for the boxes alone
            return;
        }
        const bool is_blank = line.empty();
        // Runs of blank lines count as one, and page breaks not at all.
        if (IsSkippedLine(line, blank_)) {
            return;
        }
        blank_ = is_blank;
        const bool section_rule = equals_rule == layout_.section_rule;
        const bool article_rule = IsRule(line, layout_.article_rule, '-');
        state_ = Step(state_, line, is_blank, section_rule, article_rule, read.at);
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

    // The region heading's closing line is dropped, whatever it holds; for the boxes it is a
    // read like any other. The state after the heading takes every read whole, so the next
    // read comes to Take.
    void DropLine() { drop_next_ = true; }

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
    bool drop_next_ = false;  // whether the next read is the region heading's closing line
    bool counting_ = false;  // see Counting
    bool testing_phrases_ = false;  // whether the lines counted are looked for phrases
    std::int64_t* sink_ = nullptr;
    std::int64_t passed_over_ = 0;  // the lines no piece counts
    // The checkpoints of the last section and the last article while they are counted.
    LineCheckpoints* section_checkpoints_ = nullptr;
    LineCheckpoints* article_checkpoints_ = nullptr;
};

// Threads beyond six add memory and no speed where the parser walks the blocks one by one
// behind them; where they search each line for phrases, they are what the reading waits for.
constexpr unsigned kMostThreadsSearching = 12;

// Whether a newsletter is read ahead: a large one, where the threads pay. Handing the
// blocks over costs the parser about what reading them would, so they pay with three threads
// or more, or with one where they search the lines for phrases; threads asked for by number
// are started whatever.
bool WorthReadingAhead(const TextStream& file, std::int64_t start, const FilterLists& filters,
                       const IndexReading& reading) {
    if (file.SizeNow() - start < reading.ahead_from) {
        return false;
    }
    const unsigned processors = ReadAhead::Processors();
    return reading.ahead.threads != 0 || processors >= 4 ||
           (processors >= 2 && !filters.phrases.empty());
}

}  // namespace

ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters) {
    return ParseNewsletter(file, sections, articles, filters, IndexReading{});
}

ParseResult ParseNewsletter(TextStream& file, std::vector<Section>& sections,
                            std::vector<Article>& articles, const FilterLists& filters,
                            const IndexReading& reading) {
    try {
        // Most newsletters are in the usual layout, and reading one in it tells which layout
        // the file has: only a file boxed otherwise is read a second time, by its own rules.
        const std::int64_t start = file.Tell();
        ReadAhead::Options options = reading.ahead;
        if (!filters.phrases.empty()) {
            // Each line is searched for the phrases where it was read: the threads, not the
            // parser, then decide the speed.
            options.most_threads = std::max(options.most_threads, kMostThreadsSearching);
        }
        const ReadAhead::Options* ahead =
            WorthReadingAhead(file, start, filters, reading) ? &options : nullptr;
        // The threads reading ahead search lines with it while the parser writes its own
        // variables beside it: a cache line it shared with them would go to and fro.
        struct alignas(64) Matcher {
            PhraseMatcher phrases;
        };
        const Matcher matcher{PhraseMatcher(filters.phrases)};
        const PhraseMatcher& phrases = matcher.phrases;
        Parser usual(file, sections, articles, filters, phrases, kUsualLayout);
        const ParseState state = usual.Run(ahead);
        const NewsletterLayout layout = usual.Boxes().Layout();
        if (layout == kUsualLayout) {
            return ParseResult{.state = state, .layout = layout};
        }
        sections.clear();
        articles.clear();
        file.Seek(start);
        return ParseResult{
            .state = Parser(file, sections, articles, filters, phrases, layout).Run(ahead),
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
