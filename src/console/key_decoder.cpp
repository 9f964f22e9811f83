#include "console/key_decoder.h"

#include <algorithm>

#include "console/console.h"
#include "platform/cp437.h"

namespace quire {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCursorPrefix = 0xE0;  // the cursor block's own keys
constexpr unsigned char kExtendedPrefix = 0;   // function keys, Alt combinations

// PC scan codes.
constexpr unsigned char kScanHome = 0x47;
constexpr unsigned char kScanUp = 0x48;
constexpr unsigned char kScanPgUp = 0x49;
constexpr unsigned char kScanLeft = 0x4B;
constexpr unsigned char kScanRight = 0x4D;
constexpr unsigned char kScanEnd = 0x4F;
constexpr unsigned char kScanDown = 0x50;
constexpr unsigned char kScanPgDn = 0x51;
constexpr unsigned char kScanInsert = 0x52;
constexpr unsigned char kScanDelete = 0x53;
constexpr unsigned char kScanF1 = 0x3B;  // F1 to F10 follow on
constexpr unsigned char kScanF11 = 0x85;
constexpr unsigned char kScanF12 = 0x86;
constexpr unsigned char kScanBackTab = 0x0F;  // Shift+Tab
constexpr unsigned char kScanCtrl2 = 0x03;    // Ctrl+2 (Ctrl+@), the PC's NUL key

// The scan code a PC keyboard gives for Alt with a key of its main block, by the key's ASCII
// character (either case), or 0 when it gives none.
unsigned char AltScanCode(unsigned char ascii) {
    static constexpr unsigned char kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    if (ascii >= 'a' && ascii <= 'z') {
        return kLetters[ascii - 'a'];
    }
    if (ascii >= 'A' && ascii <= 'Z') {
        return kLetters[ascii - 'A'];
    }
    if (ascii >= '1' && ascii <= '9') {
        return static_cast<unsigned char>(0x78 + (ascii - '1'));
    }
    switch (ascii) {
        case '0':
            return 0x81;
        case '-':
            return 0x82;
        case '=':
            return 0x83;
        case '[':
            return 0x1A;
        case ']':
            return 0x1B;
        case ';':
            return 0x27;
        case '\'':
            return 0x28;
        case '`':
            return 0x29;
        case '\\':
            return 0x2B;
        case ',':
            return 0x33;
        case '.':
            return 0x34;
        case '/':
            return 0x35;
        case 0x08:
        case 0x7F:
            return 0x0E;  // Backspace
        case 0x0D:
            return 0x1C;  // Enter
        case 0x09:
            return 0xA5;  // Tab
        default:
            return 0;
    }
}

// The cursor-block scan code for the final byte of CSI A, SS3 A and the like; rxvt's
// lower-case forms are the same keys with Shift or Ctrl.
unsigned char CursorScanCode(unsigned char final_byte) {
    switch (final_byte) {
        case 'A':
        case 'a':
            return kScanUp;
        case 'B':
        case 'b':
            return kScanDown;
        case 'C':
        case 'c':
            return kScanRight;
        case 'D':
        case 'd':
            return kScanLeft;
        case 'H':
            return kScanHome;
        case 'F':
            return kScanEnd;
        default:
            return 0;
    }
}

bool IsUtf8Lead(unsigned char byte) {
    return byte >= 0xC2 && byte <= 0xF4;
}

// Whether a byte can follow the UTF-8 bytes read so far: the second byte's range depends on
// the lead, to keep out overlong forms, surrogates and code points above U+10FFFF.
bool IsUtf8Continuation(unsigned char lead, int position, unsigned char byte) {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (position == 1) {
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        } else if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    }
    return byte >= low && byte <= high;
}

}  // namespace

void KeyDecoder::Receive(std::string_view bytes) {
    for (char c : bytes) {
        Receive(static_cast<unsigned char>(c));
    }
}

void KeyDecoder::Receive(unsigned char byte) {
    Step(byte);
    waited_ = 0;
}

void KeyDecoder::Elapse(int milliseconds) {
    if (state_ == State::kGround || milliseconds <= 0) {
        return;
    }
    waited_ = std::min(waited_ + milliseconds, kDecisionDelay);
    if (waited_ >= kDecisionDelay) {
        Decide();
        waited_ = 0;
    }
}

int KeyDecoder::TimeToDecision() const {
    return state_ == State::kGround ? -1 : std::max(0, kDecisionDelay - waited_);
}

PointerReport KeyDecoder::TakePointer() {
    if (pointers_.empty()) {
        return {};
    }
    const PointerReport report = pointers_.front();
    pointers_.pop_front();
    return report;
}

unsigned char KeyDecoder::TakeByte() {
    if (out_.empty()) {
        return 0;
    }
    unsigned char byte = out_.front();
    out_.pop_front();
    return byte;
}

void KeyDecoder::EmitExtended(unsigned char prefix, unsigned char scan) {
    out_.push_back(prefix);
    out_.push_back(scan);
}

void KeyDecoder::EmitAlt(unsigned char ascii) {
    if (unsigned char scan = AltScanCode(ascii)) {
        EmitExtended(kExtendedPrefix, scan);
    }
}

void KeyDecoder::Reset() {
    state_ = State::kGround;
    params_.fill(0);
    param_count_ = 0;
    sequence_length_ = 0;
    foreign_ = false;
    mouse_ = false;
    old_mouse_have_ = 0;
    utf8_have_ = 0;
    utf8_need_ = 0;
    utf8_alt_ = false;
}

void KeyDecoder::Step(unsigned char byte) {
    switch (state_) {
        case State::kGround:
            Ground(byte);
            break;
        case State::kEscape:
            Escape(byte);
            break;
        case State::kCsi:
        case State::kSs3:
            Control(byte);
            break;
        case State::kLinuxFunction:
            Reset();
            if (byte >= 'A' && byte <= 'E') {
                EmitExtended(kExtendedPrefix, static_cast<unsigned char>(kScanF1 + (byte - 'A')));
            } else if (byte < 0x20 || byte > 0x7E) {
                Step(byte);  // not part of the sequence: it ends it and is a key of its own
            }
            break;
        case State::kUtf8:
            Utf8(byte);
            break;
        case State::kOldMouse:
            OldMouse(byte);
            break;
    }
}

void KeyDecoder::Ground(unsigned char byte) {
    if (byte == kEsc) {
        state_ = State::kEscape;
    } else if (byte == 0) {
        // Ctrl+Space or Ctrl+@: what the PC gives for Ctrl+2, so that a NUL never reaches
        // ReadKey as a prefix without its scan code.
        EmitExtended(kExtendedPrefix, kScanCtrl2);
    } else if (byte == 0x7F) {
        Emit(0x08);  // terminals send DEL for the Backspace key
    } else if (byte < 0x80) {
        Emit(byte);
    } else if (utf8_ && IsUtf8Lead(byte)) {
        StartUtf8(byte, false);
    } else {
        EmitMeta(byte);
    }
}

void KeyDecoder::Escape(unsigned char byte) {
    if (byte == kEsc) {
        Emit(kEsc);  // the first was the Esc key; the second waits to be decided
    } else if (byte == '[') {
        Reset();
        state_ = State::kCsi;
    } else if (byte == 'O') {
        Reset();
        state_ = State::kSs3;
    } else if (utf8_ && IsUtf8Lead(byte)) {
        StartUtf8(byte, true);
    } else {
        Reset();
        if (byte < 0x80) {
            EmitAlt(byte);
        }
    }
}

void KeyDecoder::Control(unsigned char byte) {
    ++sequence_length_;
    if (state_ == State::kCsi && sequence_length_ == 1 && byte == '[') {
        state_ = State::kLinuxFunction;  // ESC [ [ A to ESC [ [ E: the console's F1 to F5
    } else if (byte >= '0' && byte <= '9') {
        param_count_ = std::max(param_count_, 1);
        if (param_count_ <= kMaxParams) {
            int& param = params_[static_cast<std::size_t>(param_count_ - 1)];
            param = std::min(param * 10 + (byte - '0'), 100000);
        }
    } else if (byte == ';' || byte == ':') {
        param_count_ = std::max(param_count_, 1) + 1;
    } else if (state_ == State::kCsi && sequence_length_ == 1 && byte == '<') {
        mouse_ = true;
    } else if (byte >= 0x3C && byte <= 0x3F) {
        foreign_ = true;  // private parameters: a report, not a key
    } else if (byte >= 0x20 && byte <= 0x2F) {
        if (byte == '$' && state_ == State::kCsi && param_count_ > 0 && !foreign_) {
            EndSequence(byte);  // rxvt ends Shift+key sequences with '$'
        } else {
            foreign_ = true;
        }
    } else if (byte >= 0x40 && byte <= 0x7E) {
        EndSequence(byte);
    } else {
        // A control byte or a byte from 0x7F up cannot be inside a sequence: the sequence so
        // far is dropped and the byte is read afresh.
        Reset();
        Step(byte);
    }
}

void KeyDecoder::EndSequence(unsigned char final_byte) {
    const bool csi = state_ == State::kCsi;
    const bool foreign = foreign_;
    const bool mouse = mouse_;
    const int count = param_count_;
    const std::array<int, kMaxParams> params = params_;
    const int first = param_count_ > 0 ? params_[0] : 0;
    Reset();
    if (foreign) {
        return;
    }
    if (mouse) {
        if ((final_byte == 'M' || final_byte == 'm') && count == 3) {
            Pointer(final_byte == 'M', params[0], params[1], params[2]);
        }
        return;
    }
    if (csi && final_byte == 'M' && count == 0) {
        state_ = State::kOldMouse;  // three bytes follow: button, column and row, each + 32
        return;
    }
    if (unsigned char scan = CursorScanCode(final_byte)) {
        EmitExtended(kCursorPrefix, scan);
        return;
    }
    if (final_byte >= 'P' && final_byte <= 'S') {
        EmitExtended(kExtendedPrefix, static_cast<unsigned char>(kScanF1 + (final_byte - 'P')));
        return;
    }
    if (csi) {
        if (final_byte == 'Z') {
            EmitExtended(kExtendedPrefix, kScanBackTab);
            return;
        }
        if (final_byte != '~' && final_byte != '$' && final_byte != '^' && final_byte != '@') {
            return;
        }
        // VT220 numbered keys; rxvt ends them with '$', '^' or '@' when Shift or Ctrl is held.
        switch (first) {
            case 1:
            case 7:
                EmitExtended(kCursorPrefix, kScanHome);
                return;
            case 2:
                EmitExtended(kCursorPrefix, kScanInsert);
                return;
            case 3:
                EmitExtended(kCursorPrefix, kScanDelete);
                return;
            case 4:
            case 8:
                EmitExtended(kCursorPrefix, kScanEnd);
                return;
            case 5:
                EmitExtended(kCursorPrefix, kScanPgUp);
                return;
            case 6:
                EmitExtended(kCursorPrefix, kScanPgDn);
                return;
            case 23:
                EmitExtended(kExtendedPrefix, kScanF11);
                return;
            case 24:
                EmitExtended(kExtendedPrefix, kScanF12);
                return;
            default:
                break;
        }
        if (first >= 11 && first <= 15) {
            EmitExtended(kExtendedPrefix, static_cast<unsigned char>(kScanF1 + (first - 11)));
        } else if (first >= 17 && first <= 21) {
            EmitExtended(kExtendedPrefix, static_cast<unsigned char>(kScanF1 + 5 + (first - 17)));
        }
        return;
    }
    // The numeric keypad in application mode.
    if (final_byte == 'M') {
        Emit(0x0D);
    } else if (final_byte >= 'p' && final_byte <= 'y') {
        Emit(static_cast<unsigned char>('0' + (final_byte - 'p')));
    } else if (final_byte >= 'j' && final_byte <= 'o') {
        Emit(static_cast<unsigned char>("*+,-./"[final_byte - 'j']));
    } else if (final_byte == 'X') {
        Emit('=');
    }
}

void KeyDecoder::OldMouse(unsigned char byte) {
    old_mouse_[static_cast<std::size_t>(old_mouse_have_++)] = byte;
    if (old_mouse_have_ < 3) {
        return;
    }
    const int button = old_mouse_[0] - 32;
    const int column = old_mouse_[1] - 32;
    const int row = old_mouse_[2] - 32;
    Reset();
    // This form tells no release apart, but says button 3 for one.
    Pointer((button & 3) != 3 || (button & 64) != 0, button, column, row);
}

void KeyDecoder::Pointer(bool press, int button, int column, int row) {
    constexpr int kMotion = 32;
    constexpr int kModifiers = 4 | 8 | 16;  // Shift, Alt, Ctrl held
    if (!press || (button & kMotion) != 0 || column < 1 || row < 1) {
        return;
    }
    KeyCode event = 0;
    switch (button & ~kModifiers) {
        case 0:
            event = kKeyClick;
            break;
        case 64:
            event = kKeyWheelUp;
            break;
        case 65:
            event = kKeyWheelDown;
            break;
        default:
            return;
    }
    pointers_.push_back(PointerReport{row - 1, column - 1, 0});
    EmitExtended(kExtendedPrefix, static_cast<unsigned char>(event - 0x100));
}

void KeyDecoder::StartUtf8(unsigned char lead, bool alt) {
    Reset();
    state_ = State::kUtf8;
    utf8_bytes_[0] = lead;
    utf8_have_ = 1;
    utf8_need_ = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    utf8_alt_ = alt;
}

void KeyDecoder::Utf8(unsigned char byte) {
    if (!IsUtf8Continuation(utf8_bytes_[0], utf8_have_, byte)) {
        // The lead was not the start of a character: on its own it is a meta byte. The byte
        // that broke the sequence is read afresh.
        Decide();
        Step(byte);
        return;
    }
    utf8_bytes_[static_cast<std::size_t>(utf8_have_++)] = byte;
    if (utf8_have_ < utf8_need_) {
        return;
    }
    char32_t code_point = utf8_bytes_[0] & (0x7F >> utf8_need_);
    for (int i = 1; i < utf8_need_; ++i) {
        code_point = (code_point << 6) | (utf8_bytes_[static_cast<std::size_t>(i)] & 0x3F);
    }
    const bool alt = utf8_alt_;
    Reset();
    if (alt) {
        return;  // Alt with a character: no PC key
    }
    // A character the code page lacks gives nothing. Neither does alpha: its byte, 0xE0, is
    // the cursor-key prefix and would swallow the next key.
    const int byte_437 = Cp437UpperByte(code_point);
    if (byte_437 > 0 && byte_437 != kCursorPrefix) {
        Emit(static_cast<unsigned char>(byte_437));
    }
}

void KeyDecoder::Decide() {
    const State state = state_;
    const int length = sequence_length_;
    const unsigned char lead = utf8_bytes_[0];
    const bool alt = utf8_alt_;
    Reset();
    switch (state) {
        case State::kGround:
            break;
        case State::kEscape:
            Emit(kEsc);
            break;
        case State::kCsi:
            if (length == 0) {
                EmitAlt('[');
            }
            break;
        case State::kSs3:
            if (length == 0) {
                EmitAlt('O');
            }
            break;
        case State::kLinuxFunction:
        case State::kOldMouse:
            break;
        case State::kUtf8:
            // The continuation bytes of a broken character are dropped with it.
            if (!alt) {
                EmitMeta(lead);
            }
            break;
    }
}

}  // namespace quire
