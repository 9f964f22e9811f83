#include "reader/print.h"

#include <cstdio>

#include "console/console.h"
#include "platform/printer.h"

namespace quire {

namespace {

constexpr char kPageBreak = '\f';

// The margin is as many blanks as PageMargin's magnitude, as "%*.*s" makes of " ".
void PrintLine(std::FILE* out, const Settings& settings, const char* text) {
    std::fprintf(out, "%*.*s%s\n", settings.PageMargin, settings.PageMargin, " ", text);
}

// Returns the page line count after the top lines.
std::int32_t PrintTopLines(std::FILE* out, const Settings& settings) {
    std::int32_t count = 0;
    for (; count < settings.PageTop; ++count) {
        std::fputc('\n', out);
    }
    return count;
}

}  // namespace

void PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings) {
    PrinterJob job;
    if (job.Open(settings.printer)) {
        ShowStatus(screen, " Printing newsletter...");
        screen.Refresh();
        file.Seek(0);
        char buf[81];
        while (!file.Eof() && job.good() && ReadShownLine(file, buf)) {
            PrintLine(job.stream(), settings, buf);
        }
        job.Close();
    }
    FlushKeyboard(screen);
}

void PrintPiece(TextStream& file, const LineIndex& index, std::int64_t lines, Screen& screen,
                const Settings& settings) {
    PrinterJob job;
    if (job.Open(settings.printer)) {
        ShowStatus(screen, " Printing piece...");
        screen.Refresh();
        std::FILE* out = job.stream();
        std::int32_t page_lines = PrintTopLines(out, settings);
        PieceLines piece(file, index);
        for (std::int64_t k = 0; k < lines && job.good(); ++k) {
            ShownLine buf;
            if (!piece.Read(k, buf)) {
                break;
            }
            PrintLine(out, settings, buf);
            ++page_lines;
            if (page_lines >= settings.Pagelen && k + 1 < lines) {
                std::fputc(kPageBreak, out);
                page_lines = PrintTopLines(out, settings);
            }
        }
        std::fputc(kPageBreak, out);
        job.Close();
    }
    FlushKeyboard(screen);
}

}  // namespace quire
