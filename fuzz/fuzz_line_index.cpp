// Indexes the input as a newsletter, then opens every piece as the viewer does and prints it:
// the line index must fill exactly the piece's counted lines, in file order, and printing
// must give exactly that many lines and one closing form feed.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/memory_screen.h"
#include "fuzz_support.h"
#include "index/newsletter.h"
#include "reader/print.h"
#include "reader/viewer.h"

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
        quire::LineIndex index(static_cast<std::size_t>(lines), -1);
        quire::BuildLineIndex(stream, offset, index);
        QUIRE_CHECK(std::all_of(index.begin(), index.end(), [&](std::int64_t at) {
            return at >= 0 && at < static_cast<std::int64_t>(size);
        }));
        QUIRE_CHECK(std::adjacent_find(index.begin(), index.end(), std::greater_equal<>()) ==
                    index.end());
        QUIRE_CHECK(offset == 0 || index.front() == offset);
        quire::PrintPiece(stream, index, lines, screen, settings);
        const std::string printed = ReadAll(printer);
        QUIRE_CHECK(!printed.empty() && printed.back() == '\f');
        QUIRE_CHECK(std::count(printed.begin(), printed.end(), '\n') == lines);
    }
    return 0;
}
