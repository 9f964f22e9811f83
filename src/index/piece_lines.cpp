#include "index/piece_lines.h"

#include <algorithm>

#include "index/text.h"

namespace quire {

std::size_t WithoutLineEnds(const char* text, std::size_t n) {
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) {
        --n;
    }
    return n;
}

std::string_view ShownText(const char* data, std::size_t length) {
    const std::string_view text(
        data, WithoutLineEnds(data, std::min(length, static_cast<std::size_t>(kLineChars))));
    return text.substr(0, text.find('\0'));
}

bool ReadTakenLine(TextStream& file, bool& last_blank, LineBuffer& scratch, TakenLine& line) {
    for (;;) {
        line.at = file.Tell();
        if (file.Eof() || !file.ReadLineView(scratch, kLineBufferSize, &line.data, &line.length)) {
            return false;
        }
        // The same test the index makes when it counts a piece's lines, so that the counted
        // lines are exactly the shown ones and the last line always appears.
        const std::string_view cleaned = CleanLineView(line.data, line.length);
        if (IsSkippedLine(cleaned, last_blank)) {
            continue;
        }
        last_blank = cleaned.empty();
        return true;
    }
}

}  // namespace quire
