/*
 * Queues typed bytes on a recording screen, calls ReadTypedText or AskYesNo, and checks the
 * result, the beeps and repaints, and what the last row showed as each byte was read. Text entry
 * goes on until Enter, Esc or a key that ends the program. A question ends at the first key that
 * counts as an answer, while Ctrl+L, the mouse and a resize leave it open.
 */
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/recording_screen.h"

namespace quire {
namespace {

using namespace std::string_literals;

TEST(ReadTypedText, EditsAndEnds) {
    using End = TypedText::End;
    // The s suffix keeps the zero bytes that start some extended keys, and split literals stop a
    // following b or c from being read as a hex digit. An unwanted extended key beeps once for its
    // two bytes, and the text typed so far is returned on Esc and Alt+X too.
    struct {
        const char* name;
        std::string typed;
        End end;
        std::string text;
        int beeps;
    } cases[] = {
        {"enter_takes_the_text_in_its_case", "Fido News\r", End::kEnter, "Fido News", 0},
        {"line_feed_as_enter", "ab\n", End::kEnter, "ab", 0},
        {"esc_cancels", "abc\x1b", End::kCancel, "abc", 0},
        {"backspace_takes_back", "abx\bc\r", End::kEnter, "abc", 0},
        {"backspace_on_nothing_beeps", "\b\bz\r", End::kEnter, "z", 2},
        {"control_characters_beep", "a\x01\tb\r", End::kEnter, "ab", 2},
        {"other_extended_keys_beep", "a\xE0\x48\0\x3B" "b\r"s, End::kEnter, "ab", 2},
        {"code_page_characters_are_typed", "caf\x82\r", End::kEnter, "caf\x82", 0},
        {"alt_x_ends_the_program", "ab\0\x2D"s, End::kEndProgram, "ab", 0},
        {"f3_ends_the_program", "\xE0\x3D", End::kEndProgram, "", 0},
        {"ctrl_l_draws_again_and_keeps_the_text", "ab\x0c" "c\r", End::kEnter, "abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingScreen screen(25);
        InitScreen(screen);
        screen.PushKeys(c.typed);
        const TypedText typed = ReadTypedText(screen, "/");
        EXPECT_EQ(typed.end, c.end);
        EXPECT_EQ(typed.text, c.text);
        EXPECT_EQ(screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        EXPECT_EQ(screen.repaints(), std::count(c.typed.begin(), c.typed.end(), '\x0c'));
        EXPECT_EQ(screen.pending_keys(), 0u);
        // InitScreen hides the cursor and typing shows it, so it must be hidden again on each way
        // out.
        EXPECT_FALSE(screen.cursor_visible());
    }
}

TEST(ReadTypedText, ShowsThePromptAndTheTextWithTheCursorAfterIt) {
    testing::RecordingScreen screen(25);
    InitScreen(screen);
    // A longer old text shows whether the prompt blanks the rest of the row.
    ShowStatus(screen, " some status text that is longer");
    screen.PushKeys("Ab\b\x1b");
    ReadTypedText(screen, "/");
    // One entry per byte read, taken before that byte acts: [2] is the screen as backspace was
    // read, with the slash in column 1, A and b in 2 and 3, and the cursor on 4.
    ASSERT_EQ(screen.screen_at_key.size(), 4u);
    EXPECT_EQ(screen.status_at_key[0], "/");
    EXPECT_EQ(screen.status_at_key[2], "/Ab");
    EXPECT_EQ(screen.status_at_key[3], "/A");
    const MemoryScreen& typing = screen.screen_at_key[2];
    EXPECT_EQ(typing.At(24, 0).attr, kFrameAttr);
    EXPECT_TRUE(typing.AllAttr(24, 1, 79, kHighlightAttr));
    EXPECT_EQ(typing.cursor_row(), 24);
    EXPECT_EQ(typing.cursor_column(), 4);
    EXPECT_TRUE(typing.cursor_visible());
}

TEST(ReadTypedText, StopsWhereTheStatusLineEnds) {
    testing::RecordingScreen screen(25);
    screen.PushKeys(std::string(80, 'x') + "\r");
    const TypedText typed = ReadTypedText(screen, "/");
    // 80 columns: the prompt at column 1, the text from 2 to 78, the cursor on 79.
    EXPECT_EQ(typed.text, std::string(77, 'x'));
    // 80 typed less 77 kept leaves three refused, each with a beep; Enter still works on the full
    // line.
    EXPECT_EQ(screen.beeps().size(), 3u);
    EXPECT_EQ(screen.Text(24, 1, 79), "/" + std::string(77, 'x') + " ");
}

TEST(AskYesNo, YInEitherCaseSaysYesAnyOtherKeyNo) {
    struct {
        const char* name;
        std::string typed;
        Answer answer;
        int repaints;
    } cases[] = {
        {"y", "y", Answer::kYes, 0},
        {"capital_y", "Y", Answer::kYes, 0},
        {"n", "n", Answer::kNo, 0},
        {"esc", "\x1b", Answer::kNo, 0},
        {"enter", "\r", Answer::kNo, 0},
        {"another_letter", "j", Answer::kNo, 0},
        {"an_extended_key", "\xE0\x48", Answer::kNo, 0},
        {"alt_x_ends_the_program", "\0\x2D"s, Answer::kEndProgram, 0},
        {"f3_ends_the_program", "\xE0\x3D", Answer::kEndProgram, 0},
        {"ctrl_l_draws_again_and_asks_on", "\x0cy", Answer::kYes, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingScreen screen(25);
        InitScreen(screen);
        screen.PushKeys(c.typed);
        EXPECT_EQ(AskYesNo(screen, " Hide? (y/n)"), c.answer);
        EXPECT_EQ(screen.status_at_key.front(), " Hide? (y/n)");
        EXPECT_EQ(screen.repaints(), c.repaints);
        EXPECT_TRUE(screen.beeps().empty());
        // Both bytes of an extended key must be gone, or the second could answer a later question.
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
}

// The mouse is no answer; a new size lays the caller's screen out and asks on its new last row.
TEST(AskYesNo, MouseAndResizeAskOn) {
    testing::RecordingScreen screen(25);
    InitScreen(screen);
    screen.PushPointer(kKeyClick, 3, 10);
    screen.PushResize(30, 80);
    screen.PushKeys("y");
    int laid_out = 0;
    // The callback runs once, for the resize alone; the click is dropped without being taken as a
    // no.
    EXPECT_EQ(AskYesNo(screen, " Hide? (y/n)", [&] { ++laid_out; }), Answer::kYes);
    EXPECT_EQ(laid_out, 1);
    EXPECT_EQ(screen.pending_keys(), 0u);
    EXPECT_EQ(screen.status_at_key.back(), " Hide? (y/n)");
    EXPECT_EQ(screen.Rows(), 30);
}

}  // namespace
}  // namespace quire
