#include "console/prompt.h"

#include <algorithm>

#include "console/console.h"
#include "console/layout.h"
#include "platform/line_length.h"

namespace quire {

namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kScanAltX = kKeyAltX - 0x100;
constexpr unsigned char kScanF3 = kKeyF3 - 0x100;

// How many characters of a text the status line shows after prompt, with room for the cursor.
std::size_t ShownRoom(const Screen& screen, std::string_view prompt) {
    const int fits = StatusTextWidth(screen.Columns()) - 1 - static_cast<int>(prompt.size());
    return static_cast<std::size_t>(std::max(fits, 0));
}

// The prompt and the text after it; a text longer than the line shows its end.
void ShowTyped(Screen& screen, std::string_view prompt, const std::string& text) {
    const std::size_t room = ShownRoom(screen, prompt);
    std::string line(prompt);
    line.append(text, text.size() > room ? text.size() - room : 0);
    ShowStatus(screen, line);
    screen.SetCursorPos(screen.Rows() - 1, 1 + static_cast<int>(line.size()));
}

}  // namespace

TypedText ReadTypedText(Screen& screen, std::string_view prompt,
                        const std::function<void()>& lay_out, std::string_view initial,
                        std::size_t longest) {
    // Room for the cursor after the text; a text longer than a shown line can never be found.
    const std::size_t room =
        longest > 0 ? longest
                    : std::min(ShownRoom(screen, prompt), static_cast<std::size_t>(kPrintedLineChars));
    TypedText typed;
    typed.text = initial.substr(0, room);
    ShowTyped(screen, prompt, typed.text);
    ShowCursor(screen);
    for (;;) {
        // Bytes, not key codes: ReadKey would upper-case the letters typed.
        const unsigned char byte = screen.ReadKeyByte();
        if (byte == 0 || byte == 0xE0) {
            const unsigned char scan = screen.ReadKeyByte();
            if (scan == kScanAltX || scan == kScanF3) {
                typed.end = TypedText::End::kEndProgram;
                break;
            }
            const KeyCode key = static_cast<KeyCode>(0x100 + scan);
            if (key == kKeyResized) {
                if (lay_out) {
                    lay_out();
                }
                ShowTyped(screen, prompt, typed.text);  // on the status line's new row
            } else if (!IsScreenEvent(key)) {
                Beep(screen, kIgnoredKeyBeep);
            }
        } else if (byte == kKeyEnter || byte == kKeyLineFeed) {
            typed.end = TypedText::End::kEnter;
            break;
        } else if (TakeScreenKey(screen, byte)) {
            // the prompt and its text are drawn again with the rest
        } else if (byte == kKeyEsc) {
            typed.end = TypedText::End::kCancel;
            break;
        } else if (byte == kBackspace && !typed.text.empty()) {
            typed.text.pop_back();
            ShowTyped(screen, prompt, typed.text);
        } else if (byte >= 0x20 && byte != 0x7F && typed.text.size() < room) {
            typed.text += static_cast<char>(byte);
            ShowTyped(screen, prompt, typed.text);
        } else {
            Beep(screen, kIgnoredKeyBeep);
        }
    }
    HideCursor(screen);
    return typed;
}

Answer AskYesNo(Screen& screen, std::string_view question,
                const std::function<void()>& lay_out) {
    ShowStatus(screen, question);
    for (;;) {
        const KeyCode key = ReadKey(screen);
        if (key == kKeyResized) {
            if (lay_out) {
                lay_out();
            }
            ShowStatus(screen, question);
        } else if (key == kKeyAltX || key == kKeyF3) {
            return Answer::kEndProgram;
        } else if (TakeScreenKey(screen, key)) {
            // the question is drawn again with the rest
        } else if (!IsScreenEvent(key)) {
            return key == 'Y' ? Answer::kYes : Answer::kNo;
        }
    }
}

}  // namespace quire
