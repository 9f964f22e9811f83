#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace quire {

// A text typed on the status line, and how the typing ended: Enter takes the text, Esc
// cancels, Alt+X and F3 end the program as they do on every screen.
struct TypedText {
    enum class End { kEnter, kCancel, kEndProgram };
    End end = End::kCancel;
    std::string text;
};

// Shows prompt at the start of the status line and reads a text after it as it is typed:
// letters keep their case, Backspace takes back the last character, and a key that adds
// nothing (another extended key, a control character, a character beyond the status line)
// beeps. The cursor stands after the text meanwhile and is hidden again at the end. The
// status line is left showing the prompt and the text; the caller writes it anew. When the
// screen takes another size meanwhile, lay_out draws the caller's screen again at that size,
// and the prompt follows on the new status line. The text starts as initial, as if typed.
// With longest, the text may hold that many characters: longer than the line, it scrolls so
// that its end shows.
TypedText ReadTypedText(Screen& screen, std::string_view prompt,
                        const std::function<void()>& lay_out = {}, std::string_view initial = {},
                        std::size_t longest = 0);

// The answer to a question asked on the status line.
enum class Answer { kYes, kNo, kEndProgram };

// Shows question on the status line and reads one key: Y, in either case, says yes, Alt+X and
// F3 end the program, and any other key says no. The mouse gives no answer, Ctrl+L draws the
// screen again, and when the screen takes another size meanwhile, lay_out draws the caller's
// screen again at that size and the question is asked again on the new status line. The status line is left showing the
// question; the caller writes it anew.
Answer AskYesNo(Screen& screen, std::string_view question,
                const std::function<void()>& lay_out = {});

}  // namespace quire
