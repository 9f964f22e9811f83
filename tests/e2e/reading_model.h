#pragma once

// What the program must show and print for a newsletter, worked out from the bytes a test
// wrote, and small checks of the terminal shared by the end-to-end tests of the viewer and the
// chooser.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire::testing::e2e {

inline const std::string kSectionRule(72, '=');
inline const std::string kArticleRule(70, '-');

inline constexpr int kDarkGrey = 8;  // background of the selected list line

inline constexpr int kRows = 25;      // the terminal's height where a test gives none
inline constexpr int kQuietMs = 300;  // written nothing for this long: the screen is drawn

inline const std::string kChooserTitle = " Select a newsletter to view ";

inline std::string TrimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The file as the program reads it: CR LF is one newline and every read takes at most 80
// characters, stopping after a newline, so a longer line arrives as several reads. The reads
// are given without their newline. (No lone CR and no Ctrl-Z: the tests write neither.)
inline std::vector<std::string> Reads(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    std::vector<std::string> reads;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t line_end = newline == std::string::npos ? text.size() : newline + 1;
        const std::size_t end = std::min(line_end, at + 80);
        std::string read = text.substr(at, end - at);
        if (!read.empty() && read.back() == '\n') {
            read.pop_back();
        }
        reads.push_back(read);
        at = end;
    }
    return reads;
}

// A read as the program shows it: all of it (the screen cuts it to its width; printing keeps
// 78 characters), nothing trimmed.
inline std::string ShownForm(const std::string& read) {
    return read;
}

// A read without its leading and trailing blanks and tabs: what decides whether it is blank
// or a page header.
inline std::string CleanedForm(const std::string& read) {
    const std::size_t first = read.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return read.substr(first, read.find_last_not_of(" \t") - first + 1);
}

// The lines of a piece whose text (title line first) is the given file lines: a page header
// (a read starting with a form feed once cleaned) is left out, and of a run of blank reads
// only the first is kept, page headers inside the run not breaking it.
inline std::vector<std::string> PieceLines(const std::vector<std::string>& file_lines) {
    std::vector<std::string> shown;
    bool last_blank = false;
    for (const std::string& read : Reads(CrLfLines(file_lines))) {
        const std::string cleaned = CleanedForm(read);
        const bool blank = cleaned.empty();
        if ((!cleaned.empty() && cleaned[0] == '\f') || (blank && last_blank)) {
            continue;
        }
        last_blank = blank;
        shown.push_back(ShownForm(read));
    }
    return shown;
}

// What the terminal shows for a shown line in the 75 text columns: code page 437 glyphs, of
// which the tests use only ASCII and the tab's circle.
inline std::string ScreenForm(const std::string& shown) {
    std::string glyphs;
    for (char c : shown.substr(0, 75)) {
        if (c == '\t') {
            glyphs += "\u25CB";
        } else {
            EXPECT_TRUE(c >= ' ' && c <= '~') << "no glyph known for byte " << int(c);
            glyphs += c;
        }
    }
    return TrimRight(glyphs);
}

// The status line of the viewer showing lines first..last of total.
inline std::string ViewerStatus(long total, long first, long last) {
    return " " + std::to_string(total) + " total lines   " + std::to_string(first) + "-" +
           std::to_string(last) + "   [P] = Print   [Esc] = return to menu.";
}

inline std::string StatusRow(const PtyTerminal& term) {
    return TrimRight(term.RowText(term.Rows() - 1, 1, 79));
}

// The rows of the list area whose first text column is drawn as the selection.
inline std::vector<int> HighlightedRows(const PtyTerminal& term) {
    std::vector<int> rows;
    for (int row = 1; row <= term.Rows() - 3; ++row) {
        if (term.CellColours(row, 2).bg == Palette(kDarkGrey)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// A framed screen of rows x 80 as PtyTerminal::Picture gives it: the title centred on the top
// border and the caption on the bottom one, each cut to 75 characters; the content lines from
// row 1, cut to 75 columns from column 2; the status text from column 1. Texts are ASCII.
inline std::string FramedScreen(int rows, const std::string& title, const std::string& caption,
                                const std::vector<std::string>& content,
                                const std::string& status) {
    const auto repeat = [](std::string_view glyph, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += glyph;
        }
        return text;
    };
    const auto border = [&](std::string_view left, std::string_view line, std::string_view right,
                            const std::string& text) {
        const std::string shown = text.substr(0, 75);
        const std::size_t at = (79 - shown.size()) / 2;  // its column, past the corner at 0
        return std::string(left) + repeat(line, at - 1) + shown +
               repeat(line, 77 - (at - 1) - shown.size()) + std::string(right);
    };
    std::string picture = border("┌", "─", "╖", title) + "\n";
    for (int row = 1; row <= rows - 3; ++row) {
        const std::size_t i = static_cast<std::size_t>(row - 1);
        std::string line = i < content.size() ? content[i].substr(0, 75) : "";
        line.resize(75, ' ');
        picture += "│ " + line + " ║\n";
    }
    picture += border("╘", "═", "╝", caption) + "\n";
    return picture + TrimRight(" " + status) + "\n";
}

// The terminal is as the user had it: normal screen and a cursor.
inline void ExpectRestored(const PtyTerminal& term) {
    EXPECT_FALSE(term.AltScreen()) << term.ScreenText();
    EXPECT_TRUE(term.CursorVisible());
}

// The names of the files in a directory.
inline std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// One newsletter, ISSUE.NWS, in a directory of its own, and the program run on it.
struct IssueRun {
    TempDir dir;
    std::filesystem::path cwd = std::filesystem::canonical(dir.path());
    PtyTerminal term;

    explicit IssueRun(const std::string& newsletter) { WriteFile(cwd / "ISSUE.NWS", newsletter); }

    // Starts the program on it in an 80 x rows terminal and waits until the Sections list is
    // drawn and the program has gone quiet.
    void StartBrowser(const std::string& program = PtyTerminal::DefaultProgram(),
                      std::chrono::milliseconds timeout = std::chrono::seconds(10), int rows = kRows,
                      int quiet_ms = kQuietMs) {
        ASSERT_TRUE(term.Start({"ISSUE.NWS"}, cwd, rows, 80, PtyTerminal::DefaultEnvironment(),
                               program));
        ASSERT_TRUE(term.WaitForText(0, " Sections ", timeout)) << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(quiet_ms));
    }
};

}  // namespace quire::testing::e2e
