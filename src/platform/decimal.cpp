/*
 * Reads a decimal number from text and writes byte counts and sizes as text. ParseDecimal stands
 * alone; Megabytes leaves its commas to Grouped, while SizeText puts its text together without
 * separators. The divisions are integer ones, so sizes round down.
 */
#include "platform/decimal.h"

#include <limits>

namespace quire {

std::int64_t ParseDecimal(std::string_view text, DecimalOverflow overflow) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // The magnitude, modulo 2^64, and whether it left the range the sign allows.
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
    // The negative range reaches one further, so -9223372036854775808 does not count as beyond.
    const std::uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
    std::uint64_t magnitude = 0;
    bool beyond = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Asks whether magnitude * 10 + digit would pass the limit without computing it, as that
        // could wrap. Once set, the flag stays, while magnitude wraps on to keep the low 64 bits.
        beyond = beyond || magnitude > (limit - digit) / 10;
        magnitude = magnitude * 10 + digit;
    }
    if (beyond && overflow == DecimalOverflow::kSaturate) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    // Two's complement: the low 64 bits of the signed value, which C++20 converts exactly.
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

std::string Megabytes(std::uint64_t bytes) {
    return Grouped(bytes / 1000000);
}

std::string Grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so places still to come do not shift: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1000000000) {
        return std::to_string(bytes / 1000000) + " MB";
    }
    // 4290000000 bytes give 42 tenths, hence "4.2 GB".
    const std::uint64_t tenths = bytes / 100000000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

}  // namespace quire
