/*
 * Checks the text helpers on small hand-picked inputs: trimming either end, cleaning a line,
 * searching without regard to ASCII case, finding the first separator and reading cleaned lines
 * from a stream. The trims edit a NUL-terminated buffer in place, so the tests copy literals into
 * writable strings and compare returned pointers as well as text. CleanLine is held to the result
 * of three separate trims, and ReadCleanLine is then run on a temporary file, where cutting and
 * cleaning meet.
 */
#include "index/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quire {
namespace {

// The two expected results are independent: each trim starts from the original text, not from the
// other's output.
struct TrimCase {
    const char* set;
    std::string text;
    std::string right;  // after TrimRight
    std::string left;   // after TrimLeft
};

TEST(Trim, TableOfSetsAndTexts) {
    const TrimCase cases[] = {
        {" \t", "ab \t ", "ab", "ab \t "},
        {" \t", " \t ", "", ""},
        {" \t", "\t  x y", "\t  x y", "x y"},
        {" \t", "   ", "", ""},
        {"", "  a  ", "  a  ", "  a  "},
        {" \t", "", "", ""},
        {"\r\n", "abc\r\t\n", "abc\r\t", "abc\r\t\n"},
        {" ", " a b ", " a b", "a b "},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE("[" + c.text + "] set [" + c.set + "]");
        // A guard byte before the buffer must survive a text that trims away completely.
        std::string right = "#" + c.text;
        EXPECT_EQ(TrimRight(c.set, right.data() + 1), right.data() + 1);
        EXPECT_EQ(std::string(right.c_str() + 1), c.right);
        EXPECT_EQ(right[0], '#');

        std::string left = c.text;
        // Getting the same pointer back means the kept text moves to the front of the buffer; the
        // start is not advanced past the blanks.
        EXPECT_EQ(TrimLeft(c.set, left.data()), left.data());
        EXPECT_EQ(std::string(left.c_str()), c.left);
    }
    EXPECT_EQ(TrimRight(" ", nullptr), nullptr);
    EXPECT_EQ(TrimLeft(" ", nullptr), nullptr);
    char text[] = " a ";
    EXPECT_STREQ(TrimRight(nullptr, text), " a ");
    EXPECT_STREQ(TrimLeft(nullptr, text), " a ");
}

TEST(Trim, OrderOfTheLineCleaningMatters) {
    // The tab stops the line-end trim; the blank trim then removes only the tab.
    char text[] = "abc\r\t\n";
    TrimRight("\r\n", text);
    // Run first, this trim would stop at the newline and remove nothing, and the line-end trim
    // would then leave "abc\r\t".
    TrimRight(" \t", text);
    EXPECT_STREQ(text, "abc\r");
    char same[] = "abc\r\t\n";
    CleanLine(same);
    EXPECT_STREQ(same, "abc\r");
}

TEST(CleanLine, AgreesWithTheThreeTrims) {
    const char* texts[] = {"",        "\r\n", "  x  \r\n", "\t\tAuthor:\t \r\n", "a\r\r\n", " \f x",
                           "x \r \n", "\n\r", "   "};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string a = t;
        std::string b = t;
        TrimRight("\r\n", a.data());
        TrimRight(" \t", a.data());
        TrimLeft(" \t", a.data());
        // The returned length must describe the cleaned text: "x \r \n" becomes "x \r", so 3.
        std::size_t n = CleanLine(b.data());
        EXPECT_STREQ(a.c_str(), b.c_str());
        EXPECT_EQ(n, std::string(b.c_str()).size());
    }
}

// The \x81 literals are split because b and c are hex digits and would otherwise be read as part
// of the escape.
TEST(FindNoCase, TableOfTextsAndPhrases) {
    struct {
        std::string text;
        const char* phrase;
        int at;  // index of the match, -1 for none
    } cases[] = {
        {"Hello World", "WORLD", 6},
        {"abc", "abcd", -1},
        {"", "", -1},
        {"x", "", 0},
        {"aab", "ab", 1},
        {"\x81"
         "bc",
         "\x81"
         "BC",
         0},
        {"\xe9t\xe9", "\xc9", -1},  // no folding beyond ASCII
        {"Stop SPAM now", "spam", 5},
        {"ends with sp", "spam", -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.phrase);
        char* found = FindNoCase(c.text.data(), c.phrase);
        if (c.at < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, c.text.data() + c.at);
        }
        // The same match in a view, for a phrase with something to find.
        if (*c.phrase != '\0') {
            const std::size_t at = FindNoCase(std::string_view(c.text), std::string_view(c.phrase));
            // The view overload answers with an index, so the table's -1 has to become npos before
            // the comparison.
            EXPECT_EQ(at, c.at < 0 ? std::string_view::npos : static_cast<std::size_t>(c.at));
        }
    }
}

// The earliest position in the text wins, whatever the order of the set: the comma at 11 comes
// before the slash at 16. Without a match the result is the terminator, not null.
TEST(FindFirstOf, PointsAtTheMemberOrTheTerminator) {
    const char* separators = ",([;/|!@#%";
    std::string with = "Author Name, 1:2/3";
    EXPECT_EQ(FindFirstOf(with.data(), separators), with.data() + 11);
    std::string without = "Author Name";
    EXPECT_EQ(FindFirstOf(without.data(), separators), without.data() + without.size());
    std::string empty;
    EXPECT_EQ(FindFirstOf(empty.data(), separators), empty.data());
    // A null set gives back the start of the text, unlike a set without a match.
    EXPECT_EQ(FindFirstOf(with.data(), nullptr), with.data());
    EXPECT_EQ(FindFirstOf(nullptr, separators), nullptr);
}

TEST(ReadCleanLine, CutsAt80AndCleans) {
    testing::TempDir dir;
    TextStream stream;
    // The cut counts raw bytes before cleaning: two blanks and 78 a's fill the 80, and cleaning
    // then leaves 78. The b's are not dropped but come back as the next line.
    std::string long_line = "  " + std::string(78, 'a') + std::string(20, 'b') + " \t\r\n";
    ASSERT_TRUE(stream.Open(dir.Write("f", long_line + "\tlast \r\n")));
    LineBuffer line;
    std::size_t length = 0;
    ASSERT_TRUE(ReadCleanLine(stream, line, &length));
    EXPECT_EQ(std::string(line), std::string(78, 'a'));
    EXPECT_EQ(length, 78u);
    ASSERT_TRUE(ReadCleanLine(stream, line, &length));
    EXPECT_EQ(std::string(line), std::string(20, 'b'));
    ASSERT_TRUE(ReadCleanLine(stream, line));
    EXPECT_STREQ(line, "last");
    EXPECT_FALSE(ReadCleanLine(stream, line));
}

}  // namespace
}  // namespace quire
