#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quire {

// What a number beyond the range of 64 bits becomes.
enum class DecimalOverflow {
    // Its low 64 bits, so that a narrower field keeps the low bits of whatever was written
    // (a 16-bit field stores 70000 as 4464).
    kKeepLowBits,
    // The nearer end of the range.
    kSaturate,
};

// The number a text begins with: leading blanks and tabs, an optional '-' or '+', then
// decimal digits up to the first other character. No digits give 0.
std::int64_t ParseDecimal(std::string_view text, DecimalOverflow overflow);

// A count of bytes in decimal megabytes, rounded down, thousands separated by commas:
// 1,000,000,000 bytes are "1,000".
std::string Megabytes(std::uint64_t bytes);

// A count with its thousands separated by commas: "1,234".
std::string Grouped(std::uint64_t number);

// A size of a file for a message, in decimal units rounded down: below 1 GB in whole MB
// ("100 MB"), from 1 GB in GB with one decimal ("4.2 GB").
std::string SizeText(std::uint64_t bytes);

}  // namespace quire
