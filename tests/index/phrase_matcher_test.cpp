#include "index/phrase_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "index/newsletter.h"
#include "index/text.h"
#include "platform/ascii.h"
#include "platform/line_marks.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::SplitMix64;

// The straightforward test the phrase filter stands for: each phrase in turn, by FindNoCase.
bool AnyFoundOneByOne(const std::string& line, const std::vector<std::string>& phrases) {
    std::string text = line;  // FindNoCase takes a mutable string
    for (const std::string& phrase : phrases) {
        if (FindNoCase(text.data(), phrase.c_str()) != nullptr) {
            return true;
        }
    }
    return false;
}

std::vector<NameNode> List(const std::vector<std::string>& phrases) {
    std::vector<NameNode> list;
    for (const std::string& phrase : phrases) {
        list.push_back(NameNode{phrase});
    }
    return list;
}

// Every way of searching a line: by keys on each kernel this processor runs, whatever it
// would pick, and by the automaton alone.
struct Way {
    PhraseMatcher::Way way;
    MarkKernel kernel;
};

std::vector<Way> Ways() {
    std::vector<Way> ways;
    for (const MarkKernel kernel : SupportedMarkKernels()) {
        ways.push_back(Way{PhraseMatcher::Way::kKeyed, kernel});
    }
    ways.push_back(Way{PhraseMatcher::Way::kAutomaton, MarkKernel::Sse2});
    return ways;
}

std::string Name(const Way& way) {
    return way.way == PhraseMatcher::Way::kKeyed ? std::string("keyed, ") + MarkKernelName(way.kernel)
                                                 : "automaton";
}

PhraseMatcher Matcher(const std::vector<std::string>& phrases, const Way& way) {
    return PhraseMatcher(List(phrases), way.way, way.kernel);
}

TEST(PhraseMatcher, TableOfLinesAndPhrases) {
    const std::string high = "\x80\xc1\xe1";  // 0xC1 and 0xE1 are 'A' and 'a' with bit 7 set
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> phrases;
        bool found;
    } cases[] = {
        {"case_blind", "Hello World", {"wORLD"}, true},
        {"at_the_end", "the last word", {"word"}, true},
        {"at_the_start", "Word first", {"word"}, true},
        {"one_past_the_end", "the last wor", {"word"}, false},
        {"longer_than_the_line", "abc", {"abcd"}, false},
        {"whole_line", "abcd", {"ABCD"}, true},
        {"one_byte", "xyz", {"Y"}, true},
        {"two_bytes", "xyz", {"YZ"}, true},
        {"three_bytes_at_the_end", "wxyz", {"xyz"}, true},
        {"restarts_one_further", "aab", {"ab"}, true},
        {"overlapping_phrases", "abcabd", {"abcabc", "cabd"}, true},
        {"prefixes_of_each_other", "abcab", {"abcabx", "abcaby", "abcabz"}, false},
        {"prefix_found", "abcab", {"abcabx", "abca"}, true},
        {"same_opening_bytes", "somewhere", {"someone", "somewhat", "somewhere"}, true},
        {"repeated", "text", {"nope", "nope", "text", "text"}, true},
        {"empty_phrase", "x", {""}, true},
        {"empty_phrase_empty_line", "", {""}, false},
        {"empty_line", "", {"a"}, false},
        {"no_phrases", "anything", {}, false},
        {"nul_ends_a_phrase", "ab", {std::string("ab\0zz", 5)}, true},
        {"nul_first_is_empty", "q", {std::string("\0zz", 3)}, true},
        {"high_bytes_match_themselves", "x" + high + "y", {high}, true},
        {"high_bytes_do_not_fold", "x\xc1y", {"\xe1"}, false},
        {"high_byte_is_no_letter", "\xc1", {"A"}, false},
        {"neighbours_of_the_letters", "@[`{", {"`"}, true},
        {"neighbours_do_not_fold", "@[", {"`{"}, false},
        {"line_of_80", std::string(79, 'x') + "Q", {"xq"}, true},
        {"long_text", std::string(300, 'x') + "Needle", {"NEEDLE"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AnyFoundOneByOne(c.line, c.phrases), c.found) << "the table itself is wrong";
        for (const Way& way : Ways()) {
            EXPECT_EQ(Matcher(c.phrases, way).FindsAny(c.line), c.found) << Name(way);
        }
    }
}

// Bytes that make matches likely and case folding easy to get wrong: a few letters in both
// cases, their neighbours '@', '[', '`' and '{', blanks, and bytes from 0x80 up, some of them
// letters with bit 7 set.
const std::string kAlphabet = std::string("aAbBcCzZ@[`{ ") + "\x80\xc1\xe1\xfa\xff";

std::string RandomText(SplitMix64& random, std::size_t max_size) {
    std::string text(random.Between(0, max_size), ' ');
    for (char& c : text) {
        c = kAlphabet[random.Below(kAlphabet.size())];
    }
    return text;
}

// Flips the case of some ASCII letters.
std::string Recased(std::string text, SplitMix64& random) {
    for (char& c : text) {
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random.Chance(500)) {
            c = static_cast<char>(c ^ 0x20);
        }
    }
    return text;
}

// Phrases taken from the lines (so that many are found), re-cased, cut to prefixes of one
// another, repeated, placed at the lines' ends, and some made up, empty or cut by a NUL.
std::vector<std::string> RandomPhrases(SplitMix64& random, const std::vector<std::string>& lines) {
    std::vector<std::string> phrases;
    const std::uint64_t count = random.Between(1, random.Chance(100) ? 300 : 12);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string& line = lines[random.Below(lines.size())];
        switch (random.Below(8)) {
            case 0:
                phrases.push_back(RandomText(random, 6));
                break;
            case 1:
                if (!phrases.empty()) {
                    const std::string& before = phrases[random.Below(phrases.size())];
                    phrases.push_back(before.substr(0, random.Between(0, before.size())));
                }
                break;
            case 2:
                if (!phrases.empty()) {
                    phrases.push_back(phrases[random.Below(phrases.size())]);
                }
                break;
            case 3:  // at the line's end
                phrases.push_back(
                    Recased(line.substr(line.size() - std::min<std::size_t>(
                                                          line.size(), random.Between(1, 6))),
                            random));
                break;
            case 4:  // a line's piece, one byte longer than the line holds there
            {
                const std::size_t at = random.Between(0, line.size());
                phrases.push_back(line.substr(at, random.Between(1, 5)) + "a");
                break;
            }
            case 5:
                if (random.Chance(50)) {
                    phrases.emplace_back();
                } else {
                    phrases.push_back(std::string("a\0b", 3));
                }
                break;
            default: {
                const std::size_t at = random.Between(0, line.size());
                phrases.push_back(Recased(line.substr(at, random.Between(1, 9)), random));
                break;
            }
        }
    }
    return phrases;
}

std::vector<std::string> LongPieces(SplitMix64& random, const std::vector<std::string>& lines) {
    std::vector<std::string> phrases;
    for (std::uint64_t i = random.Between(1, 6); i > 0; --i) {
        const std::string& line = lines[random.Below(lines.size())];
        const std::size_t length = random.Between(8, 30);
        if (line.size() >= length) {
            const std::size_t at = random.Between(0, line.size() - length);
            phrases.push_back(Recased(line.substr(at, length), random));
        }
    }
    return phrases;
}

// Over generated lines and phrase lists the matcher agrees with trying each phrase in turn,
// found or not found alike.
TEST(PhraseMatcher, AgreesWithTheStraightforwardSearch) {
    SplitMix64 random(20261224);
    long found = 0;
    long not_found = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < 8; ++i) {
            lines.push_back(RandomText(random, random.Chance(50) ? 200 : kLineChars));
        }
        // Every fifth list holds only long pieces of the lines, so that the places looked at
        // lie far apart.
        const std::vector<std::string> phrases =
            round % 5 == 0 ? LongPieces(random, lines) : RandomPhrases(random, lines);
        std::vector<std::unique_ptr<PhraseMatcher>> matchers;
        for (const Way& way : Ways()) {
            matchers.push_back(std::make_unique<PhraseMatcher>(List(phrases), way.way, way.kernel));
        }
        // Lines from which no phrase was taken, too.
        lines.push_back(RandomText(random, kLineChars));
        for (const std::string& line : lines) {
            const bool want = AnyFoundOneByOne(line, phrases);
            for (std::size_t w = 0; w < matchers.size(); ++w) {
                ASSERT_EQ(matchers[w]->FindsAny(line), want)
                    << "round " << round << ", line \"" << line << "\", " << phrases.size()
                    << " phrases, " << Name(Ways()[w]);
            }
            ++(want ? found : not_found);
        }
    }
    // Both answers must have been put to the test many times.
    EXPECT_GT(found, 3000);
    EXPECT_GT(not_found, 3000);
}

// Texts made to cost a matcher the most: phrases of one repeated letter against runs of it,
// many phrases of the text's own words that share their opening bytes (so that a place admits
// crowds of them), and bytes from 0x80 up that differ from letters by the case bit alone. Both
// ways agree with the straightforward search on every line.
TEST(PhraseMatcher, AdversarialTexts) {
    SplitMix64 random(16);
    struct Trial {
        const char* name;
        std::vector<std::string> phrases;
        std::vector<std::string> lines;
    };
    std::vector<Trial> trials;
    {
        Trial t{"one repeated letter", {}, {}};
        for (std::size_t k = 2; k <= 60; k += random.Between(1, 7)) {
            t.phrases.push_back(std::string(k, random.Chance(50) ? 'a' : 'A'));
        }
        for (std::size_t n = 0; n <= 200; ++n) {
            std::string line(n, 'a');
            if (n > 4 && random.Chance(30)) {
                line[random.Below(n)] = 'b';
            }
            t.lines.push_back(Recased(line, random));
        }
        trials.push_back(t);
        // Runs of one letter ended by another: every phrase shares every window but its
        // last with all the others, so that a line has many of them compared in full.
        Trial ended{"runs of one letter ended by another", {}, {}};
        for (std::size_t k = 8; k <= 60; ++k) {
            ended.phrases.push_back(std::string(k, 'a') + "b");
        }
        for (std::size_t m = 0; m < kLineChars; ++m) {
            ended.lines.push_back(std::string(m, 'a') + (m % 3 == 0 ? "c" : "b"));
        }
        trials.push_back(ended);
        // Only runs longer than any line: found nowhere.
        trials.push_back({"repeated letter longer than every line",
                          {std::string(81, 'a'), std::string(90, 'a') + "b"},
                          {std::string(80, 'a'), std::string(80, 'A')}});
    }
    {
        const std::vector<std::string>& words = testing::GeneratorWords();
        auto word = [&] { return words[random.Below(words.size())]; };
        Trial t{"phrases of the text's words", {}, {}};
        for (int i = 0; i < 300; ++i) {
            std::string line;
            while (line.size() < 70) {
                line += word() + " ";
            }
            t.lines.push_back(Recased(line.substr(0, kLineChars), random));
        }
        for (int i = 0; i < 3000; ++i) {
            switch (random.Below(4)) {
                case 0:  // a piece of a line: found
                {
                    const std::string& line = t.lines[random.Below(t.lines.size())];
                    const std::size_t at = random.Below(line.size());
                    t.phrases.push_back(line.substr(at, random.Between(2, 20)));
                    break;
                }
                case 1:  // words that share "the " and more with many others
                    t.phrases.push_back("the " + word() + " " + word());
                    break;
                default:
                    t.phrases.push_back(word() + " " + word() + (random.Chance(50) ? " " + word() : ""));
                    break;
            }
        }
        // Found in few lines: the longer phrases only. The lines four times over, so that a
        // matcher that learnt from the lines before would be put to the test on later ones.
        Trial rare{"rare phrases of the text's words", {}, {}};
        for (int times = 0; times < 4; ++times) {
            rare.lines.insert(rare.lines.end(), t.lines.begin(), t.lines.end());
        }
        for (const std::string& p : t.phrases) {
            if (p.size() > 18) {
                rare.phrases.push_back(p);
            }
        }
        trials.push_back(t);
        trials.push_back(rare);
    }
    {
        Trial t{"bytes from 0x80 up", {"\xe1\xe1", "\xc1\xe1\xc1", "\xff\xfe", "a\x80", "\xe1" "A", "\x80\x80\x80\x80\x81"}, {}};
        const std::string bytes = "\x80\x81\xc1\xe1\xfe\xff" "aA";
        for (int i = 0; i < 400; ++i) {
            std::string line(random.Between(0, kLineChars), ' ');
            for (char& c : line) {
                c = bytes[random.Below(bytes.size())];
            }
            t.lines.push_back(line);
        }
        trials.push_back(t);
    }
    long found = 0;
    long not_found = 0;
    for (const Trial& t : trials) {
        SCOPED_TRACE(t.name);
        for (const Way& way : Ways()) {
            SCOPED_TRACE(Name(way));
            const PhraseMatcher matcher = Matcher(t.phrases, way);
            for (const std::string& line : t.lines) {
                const bool want = AnyFoundOneByOne(line, t.phrases);
                ASSERT_EQ(matcher.FindsAny(line), want) << "line \"" << line << "\"";
                ++(want ? found : not_found);
            }
        }
    }
    // Both answers must have been put to the test many times.
    EXPECT_GT(found, 500);
    EXPECT_GT(not_found, 500);
}

// A phrase of each length from 1 to 79 from every place of a line of 79 bytes, found in the
// line and in the line cut right after it, and the same with its last byte changed, found or
// not as the straightforward search finds it; phrases longer than the line are found nowhere.
// Every place a phrase can take, at either end of a line and at every step its length allows,
// alone and among many others.
TEST(PhraseMatcher, EveryLengthFromEveryPlace) {
    SplitMix64 random(79);
    const std::string bytes = "ab A\xe1";
    std::string line(kLineChars, ' ');
    for (char& c : line) {
        c = bytes[random.Below(bytes.size())];
    }
    long found = 0;
    long not_found = 0;
    for (const Way& way : Ways()) {
        SCOPED_TRACE(Name(way));
        for (std::size_t length = 1; length <= line.size(); ++length) {
            for (std::size_t at = 0; at + length <= line.size(); ++at) {
                const std::string piece = Recased(line.substr(at, length), random);
                std::string changed = piece;
                changed.back() = bytes[random.Below(bytes.size())];
                for (const std::string& phrase : {piece, changed}) {
                    const PhraseMatcher matcher = Matcher({phrase}, way);
                    for (const std::string& text : {line, line.substr(0, at + length)}) {
                        const bool want = AnyFoundOneByOne(text, {phrase});
                        ASSERT_EQ(matcher.FindsAny(text), want)
                            << "\"" << phrase << "\" in \"" << text << "\"";
                        ++(want ? found : not_found);
                    }
                }
            }
        }
        for (const std::string& phrase : {line + "a", line + line}) {
            EXPECT_FALSE(Matcher({phrase}, way).FindsAny(line)) << phrase.size() << " bytes";
        }
        // Among hundreds of long phrases of other letters, the longest phrases have twelve-byte
        // windows: the places at either end of the line again, at each step the shortest of
        // the others allows.
        for (const std::size_t shortest : {13, 15, 19}) {
            std::vector<std::string> others;
            for (int i = 0; i < 500; ++i) {
                std::string other(random.Between(shortest, shortest + 8), ' ');
                for (char& c : other) {
                    c = "wxyz"[random.Below(4)];
                }
                others.push_back(other);
            }
            for (const std::size_t length : {shortest, shortest + 1, shortest + 2, line.size()}) {
                for (const std::size_t at : {std::size_t{0}, std::size_t{1}, line.size() - length}) {
                    std::vector<std::string> phrases = others;
                    phrases.push_back(Recased(line.substr(at, length), random));
                    const PhraseMatcher matcher = Matcher(phrases, way);
                    for (const std::string& text : {line, line.substr(0, at + length),
                                                    line.substr(0, at + length - 1)}) {
                        const bool want = AnyFoundOneByOne(text, phrases);
                        ASSERT_EQ(matcher.FindsAny(text), want)
                            << "\"" << phrases.back() << "\" in \"" << text << "\"";
                        ++(want ? found : not_found);
                    }
                }
            }
        }
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(not_found, 1000);
}

// Several threads searching lines with one matcher at once get the answers one thread gets:
// the index pass spreads an issue's lines over threads that share its matcher.
TEST(PhraseMatcher, SeveralThreadsAtOnceAnswerAsOne) {
    SplitMix64 random(2027);
    const std::vector<std::string>& words = testing::GeneratorWords();
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        while (line.size() < 60) {
            line += words[random.Below(words.size())] + " ";
        }
        lines.push_back(line.substr(0, random.Between(1, kLineChars)));
        // And runs of one letter, on which the phrases below crowd: the threads race to build
        // the automaton the first of them needs.
        if (i % 10 == 0) {
            lines.push_back(std::string(random.Between(20, 78), 'a') + (i % 20 == 0 ? "b" : "c"));
        }
    }
    // Phrases of the lines' own words, most found nowhere; a few pieces of the lines, found;
    // and runs of one letter ended by another, found in some runs.
    std::vector<std::string> phrases;
    for (std::size_t k = 30; k <= 70; ++k) {
        phrases.push_back(std::string(k, 'a') + "b");
    }
    for (int i = 0; i < 20; ++i) {
        const std::string& line = lines[random.Below(lines.size())];
        phrases.push_back(line.substr(random.Below(line.size()), 12));
    }
    for (int i = 0; i < 400; ++i) {
        phrases.push_back(words[random.Below(words.size())] + " " +
                          words[random.Below(words.size())] + " " +
                          words[random.Below(words.size())]);
    }
    for (const Way& way : Ways()) {
        SCOPED_TRACE(Name(way));
        std::vector<char> alone;
        {
            const PhraseMatcher matcher = Matcher(phrases, way);
            for (const std::string& line : lines) {
                alone.push_back(matcher.FindsAny(line));
            }
        }
        ASSERT_NE(std::count(alone.begin(), alone.end(), 1), 0);
        ASSERT_NE(std::count(alone.begin(), alone.end(), 0), 0);
        const PhraseMatcher shared = Matcher(phrases, way);
        constexpr int kThreads = 8;
        std::vector<std::vector<char>> answers(kThreads, std::vector<char>(lines.size()));
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    // Each thread starts at another line, so that they meet in every order.
                    for (int pass = 0; pass < 4; ++pass) {
                        for (std::size_t i = 0; i < lines.size(); ++i) {
                            const std::size_t at = (i + t * lines.size() / kThreads) % lines.size();
                            answers[t][at] = shared.FindsAny(lines[at]);
                        }
                    }
                });
            }
        }
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(answers[t], alone) << "thread " << t;
        }
    }
}

// Whether a straight read of the article's counted lines finds a phrase, one by one with
// FindNoCase, in a non-blank line after its title: the articles the phrase filter must hide.
bool HoldsAPhrase(TextStream& file, const Article& article,
                  const std::vector<std::string>& phrases) {
    file.Seek(article.offset);
    bool last_blank = false;
    for (std::int64_t taken = 0; taken < article.lines;) {
        LineBuffer line;
        std::size_t length = 0;
        if (!ReadCleanLine(file, line, &length)) {
            break;
        }
        const std::string_view cleaned(line, length);
        if (IsSkippedLine(cleaned, last_blank)) {
            continue;
        }
        last_blank = cleaned.empty();
        if (taken++ > 0 && !cleaned.empty() && AnyFoundOneByOne(std::string(cleaned), phrases)) {
            return true;
        }
    }
    return false;
}

// Over generated newsletters, author lists and phrase lists, the index hides exactly the
// articles by a listed author or in which the straightforward search finds a phrase, and
// reads every article and section as it reads them without filters.
TEST(PhraseMatcher, IndexHidesWhatTheStraightforwardSearchFinds) {
    SplitMix64 random(1227);
    const std::vector<std::string>& pool = testing::GeneratorPhrases();
    const std::vector<std::string>& words = testing::GeneratorWords();
    testing::TempDir dir;
    std::size_t hidden = 0;
    std::size_t shown = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        testing::GeneratorOptions options;
        options.seed = seed;
        options.target_bytes = 64 * 1024;
        options.phrase_share = 40;
        TextStream file;
        ASSERT_TRUE(file.Open(dir.Write("FIDO1227.NWS", testing::GenerateNewsletter(options))));
        // Phrases the text carries and words it is made of, re-cased, cut short or run into
        // the next word, and some that never occur.
        std::vector<std::string> phrases;
        for (std::uint64_t i = random.Between(1, 4); i > 0; --i) {
            std::string phrase;
            switch (random.Below(6)) {
                case 0:
                    phrase = pool[random.Below(pool.size())];
                    break;
                case 1:
                    phrase = words[random.Below(words.size())] + " " +
                             words[random.Below(words.size())];
                    break;
                case 2:
                    phrase = words[random.Below(words.size())];
                    break;
                case 3:
                    phrase = words[random.Below(words.size())];
                    phrase = phrase.substr(0, random.Between(1, phrase.size()));
                    break;
                default:
                    phrase = "qzx" + words[random.Below(words.size())];
                    break;
            }
            phrases.push_back(Recased(phrase, random));
        }
        FilterLists filters;
        for (const std::string& phrase : phrases) {
            filters.phrases.push_back(NameNode{phrase});
        }
        std::vector<Section> plain_sections;
        std::vector<Article> all;
        ASSERT_FALSE(ParseNewsletter(file, plain_sections, all, {}).out_of_memory);
        ASSERT_FALSE(all.empty());
        // Some of the names the index compares, in another letter case.
        std::vector<std::string> authors;
        for (std::uint64_t i = random.Below(3); i > 0; --i) {
            authors.push_back(
                Recased(ComparedAuthor(all[random.Below(all.size())].author), random));
            filters.authors.push_back(NameNode{authors.back()});
        }
        const auto by_listed_author = [&](const Article& article) {
            return std::any_of(authors.begin(), authors.end(), [&](const std::string& name) {
                return EqualsNoCase(ComparedAuthor(article.author), name);
            });
        };
        std::vector<Section> sections;
        std::vector<Article> indexed;
        file.Seek(0);
        ASSERT_FALSE(ParseNewsletter(file, sections, indexed, filters).out_of_memory);

        ASSERT_EQ(sections.size(), plain_sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].offset, plain_sections[i].offset) << i;
            EXPECT_EQ(sections[i].lines, plain_sections[i].lines) << i;
            EXPECT_EQ(sections[i].title, plain_sections[i].title) << i;
        }
        ASSERT_EQ(indexed.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool expected = by_listed_author(all[i]) || HoldsAPhrase(file, all[i], phrases);
            EXPECT_FALSE(all[i].hidden) << i;
            EXPECT_EQ(indexed[i].hidden, expected) << i;
            EXPECT_EQ(indexed[i].offset, all[i].offset) << i;
            EXPECT_EQ(indexed[i].lines, all[i].lines) << i;
            EXPECT_EQ(indexed[i].title, all[i].title) << i;
            EXPECT_EQ(indexed[i].author, all[i].author) << i;
            ++(expected ? hidden : shown);
        }
    }
    // Both answers must have been put to the test many times.
    EXPECT_GT(hidden, 50u);
    EXPECT_GT(shown, 50u);
}

}  // namespace
}  // namespace quire
