/*
 * Writes a made-up newsletter of at least a wanted size and notes where its sections and articles
 * begin, so that an index of it can be checked. Generator takes its choices from one seeded random
 * stream and sends lines to Output, which either keeps the text in memory or passes it to a file
 * in pieces. Output's running offset decides when to stop and gives the positions stored in the
 * layout. Since all steps share the stream, adding, dropping or moving a single draw changes the
 * text that follows it.
 */
#include "support/newsletter_generator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/ascii.h"

namespace quire::testing {

namespace {

// Words are drawn by index, so adding, removing or moving an entry changes the text a given seed
// produces. The same holds for the other lists below.
const char* const kWords[] = {
    "a",           "about",   "above",        "access",   "across",     "address",    "after",
    "again",       "against", "all",          "almost",   "along",      "already",    "also",
    "always",      "among",   "an",           "and",      "answer",     "any",        "archive",
    "area",        "around",  "as",           "ask",      "at",         "available",  "back",
    "backbone",    "baud",    "bbs",          "because",  "been",       "before",     "began",
    "being",       "below",   "best",         "better",   "between",    "binary",     "board",
    "both",        "bring",   "budget",       "bulletin", "but",        "by",         "call",
    "caller",      "came",    "can",          "change",   "chapter",    "check",      "city",
    "close",       "come",    "committee",    "common",   "compressed", "conference", "connect",
    "coordinator", "copy",    "cost",         "could",    "country",    "course",     "current",
    "daily",       "data",    "day",          "decided",  "delivery",   "did",        "different",
    "directory",   "disk",    "distribution", "do",       "does",       "done",       "down",
    "during",      "each",    "early",        "echo",     "echomail",   "editor",     "either",
    "election",    "else",    "end",          "enough",   "even",       "event",      "every",
    "example",     "far",     "feed",         "few",      "file",       "find",       "first",
    "floppy",      "for",     "found",        "free",     "from",       "front",      "full",
    "gateway",     "gave",    "get",          "give",     "good",       "great",      "group",
    "had",         "half",    "hand",         "hard",     "has",        "have",       "he",
    "help",        "her",     "here",         "high",     "him",        "his",        "history",
    "hold",        "home",    "hour",         "how",      "hub",        "idea",       "if",
    "important",   "in",      "into",         "is",       "it",         "its",        "just",
    "keep",        "kind",    "knew",         "know",     "large",      "last",       "later",
    "least",       "left",    "less",         "let",      "letter",     "line",       "list",
    "little",      "local",   "long",         "look",     "made",       "mail",       "mailer",
    "make",        "many",    "may",          "me",       "meeting",    "member",     "message",
    "might",       "modem",   "month",        "more",     "most",       "much",       "must",
    "my",          "near",    "need",         "net",      "netmail",    "network",    "never",
    "new",         "news",    "next",         "night",    "no",         "node",       "nodelist",
    "not",         "nothing", "now",          "number",   "of",         "off",        "often",
    "old",         "on",      "once",         "one",      "only",       "open",       "operator",
    "or",          "order",   "other",        "our",      "out",        "over",       "own",
    "packet",      "part",    "people",       "phone",    "place",      "point",      "policy",
    "poll",        "program", "protocol",     "public",   "put",        "question",   "quite",
    "rather",      "read",    "real",         "reason",   "region",     "reply",      "right",
    "route",       "run",     "said",         "same",     "saw",        "schedule",   "second",
    "see",         "seem",    "send",         "sent",     "set",        "she",        "should",
    "show",        "side",    "since",        "small",    "so",         "software",   "some",
    "something",   "soon",    "still",        "such",     "support",    "sure",       "sysop",
    "system",      "take",    "tell",         "than",     "that",       "the",        "their",
    "them",        "then",    "there",        "these",    "they",       "thing",      "think",
    "this",        "those",   "though",       "thought",  "three",      "through",    "time",
    "to",          "today",   "together",     "too",      "took",       "toward",     "transfer",
    "tried",       "true",    "try",          "turn",     "two",        "under",      "until",
    "up",          "upon",    "us",           "use",      "user",       "very",       "vote",
    "want",        "was",     "way",          "we",       "week",       "well",       "went",
    "were",        "what",    "when",         "where",    "which",      "while",      "who",
    "why",         "will",    "with",         "within",   "without",    "word",       "work",
    "world",       "would",   "write",        "year",     "yes",        "yet",        "you",
    "your",        "zone",
};

// Written in lower case; Sentence capitalizes the first letter when a phrase opens a sentence.
// Some, such as "bulletin board", consist of words also found in kWords, so ordinary prose can
// form them by chance as well.
const char* const kPhrases[] = {
    "zone mail hour",
    "nodelist segment",
    "echomail backbone",
    "regional coordinator",
    "policy document",
    "crash mail",
    "file echo distribution",
    "point system",
    "weekly newsletter",
    "net coordinator",
    "international gateway",
    "packet header",
    "mailer software",
    "error correcting modem",
    "bulletin board",
    "conference moderator",
    "tosser configuration",
    "routing table",
    "long distance bill",
    "nodelist difference",
    "hub schedule",
    "echo feed",
    "message base",
    "sysop meeting",
    "binary file transfer",
    "compressed archive",
    "public domain software",
    "election committee",
    "membership dues",
    "dial up connection",
    "night time poll",
    "netmail routing",
    "host system",
    "user registration",
    "callback verification",
    "access level",
    "uptime record",
    "disk crash",
    "phone company",
    "local calling area",
};

const char* const kFirstNames[] = {
    "Alice",   "Bernard", "Carla",   "Dmitri",  "Elena",  "Frank",   "Greta",  "Hector",
    "Ingrid",  "Jonas",   "Kirsten", "Lionel",  "Marta",  "Nils",    "Olivia", "Pieter",
    "Quentin", "Rosa",    "Stefan",  "Tamsin",  "Ulrich", "Vera",    "Walter", "Xenia",
    "Yusuf",   "Zelda",   "Arne",    "Bettina", "Claude", "Dolores", "Emil",   "Fiona",
};

// As many entries as kFirstNames, 32, which the pairing in GeneratorAuthors builds on. An entry
// may hold a blank itself, so a full name can have more than two words.
const char* const kLastNames[] = {
    "Abernathy", "Brannigan",  "Castellano", "Dunmore",   "Eriksen",   "Falkner",    "Gallagher",
    "Hollister", "Ivanova",    "Jankowski",  "Kettering", "Lindqvist", "Moravec",    "Northcott",
    "Okonkwo",   "Pellegrini", "Quarles",    "Rasmussen", "Szabo",     "Thorvald",   "Umberger",
    "Vasquez",   "Whitcombe",  "Yamada",     "Zimmerle",  "van Dalen", "McAllister", "Osgood",
    "Prescott",  "Riedel",     "Sandoval",   "Trelawney",
};

// Both BBS lists have ten entries; Bbs relies on this to vary its pairs after every tenth author.
const char* const kBbsFirst[] = {"Midnight", "Blue",  "Iron",   "Quiet",  "Northern",
                                 "Lonely",   "Rusty", "Silver", "Harbor", "Prairie"};
const char* const kBbsSecond[] = {"Oak",    "Lantern", "Tower", "Valley", "Modem",
                                  "Castle", "Garage",  "Cove",  "Wire",   "Attic"};

// Sections and the table of contents both draw from this list, and a title may come up many times
// in one newsletter. Only the offset then tells its sections apart.
const char* const kSectionTitles[] = {
    "EDITORIAL",     "LETTERS TO THE EDITOR",    "WE GET EMAIL",
    "NETWORK NEWS",  "FIDONET SOFTWARE LISTING", "NOTICES",
    "COMIC RELIEF",  "CALENDAR OF EVENTS",       "CLASSIFIED ADVERTISING",
    "ELECTION NEWS", "NEWSLETTER INFORMATION",   "FROM THE ZONE COORDINATOR",
    "Net Humor",     "Questions and Answers",    "Reports from the Regions",
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The two kinds of rule differ in character as well as length: 72 equals signs around a section
// title, 70 dashes after an article.
constexpr std::size_t kSectionRuleLength = 72;
constexpr std::size_t kArticleRuleLength = 70;
constexpr std::size_t kMaxShortLine = 79;  // longer lines arrive in more than one read
constexpr std::size_t kFlushBytes = 1 << 20;

// Takes the length from the array's type, so passing a pointer by mistake does not compile.
template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
    return N;
}

// A line opening with these is taken for a byline.
bool LooksLikeByline(std::string_view text) {
    return StartsWithNoCase(text, "by") || StartsWithNoCase(text, "from");
}

std::string Capitalized(std::string_view word) {
    std::string s(word);
    if (!s.empty()) {
        s[0] = AsciiUpper(s[0]);
    }
    return s;
}

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        c = AsciiUpper(c);
    }
    return s;
}

// Collects the bytes and, when writing to a file, hands them on a megabyte at a time.
class Output {
  public:
    // Does not own the file: the caller closes it, and must call Flush at the end, since nothing
    // is written on destruction. Without a file the whole text stays in the buffer until Take. The
    // line ending is a view of a string literal, so it outlives the object.
    Output(bool crlf, std::FILE* file) : eol_(crlf ? "\r\n" : "\n"), file_(file) {
        if (file_ == nullptr) {
            return;
        }
        // A flush comes only after a whole line has been added, so the buffer passes the limit by
        // up to one line. The extra 4096 bytes take that in without a new allocation.
        buffer_.reserve(kFlushBytes + 4096);
    }

    // The position of the next byte in the whole text. A flush leaves it unchanged: 1048600 bytes
    // in the buffer become 1048600 flushed and none in the buffer. Memory and file output
    // therefore report the same offsets and stop at the same point.
    std::int64_t Offset() const { return flushed_ + static_cast<std::int64_t>(buffer_.size()); }
    void Reserve(std::size_t bytes) { buffer_.reserve(bytes); }

    void Line(std::string_view text) {
        buffer_.append(text);
        buffer_.append(eol_);
        if (file_ != nullptr && buffer_.size() >= kFlushBytes) {
            Flush();
        }
    }
    // Adds no line ending and never flushes, so bytes added here to a file's text wait for the
    // next Line or Flush.
    void Raw(std::string_view bytes) { buffer_.append(bytes); }

    void Flush() {
        if (file_ == nullptr || buffer_.empty()) {
            return;
        }
        // A short write counts as failure. The count and the buffer change only after a full
        // write.
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            throw std::runtime_error("cannot write the newsletter");
        }
        flushed_ += static_cast<std::int64_t>(buffer_.size());
        buffer_.clear();
    }

    // Ends the use of this object: the text is moved out, and Offset no longer describes it.
    std::string Take() { return std::move(buffer_); }

  private:
    std::string_view eol_;
    std::FILE* file_;
    std::string buffer_;
    std::int64_t flushed_ = 0;
};

class Generator {
  public:
    // Keeps references to the options and the output, so both must outlive the generator. The
    // layout may be null, and then no positions are recorded.
    Generator(const GeneratorOptions& options, Output& out, GeneratedLayout* layout)
        : options_(options), rng_(options.seed), out_(out), layout_(layout) {}

    void Run() {
        if (layout_ != nullptr) {
            // Stands for the text ahead of the first section heading: masthead, contents and
            // opening paragraphs.
            layout_->sections.push_back(GeneratedSection{"Start", 0});
        }
        // Comes before Preamble because the masthead prints the volume, number and date set here.
        NextIssue();
        Preamble();
        bool first = true;
        // Runs at least once, so even a target of 0 bytes gives a complete issue: the preamble,
        // one section, one article and one closing section. The target is a minimum that the text
        // runs past.
        do {
            if (!first) {
                NextIssue();
                IssueHeading();
            }
            std::size_t before = rng_.Between(1, 3);
            for (std::size_t i = 0; i < before && !(i > 0 && Full()); ++i) {
                BoxedSection(PickSectionTitle());
            }
            ArticleRegion();
            std::size_t after = rng_.Between(1, 4);
            // The first section is written even when the target has been reached. The last article
            // may lack its own closing rule, and then this section's rule is what ends it.
            for (std::size_t i = 0; i < after && !(i > 0 && Full()); ++i) {
                BoxedSection(PickSectionTitle());
            }
            first = false;
        } while (!Full());
        if (options_.end_with_ctrl_z) {
            // Ctrl-Z is the end-of-text mark of DOS files. It comes after the last line ending and
            // has none of its own.
            out_.Raw("\x1A");
        }
    }

  private:
    bool Full() const { return out_.Offset() >= static_cast<std::int64_t>(options_.target_bytes); }

    // --- lines ---

    // A line of text, now and then with blanks or a tab left after it, as editors leave them;
    // a line that fits one read still does with them.
    void Text(std::string_view line) {
        if (rng_.Chance(30)) {
            std::string padded(line);
            padded += rng_.Chance(500) ? " " : (rng_.Chance(500) ? "\t" : "   ");
            // Padding that would push a short line past 79 is dropped: a 78-character line may
            // gain one blank but not three. Lines already over the limit are padded regardless.
            if (line.size() > kMaxShortLine || padded.size() <= kMaxShortLine) {
                out_.Line(padded);
                return;
            }
        }
        out_.Line(line);
    }

    void Blank() {
        if (rng_.Chance(options_.blank_with_spaces_share)) {
            static const char* const kFillers[] = {" ", "  ", "\t", " \t ", "        "};
            out_.Line(kFillers[rng_.Below(Count(kFillers))]);
        } else {
            out_.Line("");
        }
    }

    // Mostly one blank line, sometimes a longer run.
    void Blanks() {
        // With 0 no blank line is written and no random number drawn; this also keeps the range
        // below from running from 1 to 0.
        if (options_.max_blank_run == 0) {
            return;
        }
        std::size_t n = rng_.Chance(750) ? 1 : rng_.Between(1, options_.max_blank_run);
        for (std::size_t i = 0; i < n; ++i) {
            Blank();
        }
    }

    // Rules go through Text, so they too can have blanks or a tab after them, and a reader has to
    // accept them that way.
    void SectionRule() { Text(std::string(kSectionRuleLength, '=')); }
    void ArticleRule() { Text(std::string(kArticleRuleLength, '-')); }

    // A short line, centred on the 72-column page or set at the margin.
    void Placed(std::string_view text) {
        std::size_t indent = 0;
        if (rng_.Chance(400) && text.size() < kSectionRuleLength) {
            // "Articles", 8 characters long, gets (72 - 8) / 2 = 32 blanks. The length test above
            // keeps this subtraction from wrapping around.
            indent = (kSectionRuleLength - text.size()) / 2;
        } else if (rng_.Chance(200)) {
            indent = 2;
        }
        // Cuts the indent so that it does not make a line longer than 79: a text of 78 characters
        // gets one blank at most. The inner minimum keeps the unsigned difference at 0 for longer
        // texts.
        indent = std::min(indent, kMaxShortLine - std::min(kMaxShortLine, text.size()));
        Text(std::string(indent, ' ') + std::string(text));
    }

    // A line of dashes or equals signs that the index must not take for a rule.
    void NearRule() {
        const bool equals = rng_.Chance(500);
        const std::size_t rule = equals ? kSectionRuleLength : kArticleRuleLength;
        std::size_t length = rng_.Between(40, 79);
        // Only the length that belongs to the chosen character is avoided: 72 equals signs become
        // 71 or 73, while 70 equals signs may stay, because an article rule is made of dashes.
        if (length == rule) {
            length = rng_.Chance(500) ? rule + 1 : rule - 1;
        }
        out_.Line(std::string(length, equals ? '=' : '-'));
    }

    // The form feed is the first byte of the header line itself. Page numbers go up by one at each
    // header and start again with each issue.
    void PageHeader() {
        ++page_;
        std::string left = "Node Weekly " + std::to_string(volume_) + "-" + std::to_string(number_);
        std::string middle = "Page " + std::to_string(page_);
        std::string line = "\f" + left;
        // Pads to fixed columns, 31 for the page and 61 for the date, counting the form feed. The
        // size + 2 keeps two blanks between the parts and stops resize from cutting a long one.
        line.resize(std::max<std::size_t>(line.size() + 2, 31), ' ');
        line += middle;
        line.resize(std::max<std::size_t>(line.size() + 2, 61), ' ');
        line += date_;
        out_.Line(line);
        if (rng_.Chance(500)) {
            // 65 dashes, five short of an article rule.
            out_.Line(std::string(65, '-'));
        }
    }

    // --- words ---

    std::string_view Word() { return kWords[rng_.Below(Count(kWords))]; }

    // A word to open a sentence or a line with; never one that would read as a byline.
    std::string OpeningWord() {
        // Draws again until a word passes; "by" and "from" are both in the list.
        for (;;) {
            std::string_view w = Word();
            if (!LooksLikeByline(w)) {
                return Capitalized(w);
            }
        }
    }

    // Worked out from the author's index without a random draw, so an author has the same address
    // in bylines, signatures and text. Index 1 gives 2:137/102, and index 10 gives 3:470/12.2,
    // with a point number because 10 is divisible by 5.
    std::string Address(std::size_t who) const {
        std::string a = std::to_string(1 + who % 4) + ":" + std::to_string(100 + (who * 37) % 900) +
                        "/" + std::to_string(1 + (who * 101) % 999);
        if (who % 5 == 0) {
            a += "." + std::to_string(1 + who % 9);
        }
        return a;
    }

    // Fixed for each author, like Address. The who / 10 term moves the second word on after ten
    // authors: index 0 gives "Midnight Oak BBS" and index 10 "Midnight Lantern BBS", where the two
    // would otherwise be equal.
    std::string Bbs(std::size_t who) const {
        return std::string(kBbsFirst[who % Count(kBbsFirst)]) + " " +
               kBbsSecond[(who * 3 + who / 10) % Count(kBbsSecond)] + " BBS";
    }

    std::string Number() {
        switch (rng_.Below(4)) {
            case 0:
                return std::to_string(rng_.Between(1, 99));
            case 1:
                return std::to_string(rng_.Between(1200, 28800));
            case 2:
                return Address(rng_.Below(GeneratorAuthors().size()));
            default:
                return "19" + std::to_string(rng_.Between(80, 99));
        }
    }

    // The words of one sentence, punctuation attached; a phrase is kept as one piece so that
    // no line break falls inside it.
    void Sentence(std::vector<std::string>& tokens) {
        const std::size_t n = rng_.Between(5, 18);
        // The largest size_t stands for no phrase, as the loop index never reaches it.
        const std::size_t phrase_at =
            rng_.Chance(options_.phrase_share) ? rng_.Below(n) : static_cast<std::size_t>(-1);
        for (std::size_t i = 0; i < n; ++i) {
            std::string token;
            if (i == phrase_at) {
                token = GeneratorPhrases()[rng_.Below(GeneratorPhrases().size())];
                if (i == 0) {
                    token = Capitalized(token);
                }
            } else if (i == 0) {
                token = OpeningWord();
            } else if (rng_.Chance(30)) {
                token = Number();
            } else if (rng_.Chance(15)) {
                const std::string& name = GeneratorAuthors()[rng_.Below(GeneratorAuthors().size())];
                // Only the first name, up to the first blank, is used within a sentence.
                token = name.substr(0, name.find(' '));
            } else {
                token = std::string(Word());
            }
            if (i + 1 == n) {
                token += rng_.Chance(900) ? "." : (rng_.Chance(500) ? "?" : "!");
            } else if (rng_.Chance(70)) {
                token += ",";
            }
            tokens.push_back(std::move(token));
        }
    }

    // Drawn anew for each line, so a long line can turn up in the middle of an ordinary paragraph.
    // The long limits start above kMaxShortLine.
    std::size_t LineLimit(std::size_t width) {
        return rng_.Chance(options_.long_line_share) ? rng_.Between(95, 200) : width;
    }

    // Fills lines up to the width, the first after first_prefix, the others after prefix.
    void Wrap(const std::vector<std::string>& tokens, const std::string& first_prefix,
              const std::string& prefix, std::size_t width) {
        std::string line = first_prefix;
        bool empty = true;
        std::size_t limit = LineLimit(width);
        for (const std::string& token : tokens) {
            // The prefix counts towards the width. At a limit of 60, a line of 55 characters takes
            // a token of 4 (55 + 1 + 4 = 60), but one of 5 starts a new line. A token too long for
            // any line is still placed, alone after the prefix, because the test is skipped while
            // the line is empty.
            if (!empty && line.size() + 1 + token.size() > limit) {
                Text(line);
                line = prefix;
                empty = true;
                limit = LineLimit(width);
            }
            if (!empty) {
                line += ' ';
            }
            line += token;
            empty = false;
        }
        // Without tokens nothing is written, not even the prefix.
        if (!empty) {
            Text(line);
        }
    }

    // --- blocks ---

    void Prose() {
        std::vector<std::string> tokens;
        const std::size_t sentences = rng_.Between(1, 7);
        for (std::size_t i = 0; i < sentences; ++i) {
            Sentence(tokens);
        }
        const std::size_t width = rng_.Between(60, 76);
        const std::string indent(rng_.Chance(150) ? rng_.Between(1, 4) : 0, ' ');
        // The opening line goes three columns further in than the rest: with an indent of 2 it
        // starts after 5 blanks.
        const std::string first = rng_.Chance(200) ? indent + "   " : indent;
        Wrap(tokens, first, indent, width);
    }

    void Quote() {
        const std::string& name = GeneratorAuthors()[rng_.Below(GeneratorAuthors().size())];
        std::string prefix = " ";
        prefix += name[0];
        // Searches from the right, so a family name of two words gives the initial of its last
        // word.
        const std::size_t space = name.rfind(' ');
        if (space != std::string::npos) {
            prefix += AsciiUpper(name[space + 1]);
        }
        prefix += "> ";
        if (rng_.Chance(300)) {
            prefix = "> ";
        }
        std::vector<std::string> tokens;
        const std::size_t sentences = rng_.Between(1, 3);
        for (std::size_t i = 0; i < sentences; ++i) {
            Sentence(tokens);
        }
        Wrap(tokens, prefix, prefix, rng_.Between(60, 74));
    }

    void List() {
        const std::size_t items = rng_.Between(2, 6);
        const bool numbered = rng_.Chance(500);
        for (std::size_t i = 0; i < items; ++i) {
            std::vector<std::string> tokens;
            Sentence(tokens);
            std::string bullet = numbered ? "  " + std::to_string(i + 1) + ". " : "  * ";
            // Later lines of an item line up with its text: five blanks under "  1. ", four under
            // "  * ".
            Wrap(tokens, bullet, std::string(bullet.size(), ' '), rng_.Between(60, 74));
        }
    }

    void Table() {
        const std::size_t rows = rng_.Between(3, 8);
        const std::size_t columns = rng_.Between(2, 4);
        for (std::size_t r = 0; r < rows; ++r) {
            std::string line = rng_.Chance(500) ? "  " : "";
            line += OpeningWord();
            for (std::size_t c = 1; c < columns; ++c) {
                // Columns start at 20, 36 and 52. A longer cell pushes the next one on, with at
                // least one blank between them, and is never cut.
                line.resize(std::max<std::size_t>(line.size() + 1, 4 + 16 * c), ' ');
                line += rng_.Chance(500) ? std::string(Word()) : Number();
            }
            Text(line);
        }
    }

    // One block of body text and the blank lines after it.
    void Paragraph() {
        if (rng_.Chance(options_.form_feed_share)) {
            PageHeader();
        }
        // Of the 100 values, 78 give prose, 9 a quote, 7 a list and 6 a table.
        const std::uint64_t kind = rng_.Below(100);
        if (kind < 78) {
            Prose();
        } else if (kind < 87) {
            Quote();
        } else if (kind < 94) {
            List();
        } else {
            Table();
        }
        Blanks();
        if (rng_.Chance(options_.near_rule_share)) {
            NearRule();
            Blanks();
        }
    }

    void Body(std::size_t bytes) {
        const std::int64_t end = out_.Offset() + static_cast<std::int64_t>(bytes);
        // Writes at least one paragraph and finishes the one that passes the end, so the size
        // asked for is a minimum. Full is not checked here, and a body begun just before the
        // target still runs to its own length.
        do {
            Paragraph();
        } while (out_.Offset() < end);
    }

    std::string Title() {
        std::string title;
        const std::size_t words = rng_.Between(2, 7);
        for (std::size_t i = 0; i < words; ++i) {
            std::string w = Capitalized(Word());
            // Stops before a word that would take the title past 64 characters, which leaves some
            // room for a suffix.
            if (!title.empty() && title.size() + 1 + w.size() > 64) {
                break;
            }
            if (!title.empty()) {
                title += ' ';
            }
            title += w;
        }
        std::string suffix;
        if (rng_.Chance(100)) {
            suffix = ": " + Capitalized(Word()) + " " + Capitalized(Word());
        } else if (rng_.Chance(50)) {
            suffix = " (continued)";
        } else if (rng_.Chance(50)) {
            suffix = "?";
        }
        // A suffix that does not fit is dropped whole: " (continued)" has 12 characters, so it
        // goes after a title of 60 but not one of 61.
        if (title.size() + suffix.size() <= 72) {
            title += suffix;
        }
        if (rng_.Chance(150)) {
            // Comes after the suffix so that this is put in capitals too.
            title = Upper(title);
        }
        return title;
    }

    std::string PickSectionTitle() { return kSectionTitles[rng_.Below(Count(kSectionTitles))]; }

    void NextIssue() {
        // Counts from 1, so the first issue is volume 8, number 2, dated 8 Jan 1991. Number 52 is
        // followed by volume 9, number 1. The day is 1, 8, 15 or 22, which every month has.
        ++issue_;
        volume_ = 8 + issue_ / 52;
        number_ = 1 + issue_ % 52;
        page_ = 0;
        date_ = std::to_string(1 + (issue_ * 7) % 28) + " " + kMonths[(issue_ / 4) % 12] + " " +
                std::to_string(1991 + issue_ / 52);
    }

    void Masthead() {
        const std::string bar = " +" + std::string(66, '-') + "+";
        Text(bar);
        Text(" |                 N O D E   W E E K L Y                             |");
        std::string issue =
            " |  Volume " + std::to_string(volume_) + ", Number " + std::to_string(number_);
        // The padding to 68 puts the closing bar at the same column as the last "+" of the frame.
        issue.resize(52, ' ');
        issue += date_;
        issue.resize(68, ' ');
        Text(issue + "|");
        Text(bar);
    }

    void Contents() {
        Placed("Table of Contents");
        const std::size_t entries = rng_.Between(4, 9);
        for (std::size_t i = 0; i < entries; ++i) {
            std::string line(2, ' ');
            line += std::to_string(i + 1);
            line += ". ";
            // Drawn independently of the sections that follow, so an entry need not match a real
            // one, and the layout does not record it. The page numbers are just 1, 3, 5 and so on.
            line += PickSectionTitle();
            line += ' ';
            line.resize(std::max<std::size_t>(line.size(), 60), '.');
            line += " " + std::to_string(1 + i * 2);
            Text(line);
        }
    }

    void Preamble() {
        Masthead();
        Blanks();
        Contents();
        Blanks();
        Body(rng_.Between(300, 2500));
    }

    void IssueHeading() {
        // Later issues open with a boxed heading in place of a masthead, so each is listed in the
        // layout as a section, for example "Node Weekly 8-3   15 Jan 1991".
        BoxedSection("Node Weekly " + std::to_string(volume_) + "-" + std::to_string(number_) +
                     "   " + date_);
    }

    // Rule, title, rule, then the body up to the next heading.
    void BoxedSection(const std::string& title) {
        SectionRule();
        if (layout_ != nullptr) {
            // Taken between the rule and the title, so it points at the start of the title line,
            // including any indent, and not at the rule. The stored title has no indent.
            layout_->sections.push_back(GeneratedSection{title, out_.Offset()});
        }
        Placed(title);
        SectionRule();
        Blanks();
        Body(rng_.Chance(800) ? rng_.Between(400, 4000) : rng_.Between(4000, 12000));
    }

    // Boxed like a section but not recorded as one; the layout gets only its articles.
    void ArticleRegion() {
        SectionRule();
        Placed("Articles");
        SectionRule();
        Blanks();
        const std::size_t articles = rng_.Between(8, 50);
        for (std::size_t i = 0; i < articles; ++i) {
            Article();
            // Checked after each article, so the region has at least one and stops early once the
            // target is reached.
            const bool last = i + 1 == articles || Full();
            // The region's last article may end at the next section's rule instead.
            if (!last || rng_.Chance(900)) {
                ArticleRule();
            }
            Blanks();
            if (last) {
                break;
            }
        }
    }

    // The byline of an author, and through *author what the index should take from it.
    std::string Byline(std::size_t who, std::string* author) {
        static const char* const kLeads[] = {
            "By: ", "By ", "by ", "BY: ", "From: ", "From ", "FROM: ", "from ", "By:"};
        const std::string& name = GeneratorAuthors()[who];
        const std::string lead = kLeads[rng_.Below(Count(kLeads))];
        const std::string address = Address(who) + (rng_.Chance(200) ? "@fidonet" : "");
        std::string rest;
        const std::uint64_t form = rng_.Below(100);
        if (form < 40) {
            rest = name + ", " + address;
        } else if (form < 65) {
            rest = name + " (" + address + ")";
        } else if (form < 75) {
            rest = name + " @ " + address;
        } else if (form < 85) {
            rest = name + ", SysOp of " + Bbs(who) + ", " + address;
        } else if (form < 90) {
            rest = name + " " + address;
        } else if (form < 95) {
            rest = name;
        } else {
            rest = name + " of " + Bbs(who) + " (" + address + ")";
        }
        // Falls back to the short form, so that the byline fits in a single read.
        if (lead.size() + rest.size() > kMaxShortLine) {
            rest = name + ", " + address;
        }
        *author = rest;
        return lead + rest;
    }

    void Article() {
        // Taken before the title, so it marks the start of the title line, any indent included.
        const std::int64_t offset = out_.Offset();
        const std::string title = Title();
        Placed(title);
        // Both author fields stay empty when the article gets no byline.
        GeneratedArticle record{title, std::string(), std::string(), offset};
        if (rng_.Chance(750)) {
            Blank();
        }
        if (rng_.Chance(options_.byline_share)) {
            const std::size_t who = rng_.Below(GeneratorAuthors().size());
            record.name = GeneratorAuthors()[who];
            Placed(Byline(who, &record.author));
            Blanks();
        }
        if (layout_ != nullptr) {
            // The record is moved from here and must not be used further down.
            layout_->articles.push_back(std::move(record));
        }
        Body(rng_.Chance(800) ? rng_.Between(600, 4000) : rng_.Between(4000, 20000));
        if (rng_.Chance(300)) {
            // Drawn separately from the byline, so the signature may name someone else. It is not
            // recorded in the layout.
            const std::size_t who = rng_.Below(GeneratorAuthors().size());
            out_.Line("--");
            Text(GeneratorAuthors()[who]);
            Text(Bbs(who) + "  " + Address(who));
            Blanks();
        }
    }

    const GeneratorOptions& options_;
    SplitMix64 rng_;
    Output& out_;
    GeneratedLayout* layout_;
    std::size_t issue_ = 0;
    std::size_t volume_ = 0;
    std::size_t number_ = 0;
    std::size_t page_ = 0;
    std::string date_;
};

}  // namespace

// Built on first use and kept until the program ends, so callers may hold the reference. The
// position in this list is the index that Address and Bbs take.
const std::vector<std::string>& GeneratorAuthors() {
    static const std::vector<std::string> authors = [] {
        std::vector<std::string> names;
        const std::size_t first = Count(kFirstNames);
        const std::size_t last = Count(kLastNames);
        for (std::size_t i = 0; i < 2 * first; ++i) {
            // Each first name twice, with two different family names.
            names.push_back(std::string(kFirstNames[i % first]) + " " +
                            kLastNames[(i * 5 + i / first) % last]);
        }
        return names;
    }();
    return authors;
}

const std::vector<std::string>& GeneratorPhrases() {
    static const std::vector<std::string> phrases(std::begin(kPhrases), std::end(kPhrases));
    return phrases;
}

const std::vector<std::string>& GeneratorWords() {
    static const std::vector<std::string> words(std::begin(kWords), std::end(kWords));
    return words;
}

// Appends to the layout without clearing it, so pass an empty one for each newsletter.
// WriteNewsletter does the same.
std::string GenerateNewsletter(const GeneratorOptions& options, GeneratedLayout* layout) {
    Output out(options.crlf, nullptr);
    // Room beyond the target, because the last article and section run past it.
    out.Reserve(options.target_bytes + (64 << 10));
    Generator(options, out, layout).Run();
    return out.Take();
}

void WriteNewsletter(const GeneratorOptions& options, const std::string& path,
                     GeneratedLayout* layout) {
    // Binary mode keeps the C library from changing line endings on Windows, which would break
    // both the crlf option and the recorded offsets.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    try {
        Output out(options.crlf, file);
        Generator(options, out, layout).Run();
        // Writes what is left under the flush limit, including the Ctrl-Z; a small newsletter is
        // written entirely here.
        out.Flush();
    } catch (...) {
        // Closes the file before passing the error on. What was already written stays on disk, and
        // the layout keeps the entries made so far.
        std::fclose(file);
        throw;
    }
    // Bytes still buffered by the C library may fail only at this point, so the result is checked.
    // The call is outside the try block so that the file is not closed twice.
    if (std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace quire::testing
