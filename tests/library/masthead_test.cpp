/*
 * Checks how an issue's volume, number and date are read from its opening text, and which file
 * names can supply the numbers instead. Most of it is tables: each row holds an input and the
 * expected result, and one loop or parameterised test runs through them. The three functions are
 * tested apart from each other, without files. An absent value is expected as an empty optional,
 * so finding nothing is an ordinary result here and not an error.
 */
#include "library/masthead.h"

#include <gtest/gtest.h>

#include <string>

namespace quire {
namespace {

std::string Filler(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "Some words of an article, line " + std::to_string(i) + ".\r\n";
    }
    return text;
}

// One head of an issue and what should be read from it. The description also becomes the name of
// the test, so it has to be unique among the cases.
struct MastheadCase {
    const char* what;
    std::string head;
    std::optional<int> volume;
    std::optional<int> number;
    std::optional<IssueDate> date;
    // Not the same as having numbers: the footer after 80 lines of filler yields 9-28 and a date
    // while this stays false. It is true for a masthead, and for a page header near the top.
    bool found;
};

class MastheadForms : public ::testing::TestWithParam<MastheadCase> {};

// Compares the four results separately, so a wrong date does not hide a wrong volume.
TEST_P(MastheadForms, ReadAsPrinted) {
    const MastheadCase& c = GetParam();
    const Masthead m = ReadMasthead(c.head);
    EXPECT_EQ(m.volume, c.volume);
    EXPECT_EQ(m.number, c.number);
    EXPECT_EQ(m.date, c.date);
    EXPECT_EQ(m.found, c.found);
}

// Takes the year first, although the printed dates in the cases begin with the day.
const IssueDate D(int y, int m, int d) { return IssueDate{y, m, d}; }

// The rows fix several limits. Two-digit years from 84 on belong to the 1900s and lower ones to
// the 2000s, so 83 becomes 2083. A masthead is still missed after 60 lines, while a footer is
// accepted after 80 but not after 400. A masthead wins over a page header above it: 9-20 is taken,
// not 9-19. The date may stand on the next line for the "Volume" form, but not for "Vol.".
INSTANTIATE_TEST_SUITE_P(
    Cases, MastheadForms,
    ::testing::Values(
        MastheadCase{"volume, date on the line", "\r\n    Volume 3, Number 12          7 Jan 86\r\n",
                     3, 12, D(1986, 1, 7), true},
        MastheadCase{"volume, date on the next line",
                     "  Volume 4, Number  6\r\n            22 April 1987\r\n", 4, 6,
                     D(1987, 4, 22), true},
        MastheadCase{"vol. with a date in parentheses",
                     "F I D O  N E W S --   |   Vol. 8 No. 14 (11 April 1991)\n", 8, 14,
                     D(1991, 4, 11), true},
        MastheadCase{"vol. without blanks, dashed date",
                     "F I D O  N E W S --        Vol.11  No.35    (28-Aug-1994)\n", 11, 35,
                     D(1994, 8, 28), true},
        MastheadCase{"vol. without a date; the next line's is not taken",
                     "Vol.13  No. 7\n 3 Mar 1996\n", 13, 7, std::nullopt, true},
        MastheadCase{"letter case and runs of blanks", "VOLUME   7 ,  NUMBER 9    3 SEPTEMBER 1990\n",
                     7, 9, D(1990, 9, 3), true},
        MastheadCase{"after a title on the same line",
                     "   F I D O N E W S     Volume 16, Number 2     11 Jan 1999\n", 16, 2,
                     D(1999, 1, 11), true},
        MastheadCase{"year 00 is 2000", "Volume 17, Number 2  10 Jan 00\n", 17, 2, D(2000, 1, 10),
                     true},
        MastheadCase{"year 83 is 2083", "Volume 1, Number 2  10 Jan 83\n", 1, 2, D(2083, 1, 10),
                     true},
        MastheadCase{"year 84 is 1984", "Volume 1, Number 2  10 Jan 84\n", 1, 2, D(1984, 1, 10),
                     true},
        MastheadCase{"no date at all", "Volume 5, Number 1\n\nFirst line of text.\n", 5, 1,
                     std::nullopt, true},
        MastheadCase{"a page header in the first lines",
                     Filler(20) + "\f     FIDONEWS 14-07    Page 1    12 Feb 1997\r\n", 14, 7,
                     D(1997, 2, 12), true},
        MastheadCase{"a footer with Page: after the first lines",
                     Filler(80) + "FidoNews 9-28     Page:  2      13 Jul 1992\r\n", 9, 28,
                     D(1992, 7, 13), false},
        MastheadCase{"a masthead beats an earlier page header",
                     "FIDONEWS 9-19  Page 1  4 May 1992\nVol. 9 No. 20 (18 May 1992)\n", 9, 20,
                     D(1992, 5, 18), true},
        MastheadCase{"a masthead past the first lines is not taken",
                     Filler(60) + "Volume 2, Number 3  1 Feb 85\n", std::nullopt, std::nullopt,
                     std::nullopt, false},
        MastheadCase{"a footer past 400 lines is not taken",
                     Filler(400) + "FIDONEWS 15-42   Page 9   19 Oct 1998\n", std::nullopt,
                     std::nullopt, std::nullopt, false},
        MastheadCase{"an old page header has no numbers",
                     "fidonews.man --     04 Dec 84  00:56:08      Page 1\n", std::nullopt,
                     std::nullopt, std::nullopt, false},
        MastheadCase{"a header without Page and a number is no header",
                     "FIDONEWS 15-42   the news of the week\n", std::nullopt, std::nullopt,
                     std::nullopt, false},
        MastheadCase{"a Ctrl-Z ends the text", std::string("\x1A") + "Volume 1, Number 1\n",
                     std::nullopt, std::nullopt, std::nullopt, false},
        MastheadCase{"a word that ends in vol is no masthead", "Revol. 3 No. 4\n", std::nullopt,
                     std::nullopt, std::nullopt, false},
        MastheadCase{"nothing", "", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const ::testing::TestParamInfo<MastheadCase>& param) {
        // The test framework accepts letters, digits and underscores in these names, so other
        // characters are replaced: "year 00 is 2000" becomes year_00_is_2000. Two descriptions
        // that differ in punctuation alone would end up with the same name.
        std::string name;
        for (const char* p = param.param.what; *p != '\0'; ++p) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can have.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// Finds a date anywhere in a line, whatever the case of its letters. The month must be a full name
// or its first three letters, and the year has two or four digits.
TEST(FindDate, DayMonthYearBetweenBlanksOrDashes) {
    // In "115 Jun 1990" the digits 15 would make a valid day, but they begin in the middle of a
    // number, so there is no date. In "page 2 of 12 May 1993" the 2 is not followed by a month,
    // and the search goes on to the 12.
    const struct {
        std::string text;
        std::optional<IssueDate> date;
    } cases[] = {
        {"1 Dec 84", D(1984, 12, 1)},
        {"(13 July 1992)", D(1992, 7, 13)},
        {"03-Jul-1995", D(1995, 7, 3)},
        {"  24 sep 2000  ", D(2000, 9, 24)},
        {"32 Jan 1990", std::nullopt},      // no such day
        {"5 Sept 1990", std::nullopt},      // neither full nor three letters
        {"5 Jun 19999", std::nullopt},      // five digits are no year
        {"5 Jun 199", std::nullopt},        // nor three
        {"115 Jun 1990", std::nullopt},     // the day's digits start at a boundary
        {"page 2 of 12 May 1993", D(1993, 5, 12)},
        {"Mayday 12", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindDate(c.text), c.date) << c.text;
    }
}

// The last two digits are the number and the one or two before them the volume, so 927 is 9-27 and
// 1227 is 12-27. Letter case and leading folders do not matter.
TEST(NumbersFromName, TheTwoIssueNameForms) {
    // Two or five digits, a letter among them, or anything before the prefix rule a name out, and
    // so does a slash at the end. A .TXT name gives no numbers even when its digits fit, so such a
    // file depends on its masthead.
    const struct {
        const char* name;
        std::optional<IssueNumbers> numbers;
    } cases[] = {
        {"FIDO1227.NWS", IssueNumbers{12, 27}},
        {"fido927.nws", IssueNumbers{9, 27}},
        {"1995/FiDo0101.NwS", IssueNumbers{1, 1}},
        {"FIDO1227.TXT", std::nullopt},
        {"FIDO12345.NWS", std::nullopt},
        {"FIDO27.NWS", std::nullopt},
        {"FIDO12A7.NWS", std::nullopt},
        {"XFIDO1227.NWS", std::nullopt},
        {"FIDO1227.NWS/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumbersFromName(c.name), c.numbers) << c.name;
    }
}

}  // namespace
}  // namespace quire
