#pragma once

#include <cstdint>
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

}  // namespace quire
