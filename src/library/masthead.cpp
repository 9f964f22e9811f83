/*
 * Works out an issue's volume, number and date by scanning the start of its text, and its volume
 * and number from its file name alone. ReadMasthead pulls lines from Lines and tries each against
 * the masthead forms, then against the page header form, while FindDate searches what follows a
 * match. The matching is done by Cursor, whose tests move it only when they succeed. Functions
 * that take a Cursor by value leave the caller's position alone, so a failed attempt costs nothing
 * and the scan goes on one byte further.
 */
#include "library/masthead.h"

#include <array>
#include <string>

#include "platform/ascii.h"

namespace quire {

namespace {

constexpr char kCtrlZ = 0x1A;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A cursor over one line, every test folding the ASCII letters.
class Cursor {
  public:
    explicit Cursor(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

    std::size_t at() const { return at_; }
    bool AtEnd() const { return at_ >= text_.size(); }
    // Clamped because substr throws when asked to start past the end.
    std::string_view Rest() const { return text_.substr(at_ < text_.size() ? at_ : text_.size()); }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[at_])) {
            ++at_;
        }
    }
    bool Word(std::string_view word) {
        if (StartsWithNoCase(Rest(), word)) {
            at_ += word.size();
            return true;
        }
        return false;
    }
    bool Char(char c) {
        if (!AtEnd() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // One to max_digits digits, not followed by another digit.
    std::optional<int> Number(std::size_t max_digits) {
        std::size_t end = at_;
        int value = 0;
        while (end < text_.size() && IsAsciiDigit(text_[end])) {
            // A digit too many refuses the whole run instead of cutting it: with max_digits 3,
            // "1234" gives nothing, not 123. The cap also keeps value well inside an int.
            if (end - at_ == max_digits) {
                return std::nullopt;
            }
            value = value * 10 + (text_[end] - '0');
            ++end;
        }
        if (end == at_) {
            return std::nullopt;
        }
        at_ = end;
        return value;
    }

  private:
    std::string_view text_;
    std::size_t at_;
};

struct Numbers {
    int volume = 0;
    int number = 0;
    std::size_t end = 0;  // where the line goes on after the number
};

// A volume and a number after their words at the cursor: "volume 6, number 10" or
// "vol. 9 no. 20", the blanks optional, a comma allowed between the two.
std::optional<Numbers> NumbersAfter(Cursor c, std::string_view volume_word,
                                    std::string_view number_word) {
    if (!c.Word(volume_word)) {
        return std::nullopt;
    }
    c.SkipBlanks();
    const std::optional<int> volume = c.Number(3);
    if (!volume) {
        return std::nullopt;
    }
    c.SkipBlanks();
    // The result is dropped on purpose, as the comma is optional.
    c.Char(',');
    c.SkipBlanks();
    if (!c.Word(number_word)) {
        return std::nullopt;
    }
    c.SkipBlanks();
    const std::optional<int> number = c.Number(3);
    if (!number) {
        return std::nullopt;
    }
    // The cursor was made over the whole line, so this end is an offset into the line and not into
    // the part after the match.
    return Numbers{*volume, *number, c.at()};
}

// Either masthead form anywhere in the line, with whether it is the "Volume" one.
struct MastheadLine {
    Numbers numbers;
    bool long_form = false;
};

// Both forms begin with a "v" that no letter precedes, so other positions are passed over cheaply.
// The leftmost match wins, and the forms do not mix: "Volume 6, No. 10" fits neither.
std::optional<MastheadLine> FindMastheadForm(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (AsciiLower(line[at]) != 'v' || (at > 0 && IsAsciiLetter(line[at - 1]))) {
            continue;
        }
        if (const std::optional<Numbers> n = NumbersAfter(Cursor(line, at), "volume", "number")) {
            return MastheadLine{*n, true};
        }
        if (const std::optional<Numbers> n = NumbersAfter(Cursor(line, at), "vol.", "no.")) {
            return MastheadLine{*n, false};
        }
    }
    return std::nullopt;
}

// A page header or footer: after an optional form feed and blanks, "fidonews 15-42", then
// "page" or "page:" and a number; the date, when there is one, after it.
std::optional<Masthead> HeaderLine(std::string_view line) {
    Cursor c(line);
    c.Char('\f');
    c.SkipBlanks();
    if (!c.Word("fidonews")) {
        return std::nullopt;
    }
    const std::size_t before = c.at();
    c.SkipBlanks();
    // At least one blank must part the name from the volume.
    if (c.at() == before) {
        return std::nullopt;
    }
    const std::optional<int> volume = c.Number(3);
    if (!volume || !c.Char('-')) {
        return std::nullopt;
    }
    const std::optional<int> number = c.Number(3);
    if (!number) {
        return std::nullopt;
    }
    const std::string_view rest = c.Rest();
    for (std::size_t at = 0; at < rest.size(); ++at) {
        Cursor page(rest, at);
        // "page" may stand anywhere in the rest, but not inside a word such as "homepage". For
        // "pages" the word matches and the number after it then fails, so the search goes on.
        if ((at > 0 && IsAsciiLetter(rest[at - 1])) || !page.Word("page")) {
            continue;
        }
        page.Char(':');
        page.SkipBlanks();
        // The page number is not kept; it only has to be there, and reading it moves the cursor
        // past it to where the date may start.
        if (!page.Number(6)) {
            continue;
        }
        return Masthead{*volume, *number, FindDate(page.Rest()), true};
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// A month's name in full or in its first three letters, followed by no other letter.
std::optional<int> Month(Cursor& c) {
    const std::string_view rest = c.Rest();
    std::size_t length = 0;
    while (length < rest.size() && IsAsciiLetter(rest[length])) {
        ++length;
    }
    const std::string_view word = rest.substr(0, length);
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        // The whole run of letters must match, so "Sept" is neither "sep" nor "september" and
        // gives no month.
        if (EqualsNoCase(word, kMonths[m]) || EqualsNoCase(word, kMonths[m].substr(0, 3))) {
            c.Word(word);
            return static_cast<int>(m) + 1;
        }
    }
    return std::nullopt;
}

// One or more blanks, or a '-' with blanks around it.
bool DateSeparator(Cursor& c) {
    const std::size_t before = c.at();
    c.SkipBlanks();
    c.Char('-');
    c.SkipBlanks();
    return c.at() != before;
}

std::optional<IssueDate> DateAt(Cursor c) {
    const std::optional<int> day = c.Number(2);
    if (!day || *day < 1 || *day > 31 || !DateSeparator(c)) {
        return std::nullopt;
    }
    const std::optional<int> month = Month(c);
    if (!month || !DateSeparator(c)) {
        return std::nullopt;
    }
    const std::size_t before = c.at();
    const std::optional<int> year = c.Number(4);
    const std::size_t digits = c.at() - before;
    // Number accepts one to four digits, so years of one or three digits are turned away here.
    if (!year || (digits != 2 && digits != 4)) {
        return std::nullopt;
    }
    // The count of digits decides, not the value: "84" becomes 1984 and "03" becomes 2003, while
    // "0084" stays 84.
    const int full = digits == 4 ? *year : (*year >= 84 ? 1900 : 2000) + *year;
    return IssueDate{full, *month, *day};
}

// The issue's lines as a text stream gives them, up to the Ctrl-Z that ends the text.
class Lines {
  public:
    // Without a Ctrl-Z, find gives npos and substr keeps the whole text. The lines handed out are
    // views into head, so its bytes must outlive them.
    explicit Lines(std::string_view head) : head_(head.substr(0, head.find(kCtrlZ))) {}

    bool Next(std::string_view& line) {
        if (at_ >= head_.size()) {
            return false;
        }
        const std::size_t end = head_.find('\n', at_);
        line = head_.substr(at_, end == std::string_view::npos ? end : end - at_);
        // A newline at the very end starts no further empty line: "a\n" is one line.
        at_ = end == std::string_view::npos ? head_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return true;
    }

  private:
    std::string_view head_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<IssueDate> FindDate(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A date may not start inside a number or word. Otherwise "119 Oct 1998", refused at its
        // first digit, would be read as the 19th from its second.
        if (!IsAsciiDigit(text[at]) || (at > 0 && (IsAsciiDigit(text[at - 1]) || IsAsciiLetter(text[at - 1])))) {
            continue;
        }
        if (const std::optional<IssueDate> date = DateAt(Cursor(text, at))) {
            return date;
        }
    }
    return std::nullopt;
}

Masthead ReadMasthead(std::string_view head) {
    Lines lines(head);
    std::string_view line;
    std::optional<Masthead> header;  // the first page header or footer met
    bool date_on_next_line = false;
    Masthead masthead;
    for (int n = 0; n < kHeaderLines && lines.Next(line); ++n) {
        // The line after an undated long form is the last one read, whether or not it holds a
        // date.
        if (date_on_next_line) {
            masthead.date = FindDate(line);
            return masthead;
        }
        if (n < kMastheadLines) {
            if (const std::optional<MastheadLine> form = FindMastheadForm(line)) {
                masthead = Masthead{form->numbers.volume, form->numbers.number,
                                    FindDate(line.substr(form->numbers.end)), true};
                // The short form ends the search even without a date; only the long form looks to
                // the next line.
                if (masthead.date || !form->long_form) {
                    return masthead;
                }
                date_on_next_line = true;
                continue;
            }
        }
        if (!header) {
            header = HeaderLine(line);
            if (header) {
                // HeaderLine sets found to true without knowing the line's position, so it is
                // settled here: true at n = 59, false at n = 60.
                header->found = n < kMastheadLines;
            }
        }
        // A header met early is held back, since a masthead further down the first kMastheadLines
        // lines takes precedence over it.
        if (header && n >= kMastheadLines) {
            return *header;
        }
    }
    // The text ended right after a long form, whose numbers still go before any header's.
    if (date_on_next_line) {
        return masthead;
    }
    return header.value_or(Masthead{});
}

std::optional<IssueNumbers> NumbersFromName(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // Four letters, three or four digits and a four-character extension make 11 or 12; checking
    // this first keeps the cuts below in range.
    if (name.size() != 11 && name.size() != 12) {
        return std::nullopt;
    }
    const std::size_t digits = name.size() - 8;  // 3 or 4
    if (!StartsWithNoCase(name, "fido") || !EqualsNoCase(name.substr(4 + digits), ".nws")) {
        return std::nullopt;
    }
    const std::string_view numbers = name.substr(4, digits);
    for (char c : numbers) {
        if (!IsAsciiDigit(c)) {
            return std::nullopt;
        }
    }
    const auto value = [](std::string_view d) {
        int v = 0;
        for (char c : d) {
            v = v * 10 + (c - '0');
        }
        return v;
    };
    // The last two digits are the number and those before them the volume: "1542" gives 15 and 42,
    // "610" gives 6 and 10.
    return IssueNumbers{value(numbers.substr(0, digits - 2)), value(numbers.substr(digits - 2))};
}

}  // namespace quire
