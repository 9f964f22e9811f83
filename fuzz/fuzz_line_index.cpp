// Indexes the input as a newsletter, then opens every piece as the viewer does and prints it:
// the line index must find exactly the piece's counted lines where a straight read finds
// them, read in order or by jumping about, and printing must give exactly those lines and one
// closing form feed.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory_screen.h"
#include "fuzz_support.h"
#include "index/newsletter.h"
#include "index/text.h"
#include "reader/line_index.h"
#include "reader/print.h"

namespace {

using quire::fuzz::MemFile;

std::string PrinterPath() {
    char pattern[] = "/tmp/quire-fuzz-print-XXXXXX";
    const int fd = ::mkstemp(pattern);
    QUIRE_CHECK(fd >= 0);
    ::close(fd);
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            bytes.append(buf, n);
        }
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemFile file;
    static const std::string printer = PrinterPath();
    quire::TextStream stream;
    QUIRE_CHECK(stream.Open(file.Write(data, size)));
    std::vector<quire::Section> sections;
    std::vector<quire::Article> articles;
    QUIRE_CHECK(!quire::ParseNewsletter(stream, sections, articles, {}).out_of_memory);

    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    for (const quire::Section& s : sections) {
        pieces.emplace_back(s.offset, s.lines);
    }
    for (const quire::Article& a : articles) {
        pieces.emplace_back(a.offset, a.lines);
    }
    quire::Settings settings;
    settings.PageTop = 0;
    settings.PageMargin = 0;
    settings.Pagelen = 32767;
    settings.printer = printer;
    quire::MemoryScreen screen;
    for (const auto& [offset, lines] : pieces) {
        if (lines == 0) {
            continue;
        }
        // Every counted line where a straight read with the copying read finds it.
        std::vector<std::pair<std::int64_t, std::string>> want;  // position, text as shown
        stream.Seek(offset);
        bool last_blank = false;
        while (static_cast<std::int64_t>(want.size()) < lines && !stream.Eof()) {
            const std::int64_t at = stream.Tell();
            quire::LineBuffer raw;
            if (stream.ReadLine(raw, quire::kLineBufferSize) == nullptr) {
                break;
            }
            std::string shown(raw, std::min<std::size_t>(std::strlen(raw), 78));
            shown.erase(shown.find_last_not_of("\r\n") + 1);
            const std::string_view cleaned(raw, quire::CleanLine(raw));
            if (quire::IsSkippedLine(cleaned, last_blank)) {
                continue;
            }
            last_blank = cleaned.empty();
            want.emplace_back(at, shown);
        }
        QUIRE_CHECK(static_cast<std::int64_t>(want.size()) == lines);
        QUIRE_CHECK(offset == 0 || want.front().first == offset);

        quire::LineIndex index;
        QUIRE_CHECK(index.Reserve(lines));
        index.Build(stream, offset);
        QUIRE_CHECK(index.found() == lines);
        // Read in order, then from lines picked by the input itself, each followed by the
        // line after it as a page reads on.
        quire::PieceLines piece(stream, index);
        std::vector<std::int64_t> order;
        for (std::int64_t k = 0; k < lines; ++k) {
            order.push_back(k);
        }
        for (std::size_t i = 0; i < size && i < 64; ++i) {
            const std::int64_t k = static_cast<std::int64_t>(data[i] * 131u + i) % lines;
            order.push_back(k);
            order.push_back(std::min(k + 1, lines - 1));
        }
        for (const std::int64_t k : order) {
            quire::ShownLine buf;
            std::int64_t at = -1;
            QUIRE_CHECK(piece.Read(k, buf, &at));
            QUIRE_CHECK(at == want[static_cast<std::size_t>(k)].first);
            QUIRE_CHECK(buf == want[static_cast<std::size_t>(k)].second);
        }
        quire::ShownLine past;
        QUIRE_CHECK(!piece.Read(lines, past));

        quire::PrintPiece(stream, index, lines, screen, settings);
        std::string expected;
        for (const auto& line : want) {
            expected += line.second + "\n";
        }
        QUIRE_CHECK(ReadAll(printer) == expected + "\f");
    }
    return 0;
}
