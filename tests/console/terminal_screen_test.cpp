/*
 * Checks how code page 437 cells become terminal output and when a terminal is refused. The first
 * part is pure lookup: a byte goes to its Unicode character, and back for the upper half, or to a
 * plain character or line-drawing letter, while an attribute and a colour count go to a
 * TerminalLook. The second part calls TerminalScreen::Open on pseudo-terminals, a pipe and
 * /dev/null; every call there must return null with an exact message.
 */
#include "console/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/cp437.h"

namespace quire {
namespace {

// ---- Code page 437 ----------------------------------------------------------------------------

struct GlyphCase {
    unsigned char byte;
    char32_t code_point;
};

// The table keeps 0x00 as U+0000; only the conversion to a glyph turns it into a blank, as
// GlyphsAsUtf8 checks. 0xE1 and 0xE6 expect U+00DF and U+00B5 rather than the Greek letters that
// look like them.
const GlyphCase kGlyphs[] = {
    {0x00, 0x0000},  // drawn as a blank
    {0x01, 0x263A},
    {0x02, 0x263B},
    {0x09, 0x25CB},
    {0x0D, 0x266A},
    {0x13, 0x203C},
    {0x1A, 0x2192},
    {0x1F, 0x25BC},
    {0x7F, 0x2302},
    {0x80, 0x00C7},
    {0x82, 0x00E9},
    {0x9E, 0x20A7},
    {0x9F, 0x0192},
    {0xA9, 0x2310},
    {0xB0, 0x2591},
    {0xDB, 0x2588},
    {0xE0, 0x03B1},
    {0xE1, 0x00DF},
    {0xE6, 0x00B5},
    {0xF9, 0x2219},
    {0xFA, 0x00B7},
    {0xFC, 0x207F},
    {0xFE, 0x25A0},
    {0xFF, 0x00A0},
    // The frame: single lines top and left, double right and bottom.
    {0xDA, 0x250C},
    {0xC4, 0x2500},
    {0xB7, 0x2556},
    {0xB3, 0x2502},
    {0xBA, 0x2551},
    {0xD4, 0x2558},
    {0xCD, 0x2550},
    {0xBC, 0x255D},
};

TEST(Cp437Test, SpotChecks) {
    for (const GlyphCase& c : kGlyphs) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(static_cast<unsigned>(kCp437ToUnicode[c.byte]),
                  static_cast<unsigned>(c.code_point));
    }
}

TEST(Cp437Test, AsciiIsItself) {
    for (unsigned byte = 0x20; byte <= 0x7E; ++byte) {
        EXPECT_EQ(static_cast<unsigned>(kCp437ToUnicode[byte]), byte);
    }
}

TEST(Cp437Test, EveryByteHasItsOwnCharacter) {
    // The set drops duplicates, so 256 elements mean that no two bytes share a character. Without
    // that, the lookup back from a character to its byte would have no single answer.
    std::set<char32_t> seen(kCp437ToUnicode.begin(), kCp437ToUnicode.end());
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp437Test, UpperHalfFoundBackFromItsCharacters) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(Cp437UpperByte(kCp437ToUnicode[static_cast<std::size_t>(byte)]), byte);
    }
    struct Missing {
        const char* what;
        char32_t code_point;
    };
    // U+263A and NUL are in the table, at bytes 0x01 and 0x00, but the lookup covers only 0x80 and
    // up, so they give -1 just as the euro does, which the code page lacks.
    const Missing kMissing[] = {
        {"lower-half glyph", 0x263A}, {"ASCII", U'A'}, {"euro", 0x20AC}, {"NUL", 0}};
    for (const Missing& m : kMissing) {
        EXPECT_EQ(Cp437UpperByte(m.code_point), -1) << m.what;
    }
}

TEST(Cp437Test, GlyphsAsUtf8) {
    struct {
        unsigned char byte;
        std::string text;
    } cases[] = {
        {'A', "A"},       {0x00, " "},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
        {0xFF, "\u00A0"}, {0xC4, "\u2500"}, {0x09, "\u25CB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(Cp437GlyphUtf8(c.byte), c.text);
    }
}

// ---- Without a UTF-8 locale -------------------------------------------------------------------

TEST(NarrowGlyphTest, Table) {
    struct Case {
        unsigned char byte;
        char ch;
        bool line_drawing;
    };
    // With line_drawing set, ch is a letter of the terminal's alternate character set, not text: q
    // is a horizontal line and x a vertical one. Double and mixed lines fold into single ones, so
    // 0xC9 and 0xDA are both l. Of the other bytes listed, printable ASCII stays, 0x00 becomes a
    // blank and the rest a question mark.
    const Case kCases[] = {
        {0xDA, 'l', true},  {0xC4, 'q', true},  {0xB7, 'k', true},  {0xB3, 'x', true},
        {0xBA, 'x', true},  {0xD4, 'm', true},  {0xCD, 'q', true},  {0xBC, 'j', true},
        {0xC9, 'l', true},  {0xBF, 'k', true},  {0xC0, 'm', true},  {0xD9, 'j', true},
        {0xC3, 't', true},  {0xB4, 'u', true},  {0xC2, 'w', true},  {0xC1, 'v', true},
        {0xC5, 'n', true},  {0xCE, 'n', true},  {'A', 'A', false},  {' ', ' ', false},
        {'~', '~', false},  {0x00, ' ', false}, {0x01, '?', false}, {0x1B, '?', false},
        {0x7F, '?', false}, {0x82, '?', false}, {0xDB, '?', false}, {0xFF, '?', false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const NarrowGlyph glyph = NarrowGlyphFor(c.byte);
        EXPECT_EQ(glyph.ch, c.ch);
        EXPECT_EQ(glyph.line_drawing, c.line_drawing);
    }
}

TEST(NarrowGlyphTest, AllBoxDrawingAndNothingElseIsLineDrawing) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const NarrowGlyph glyph = NarrowGlyphFor(static_cast<unsigned char>(byte));
        // The box characters fill 0xB3 to 0xDA without a gap, 40 codes; 0xDB, a solid block, is
        // already outside.
        EXPECT_EQ(glyph.line_drawing, byte >= 0xB3 && byte <= 0xDA);
        if (glyph.line_drawing) {
            EXPECT_NE(std::strchr("jklmnqtuvwx", glyph.ch), nullptr);
        }
    }
}

// ---- Colours --------------------------------------------------------------------------------

TerminalLook Coloured(short foreground, short background, bool bold = false) {
    return TerminalLook{true, foreground, background, bold, false};
}
TerminalLook Plain(bool bold, bool reverse) {
    // The colours are 0 because the table test compares them even when coloured is false, so
    // LookFor has to give 0 there too.
    return TerminalLook{false, 0, 0, bold, reverse};
}

struct LookCase {
    Attribute attr;
    int colors;
    TerminalLook expected;
};

// The low four bits of an attribute are the foreground and the high four the background; in each,
// bit 3 is brightness, and bits 0 and 2 change places. For 0x1E, foreground 14 (1110) becomes 11
// (1011) and background 1 becomes 4. With 8 colours, 11 turns into 3 with bold. Without colours
// only brightness counts: a bright foreground gives bold and a bright background reverse, so 0x9E
// has both.
const LookCase kLooks[] = {
    // The PC's own colours: black 0, light grey 7, dark grey 8, bright white 15.
    {kClearedAttr, 16, Coloured(7, 0)},
    {kFrameAttr, 16, Coloured(0, 7)},
    {kBorderAttr, 16, Coloured(15, 7)},
    {kHighlightAttr, 16, Coloured(0, 8)},
    {kShadowAttr, 16, Coloured(15, 8)},
    {kShadowAttr, 256, Coloured(15, 8)},
    // Eight colours: bright white is bold white; the dark grey backgrounds become cyan and
    // blue.
    {kClearedAttr, 8, Coloured(7, 0)},
    {kFrameAttr, 8, Coloured(0, 7)},
    {kBorderAttr, 8, Coloured(7, 7, true)},
    {kHighlightAttr, 8, Coloured(0, 6)},
    {kShadowAttr, 8, Coloured(7, 4, true)},
    // No colours.
    {kClearedAttr, 0, Plain(false, false)},
    {kFrameAttr, 0, Plain(false, false)},
    {kBorderAttr, 0, Plain(true, false)},
    {kHighlightAttr, 0, Plain(false, true)},
    {kShadowAttr, 0, Plain(true, true)},
    {kShadowAttr, 2, Plain(true, true)},
    // Other attributes: PC colour numbers (blue bit 0, red bit 2) become curses ones (red
    // bit 0, blue bit 2).
    {0x1E, 16, Coloured(11, 4)},  // yellow on blue
    {0x4C, 16, Coloured(9, 1)},   // light red on red
    {0x36, 16, Coloured(3, 6)},   // brown on cyan
    {0x1E, 8, Coloured(3, 4, true)},
    {0xC1, 8, Coloured(4, 1)},  // the bright background is lost
    {0x1E, 0, Plain(true, false)},
    {0x9E, 0, Plain(true, true)},
};

TEST(LookTest, Table) {
    for (const LookCase& c : kLooks) {
        SCOPED_TRACE(testing::Message()
                     << "attr " << std::hex << int{c.attr} << std::dec << " colours " << c.colors);
        const TerminalLook look = LookFor(c.attr, c.colors);
        EXPECT_EQ(look.coloured, c.expected.coloured);
        EXPECT_EQ(look.foreground, c.expected.foreground);
        EXPECT_EQ(look.background, c.expected.background);
        EXPECT_EQ(look.bold, c.expected.bold);
        EXPECT_EQ(look.reverse, c.expected.reverse);
    }
}

// Merely dropping the brightness of background 8 would make the highlight black on black with 8
// colours, which is why kLooks expects 6 there and 4 for the shadow. This test names no colours
// and holds for other choices too, as long as these looks differ.
TEST(LookTest, SelectionStatusAndShadowStandOutFromTheFrame) {
    for (int colors : {0, 8, 16}) {
        SCOPED_TRACE(colors);
        const TerminalLook frame = LookFor(kFrameAttr, colors);
        EXPECT_NE(LookFor(kHighlightAttr, colors), frame);
        EXPECT_NE(LookFor(kShadowAttr, colors), frame);
        EXPECT_NE(LookFor(kBorderAttr, colors), frame);
        EXPECT_NE(LookFor(kHighlightAttr, colors), LookFor(kShadowAttr, colors));
    }
}

// ---- Opening ---------------------------------------------------------------------------------

class Pty {
  public:
    Pty(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    }
    ~Pty() {
        if (ok_) {
            close(master_);
            close(slave_);
        }
    }
    bool ok() const { return ok_; }
    int slave() const { return slave_; }
    // Whether anything was written to the terminal.
    bool Written() const {
        // What is written to the slave end can be read at the master; a timeout of 0 looks once
        // and does not wait.
        pollfd p{master_, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    }

  private:
    bool ok_ = false;
    int master_ = -1;
    int slave_ = -1;
};

const std::string kNeedsTerminal = "quire: showing a newsletter needs a terminal";

TEST(OpenTest, RefusesWhatIsNotATerminal) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.ok());
    const int null_fd = open("/dev/null", O_RDWR);
    ASSERT_GE(null_fd, 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    struct Case {
        const char* what;
        int in_fd;
        int out_fd;
    };
    // The second and third cases have a terminal on one side only, so a check of just one
    // descriptor would let one of them through.
    const Case kCases[] = {
        {"neither", null_fd, null_fd},
        {"input not a terminal", null_fd, pty.slave()},
        {"output a pipe", pty.slave(), pipe_fds[1]},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string error = "stale";
        EXPECT_EQ(TerminalScreen::Open(c.in_fd, c.out_fd, error), nullptr);
        EXPECT_EQ(error, kNeedsTerminal);
    }
    EXPECT_FALSE(pty.Written());
    close(null_fd);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST(OpenTest, RefusesATerminalThatIsTooSmallAndLeavesItAlone) {
    struct Case {
        int columns;
        int rows;
    };
    // The first two miss one limit by 1, and the last shows that many rows do not make up for
    // missing columns.
    const Case kCases[] = {{79, 25}, {80, 3}, {40, 2}, {1, 100}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        Pty pty(c.columns, c.rows);
        ASSERT_TRUE(pty.ok());
        // Both structures start zeroed because the memcmp below compares every byte, including
        // those that tcgetattr may leave unset.
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
        std::string error;
        EXPECT_EQ(TerminalScreen::Open(pty.slave(), pty.slave(), error), nullptr);
        EXPECT_EQ(error, "quire: the terminal must be at least 80 columns by 4 rows; this one is " +
                             std::to_string(c.columns) + " by " + std::to_string(c.rows));
        EXPECT_EQ(error.find('\n'), std::string::npos);
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        EXPECT_FALSE(pty.Written());
    }
}

TEST(OpenTest, StandardInputAndOutputAreTheDefault) {
    // In a child, with both on /dev/null, so that a run from a real terminal is not taken over.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        std::string error;
        const bool refused = TerminalScreen::Open(error) == nullptr && error == kNeedsTerminal;
        // _exit skips the exit handlers and stream buffers inherited from the parent, so no test
        // output appears twice. The exit status carries the result, as a failed expectation in the
        // child would not reach the parent.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quire
