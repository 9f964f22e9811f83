#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/decimal.h"

namespace quire {
namespace {

// Code page 437 puts letters in the upper half too (0x80 is a capital C with cedilla, 0x87
// its small form); a locale-aware fold could pair them, the program must not.
TEST(AsciiCase, FoldsTheAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpper('a'), 'A');
    EXPECT_EQ(AsciiUpper('z'), 'Z');
    EXPECT_EQ(AsciiLower('A'), 'a');
    EXPECT_EQ(AsciiLower('Z'), 'z');
    for (char c : std::string("@[`{09 \x80\x87\xC4\xE4\xFF")) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_EQ(AsciiUpper(c), c);
        EXPECT_EQ(AsciiLower(c), c);
    }
    EXPECT_EQ(AsciiLowered("FIDO1227.NWS \x80"), "fido1227.nws \x80");
}

TEST(AsciiCase, EqualsAndStartsWith) {
    EXPECT_TRUE(EqualsNoCase("[os/2]", "[OS/2]"));
    EXPECT_FALSE(EqualsNoCase("[OS/2] x", "[OS/2]"));
    EXPECT_FALSE(EqualsNoCase("\x80", "\x87"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_TRUE(StartsWithNoCase("printer=LPT1", "Printer="));
    EXPECT_FALSE(StartsWithNoCase("Printer =LPT1", "Printer="));
    EXPECT_FALSE(StartsWithNoCase("Print", "Printer="));  // the prefix's full length counts
    EXPECT_TRUE(StartsWithNoCase("anything", ""));
}

TEST(ParseDecimal, BothOverflowRules) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::int64_t low_bits;
        std::int64_t saturated;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {" \t-12x3", -12, -12},
        {"+7", 7, 7},
        {"\n5", 0, 0},  // only blanks and tabs lead a number
        {"- 5", 0, 0},
        {"70000", 70000, 70000},
        {"9223372036854775807", kMax, kMax},
        {"9223372036854775808", kMin, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"-9223372036854775809", kMax, kMin},
        {"18446744073709551621", 5, kMax},                        // 2^64 + 5
        {"-99999999999999999999999", -200376420520689663, kMin},  // -(10^23 mod 2^64)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text, DecimalOverflow::kKeepLowBits), c.low_bits);
        EXPECT_EQ(ParseDecimal(c.text, DecimalOverflow::kSaturate), c.saturated);
    }
    // A 16-bit field keeps the low 16 bits of what was written.
    EXPECT_EQ(static_cast<std::int16_t>(ParseDecimal("70000", DecimalOverflow::kKeepLowBits)),
              4464);
    EXPECT_EQ(static_cast<std::int16_t>(ParseDecimal("-70000", DecimalOverflow::kKeepLowBits)),
              -4464);
}

// Sizes in messages: decimal units, rounded down, megabytes with thousands separated.
TEST(SizeWords, MegabytesAndSizes) {
    struct {
        std::uint64_t bytes;
        const char* megabytes;
        const char* size;
    } cases[] = {
        {0, "0", "0 MB"},
        {999999, "0", "0 MB"},
        {42000000, "42", "42 MB"},
        {999999999, "999", "999 MB"},
        {1000000000, "1,000", "1.0 GB"},
        {4200000000, "4,200", "4.2 GB"},
        {4299999999, "4,299", "4.2 GB"},
        {1234567000000, "1,234,567", "1234.5 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Megabytes(c.bytes), c.megabytes);
        EXPECT_EQ(SizeText(c.bytes), c.size);
    }
}

}  // namespace
}  // namespace quire
