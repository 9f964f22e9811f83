// Reads the input as an issue's first bytes and checks what the masthead reader makes of it:
// volume and number together or not at all, every date a real day and month, nothing read past
// a Ctrl-Z, and the name rule on the input's first line taken as a file name.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "library/masthead.h"

namespace {

void CheckDate(const std::optional<quire::IssueDate>& date) {
    if (!date) {
        return;
    }
    QUIRE_CHECK(date->month >= 1 && date->month <= 12);
    QUIRE_CHECK(date->day >= 1 && date->day <= 31);
    QUIRE_CHECK(date->year >= 0 && date->year <= 9999);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    const quire::Masthead masthead = quire::ReadMasthead(head);
    QUIRE_CHECK(masthead.volume.has_value() == masthead.number.has_value());
    QUIRE_CHECK(!masthead.found || masthead.volume.has_value());
    if (masthead.volume) {
        QUIRE_CHECK(*masthead.volume >= 0 && *masthead.volume <= 999);
        QUIRE_CHECK(*masthead.number >= 0 && *masthead.number <= 999);
    }
    CheckDate(masthead.date);
    // What follows a Ctrl-Z is never read.
    const std::size_t end = head.find('\x1A');
    if (end != std::string_view::npos) {
        const quire::Masthead before = quire::ReadMasthead(head.substr(0, end));
        QUIRE_CHECK(before.volume == masthead.volume && before.number == masthead.number &&
                    before.date == masthead.date && before.found == masthead.found);
    }
    CheckDate(quire::FindDate(head));
    const std::string_view name = head.substr(0, head.find('\n'));
    if (const std::optional<quire::IssueNumbers> numbers = quire::NumbersFromName(name)) {
        QUIRE_CHECK(numbers->number >= 0 && numbers->number <= 99);
        QUIRE_CHECK(numbers->volume >= 0 && numbers->volume <= 99);
    }
    return 0;
}
