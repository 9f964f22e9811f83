/*
 * Draws frames and status lines on an in-memory screen and compares characters and attributes,
 * then feeds raw key bytes to ReadKey and FlushKeyboard. The frame takes all rows but the last,
 * with its right border in the last column but one and its shadow in the last; ShowStatus fills
 * the last row. Text and At give code page bytes, while Picture gives UTF-8 lines.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_screen.h"

namespace quire {
namespace {

// Box-drawing bytes of code page 437. Each string is 1 + 77 + 1 = 79 cells, columns 0 to 78 of 80,
// which leaves column 79 for the shadow.
const std::string kTop = "\xDA" + std::string(77, '\xC4') + "\xB7";
const std::string kBottom = "\xD4" + std::string(77, '\xCD') + "\xBC";

class FrameOnRows : public ::testing::TestWithParam<int> {};

TEST_P(FrameOnRows, BordersShadowAndInterior) {
    const int rows = GetParam();
    MemoryScreen screen(rows);
    InitScreen(screen);
    EXPECT_TRUE(screen.bright_backgrounds());
    EXPECT_FALSE(screen.cursor_visible());
    EXPECT_TRUE(screen.AllAttr(rows - 1, 0, 79, kClearedAttr));
    DrawFrame(screen, "", "");

    EXPECT_EQ(screen.Text(0, 0, 78), kTop);
    EXPECT_TRUE(screen.AllAttr(0, 0, 78, kBorderAttr));
    // The shadow starts one row below the top, so this corner keeps the plain frame attribute.
    EXPECT_EQ(screen.At(0, 79), (Cell{' ', kFrameAttr}));
    // Interior rows run from 1 to rows - 3: on 25 rows that is 1 to 22, with the bottom border on
    // 23 and the status line on 24. On 4 rows only row 1 is left.
    for (int r = 1; r <= rows - 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(screen.At(r, 0), (Cell{0xB3, kBorderAttr}));
        EXPECT_EQ(screen.Text(r, 1, 77), std::string(77, ' '));
        EXPECT_TRUE(screen.AllAttr(r, 1, 77, kFrameAttr));
        EXPECT_EQ(screen.At(r, 78), (Cell{0xBA, kFrameAttr}));
        EXPECT_EQ(screen.At(r, 79), (Cell{' ', kShadowAttr}));
    }
    EXPECT_EQ(screen.Text(rows - 2, 0, 78), kBottom);
    EXPECT_TRUE(screen.AllAttr(rows - 2, 0, 78, kFrameAttr));
    EXPECT_EQ(screen.At(rows - 2, 79), (Cell{' ', kShadowAttr}));
    // The status row is not the frame's: it stays as the cleared screen left it.
    EXPECT_TRUE(screen.AllAttr(rows - 1, 0, 79, kClearedAttr));
}

INSTANTIATE_TEST_SUITE_P(Heights, FrameOnRows, ::testing::Values(4, 5, 25, 50));

// On a wider screen the frame spans the whole width: right border in the last column but one,
// shadow in the last, the status line to the edge; borders and content show W = columns - 5
// characters, up to a whole read of 80.
TEST(DrawFrame, SpansTheWholeWidth) {
    MemoryScreen screen(6, 83);
    DrawFrame(screen, "caption", std::string(100, 't'));
    ShowStatus(screen, " status");
    // Picture leaves out blanks at the end of a line, so the shadow in column 82 does not show
    // here and is checked by attribute below.
    const std::string picture =
        "\u250c\u2500" + std::string(78, 't') +
        "\u2500\u2556\n"
        "\u2502                                                                                \u2551\n"
        "\u2502                                                                                \u2551\n"
        "\u2502                                                                                \u2551\n"
        "\u2558" + [] {
            std::string line;
            for (int i = 0; i < 36; ++i) line += "\u2550";
            line += "caption";  // from column (82 - 7) / 2
            for (int i = 0; i < 37; ++i) line += "\u2550";
            return line;
        }() + "\u255d\n"
        "  status\n";
    EXPECT_EQ(screen.Picture(), picture);
    EXPECT_EQ(screen.At(0, 82), (Cell{' ', kFrameAttr}));
    EXPECT_TRUE(screen.AllAttr(0, 2, 79, kShadowAttr));  // the title, cut to 78
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(screen.At(r, 82), (Cell{' ', kShadowAttr})) << r;
    }
    EXPECT_TRUE(screen.AllAttr(1, 1, 80, kFrameAttr));
    EXPECT_TRUE(screen.AllAttr(5, 1, 82, kHighlightAttr));

    // The text is cut to W, at most 80, and starts at (columns - 1 - shown) / 2, rounded down: 132
    // columns with 10 characters give 121 / 2 = 60, and 85 columns with 200 characters show 80
    // from 4 / 2 = 2.
    struct {
        int columns;
        std::size_t length;
        int column;
        std::size_t shown;
    } cases[] = {
        {132, 10, 60, 10}, {132, 80, 25, 80}, {132, 200, 25, 80}, {84, 79, 2, 79},
        {85, 200, 2, 80},  {81, 76, 2, 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.length));
        MemoryScreen wide(25, c.columns);
        DrawFrame(wide, "", std::string(c.length, 'x'));
        EXPECT_EQ(wide.Text(0, c.column, c.column + static_cast<int>(c.shown) - 1),
                  std::string(c.shown, 'x'));
        EXPECT_EQ(wide.At(0, c.column - 1).ch, 0xC4);
        EXPECT_EQ(wide.At(0, c.column + static_cast<int>(c.shown)).ch, 0xC4);
    }
}

// On 80 columns the limit is 75 and the start is (79 - shown) / 2, rounded down: 10 characters
// start at 34, 74 at 2, and 76 or more are cut to 75, also at 2.
TEST(DrawFrame, TitleAndCaptionPlacement) {
    struct {
        std::size_t length;
        int column;         // where the text starts
        std::size_t shown;  // how many characters show
    } cases[] = {
        {10, 34, 10}, {1, 39, 1}, {73, 3, 73}, {74, 2, 74}, {75, 2, 75}, {76, 2, 75}, {200, 2, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        MemoryScreen screen(25);
        std::string title;
        // Letters that run through the alphabet reveal a shifted start or a cut at the wrong end,
        // which a repeated character would hide.
        for (std::size_t i = 0; i < c.length; ++i) {
            title += static_cast<char>('a' + i % 26);
        }
        const std::string caption = std::string(c.length, 'C');
        DrawFrame(screen, caption, title);
        EXPECT_EQ(screen.Text(0, c.column, c.column + static_cast<int>(c.shown) - 1),
                  title.substr(0, c.shown));
        EXPECT_TRUE(
            screen.AllAttr(0, c.column, c.column + static_cast<int>(c.shown) - 1, kShadowAttr));
        EXPECT_EQ(screen.At(0, c.column - 1).attr, kBorderAttr);
        EXPECT_EQ(screen.At(0, c.column + static_cast<int>(c.shown)).attr, kBorderAttr);
        EXPECT_EQ(screen.Text(23, c.column, c.column + static_cast<int>(c.shown) - 1),
                  caption.substr(0, c.shown));
        EXPECT_EQ(screen.At(23, c.column + static_cast<int>(c.shown)).attr, kFrameAttr);
        // The corners stay visible.
        EXPECT_EQ(screen.At(0, 0).ch, 0xDA);
        EXPECT_EQ(screen.At(0, 78).ch, 0xB7);
        EXPECT_EQ(screen.At(23, 0).ch, 0xD4);
        EXPECT_EQ(screen.At(23, 78).ch, 0xBC);
    }
}

// Column 0 stays a blank in the frame's attribute, so the text has columns 1 to 79. With 78
// characters one blank is left at column 79; 79 fill the row, and 120 are cut to 79.
TEST(ShowStatus, FillsTheLastRow) {
    struct {
        std::size_t length;
        bool fill_at_79;
    } cases[] = {{0, true}, {10, true}, {78, true}, {79, false}, {120, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        MemoryScreen screen(50);
        InitScreen(screen);
        std::string text(c.length, 'x');
        ShowStatus(screen, text);
        EXPECT_EQ(screen.At(49, 0), (Cell{' ', kFrameAttr}));
        EXPECT_TRUE(screen.AllAttr(49, 1, 79, kHighlightAttr));
        const std::size_t shown = std::min<std::size_t>(c.length, 79);
        EXPECT_EQ(screen.Text(49, 1, 79), std::string(shown, 'x') + std::string(79 - shown, ' '));
        EXPECT_EQ(screen.At(49, 79).ch == ' ', c.fill_at_79);
    }
}

TEST(ReadKey, BytesToKeyCodes) {
    // A plain byte is its own code, except that letters become capitals and g has a code apart. A
    // first byte of 0 or 0xE0 announces a second, and the code is 0x100 plus that byte as it
    // stands: 0xE0 0x61 gives 0x161.
    struct {
        // Strings with a zero byte need an explicit length, as a bare literal would end at the
        // zero. The 0xE0 and the letter a are separate literals because a would be read as another
        // hex digit.
        std::string bytes;
        KeyCode code;
    } cases[] = {
        {"a", 'A'},
        {"z", 'Z'},
        {"S", 'S'},
        {"G", 'G'},
        {"g", kKeyLowerG},  // the one letter told apart from its capital
        {"\x0c", kKeyCtrlL},
        {"\x82", 0x82},  // an accented letter is not changed
        {"\r", kKeyEnter},
        {"\n", kKeyLineFeed},
        {"\x1b", kKeyEsc},
        {std::string("\0\x47", 2), kKeyHome},
        {"\xE0\x47", kKeyHome},
        {"\xE0\x48", kKeyUp},
        {"\xE0\x50", kKeyDown},
        {std::string("\0\x2D", 2), kKeyAltX},
        {std::string("\0\x3D", 2), kKeyF3},
        {"\xE0"
         "a",
         0x161},  // the second byte is not upper-cased
        {"\xE0\xE0", 0x1E0},
    };
    for (const auto& c : cases) {
        MemoryScreen screen;
        screen.PushKeys(c.bytes);
        EXPECT_EQ(ReadKey(screen), c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
}

TEST(FlushKeyboard, DiscardsEveryWaitingByte) {
    MemoryScreen screen;
    FlushKeyboard(screen);  // nothing waiting: returns at once
    // Six bytes make two plain keys and two extended ones, so the flush has to take the second
    // bytes along with their prefixes.
    screen.PushKeys(std::string("ab\0\x3D\xE0\x50", 6));
    FlushKeyboard(screen);
    EXPECT_EQ(screen.pending_keys(), 0u);
}

}  // namespace
}  // namespace quire
