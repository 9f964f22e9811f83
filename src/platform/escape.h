#pragma once

#include <string>
#include <string_view>

namespace quire {

// A name made safe to write to a terminal in a message: each control byte is written as "\x"
// and two lower-case hex digits, so that no name can move the cursor, retitle the window or
// clear the screen. Control bytes are 0x00-0x1F and 0x7F, plus 0x80-0x9F where the locale is
// not UTF-8; in a UTF-8 locale, the C1 characters U+0080-U+009F (each of their bytes) and every
// byte that is not part of a valid UTF-8 sequence. All other bytes stay as they are.
std::string EscapeName(std::string_view name, bool utf8);

// The same for the locale the program runs in.
std::string EscapeName(std::string_view name);

}  // namespace quire
