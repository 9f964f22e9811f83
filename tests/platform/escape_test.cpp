/*
 * Checks how a file name is made fit to print: bytes a terminal could take as controls are written
 * as a backslash, x and two hex digits, and the rest stays. One table runs each name through
 * EscapeName twice, with the flag true for a UTF-8 locale and false for any other.
 */
#include "platform/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quire {
namespace {

TEST(EscapeName, ControlBytesAreWrittenAsHex) {
    struct {
        const char* name;
        // A std::string, since the name with a NUL inside needs its length of 8 given.
        std::string text;
        std::string utf8;    // as written in a UTF-8 locale
        std::string narrow;  // and in any other
    } cases[] = {
        {"plain", "FIDO1227.NWS", "FIDO1227.NWS", "FIDO1227.NWS"},
        {"blanks_quotes_backslash", "a b\"c\\d", "a b\"c\\d", "a b\"c\\d"},
        {"title_and_clear", "\x1b]2;pwned\a\x1b[2J.NWS", "\\x1b]2;pwned\\x07\\x1b[2J.NWS",
         "\\x1b]2;pwned\\x07\\x1b[2J.NWS"},
        {"nul_newline_tab_del", std::string("a\0b\nc\td\x7f", 8), "a\\x00b\\x0ac\\x09d\\x7f",
         "a\\x00b\\x0ac\\x09d\\x7f"},
        // Bytes 0x80-0x9F inside UTF-8 are C1 controls where the locale is not UTF-8.
        {"utf8_letters", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\\x82\xac \xf0\\x9f\\x98\\x80"},
        {"c1_csi_as_utf8", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb", "a\xc2\\x9b" "2Jb"},
        {"c1_edges", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0",
         "\xc2\\x80\xc2\\x9f\xc2\xa0"},
        {"lone_c1_bytes", "a\x9b" "b\x85", "a\\x9bb\\x85", "a\\x9bb\\x85"},
        {"latin1_letters", "\xe9t\xe9", "\\xe9t\\xe9", "\xe9t\xe9"},
        {"cut_sequence", "a\xe2\x82", "a\\xe2\\x82", "a\xe2\\x82"},
        {"overlong_slash", "\xc0\xaf", "\\xc0\\xaf", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\xed\xa0\\x80"},
        {"past_the_last_code_point", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
         "\xf4\\x90\\x80\\x80"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With UTF-8 a valid E2 82 AC passes whole, while the cut E2 82 is escaped byte by byte.
        // Without it each byte stands alone, and only 82 lies in 0x80-0x9F.
        EXPECT_EQ(EscapeName(c.text, true), c.utf8);
        EXPECT_EQ(EscapeName(c.text, false), c.narrow);
    }
}

}  // namespace
}  // namespace quire
