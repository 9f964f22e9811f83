// Indexes the input as a newsletter, then opens every piece as the viewer does and prints it:
// the line index must find exactly the piece's counted lines where a straight read finds
// them, read in order or by jumping about, each shown whole as it was read; printing must give
// exactly those lines, each cut to the printed width, and one closing form feed.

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

#include "fuzz_support.h"
#include "index/newsletter.h"
#include "index/text.h"
#include "reader/line_index.h"
#include "reader/print.h"
#include "support/memory_screen.h"

namespace {

using quire::fuzz::MemFile;

// The file the print jobs write to, removed when the process ends.
class PrinterFile {
  public:
    PrinterFile() {
        char pattern[] = "/tmp/quire-fuzz-print-XXXXXX";
        const int fd = ::mkstemp(pattern);
        QUIRE_CHECK(fd >= 0);
        ::close(fd);
        path_ = pattern;
    }
    ~PrinterFile() { ::unlink(path_.c_str()); }
    PrinterFile(const PrinterFile&) = delete;
    PrinterFile& operator=(const PrinterFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A line without the line ends it ends with.
std::string WithoutLineEnds(std::string text) {
    text.erase(text.find_last_not_of("\r\n") + 1);
    return text;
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
    static const PrinterFile printer;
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
    settings.printer = printer.path();
    quire::MemoryScreen screen;
    for (const auto& [offset, lines] : pieces) {
        if (lines == 0) {
            continue;
        }
        // Every counted line where a straight read with the copying read finds it: where it
        // begins, the whole read as shown (up to a NUL byte), and what printing keeps of it.
        struct Want {
            std::int64_t at;
            std::string shown;
            std::string printed;
        };
        std::vector<Want> want;
        stream.Seek(offset);
        bool last_blank = false;
        while (static_cast<std::int64_t>(want.size()) < lines && !stream.Eof()) {
            const std::int64_t at = stream.Tell();
            quire::LineBuffer raw;
            if (stream.ReadLine(raw, quire::kLineBufferSize) == nullptr) {
                break;
            }
            const std::string shown = WithoutLineEnds(raw);
            const std::string printed = WithoutLineEnds(
                shown.substr(0, static_cast<std::size_t>(quire::kPrintedLineChars)));
            const std::string_view cleaned(raw, quire::CleanLine(raw));
            if (quire::IsSkippedLine(cleaned, last_blank)) {
                continue;
            }
            last_blank = cleaned.empty();
            want.push_back(Want{at, shown, printed});
        }
        QUIRE_CHECK(static_cast<std::int64_t>(want.size()) == lines);
        QUIRE_CHECK(offset == 0 || want.front().at == offset);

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
            QUIRE_CHECK(at == want[static_cast<std::size_t>(k)].at);
            QUIRE_CHECK(buf == want[static_cast<std::size_t>(k)].shown);
        }
        quire::ShownLine past;
        QUIRE_CHECK(!piece.Read(lines, past));

        quire::PrintPiece(stream, index, screen, settings);
        std::string expected;
        for (const Want& line : want) {
            expected += line.printed + "\n";
        }
        QUIRE_CHECK(ReadAll(printer.path()) == expected + "\f");
    }
    return 0;
}
