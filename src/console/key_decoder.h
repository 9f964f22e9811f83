#pragma once

#include <array>
#include <deque>
#include <string_view>

#include "console/screen.h"

namespace quire {

// Turns the bytes a terminal sends for keystrokes into the bytes of a PC keyboard: ordinary
// characters as themselves (in code page 437), extended keys as a prefix byte and a scan code
// (0xE0 for the cursor block, 0 for function keys and Alt combinations). It holds no clock and
// reads nothing: it is told what arrived and how much time passed.
//
// An escape sequence, or a UTF-8 character, that has not ended is held until the next byte
// decides it or kDecisionDelay milliseconds pass without one: a lone ESC is then the Esc key,
// ESC O and ESC [ are Alt+O and Alt+[, any other unfinished sequence is dropped, and an
// unfinished UTF-8 lead byte is a meta (Alt) byte.
//
// Mouse reports (SGR, ESC [ < b ; x ; y M, and the older ESC [ M and three bytes) give the
// screen's own codes for a wheel turn or a press of the first button, 0 and the low byte of
// kKeyWheelUp, kKeyWheelDown or kKeyClick, with where it happened in TakePointer; releases,
// motion and other buttons give nothing.
class KeyDecoder {
  public:
    static constexpr int kDecisionDelay = 25;  // milliseconds

    // utf8: the terminal sends UTF-8, so a valid multi-byte sequence is a typed character.
    // Otherwise every byte from 0x80 up is a character with the meta bit (Alt) set.
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    // Bytes that have just arrived.
    void Receive(std::string_view bytes);
    void Receive(unsigned char byte);
    // Time passing with no byte arriving.
    void Elapse(int milliseconds);
    // Milliseconds until an unfinished sequence is decided by time alone, or -1 when none is
    // held.
    int TimeToDecision() const;

    // Whether a decoded byte is waiting, and the next one.
    bool HasBytes() const { return !out_.empty(); }
    unsigned char TakeByte();
    // Where the mouse was for the pointer code taken last, rows and columns from 0; its time
    // is left for the caller, who knows when the bytes came.
    PointerReport TakePointer();

  private:
    enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8, kOldMouse };

    void Step(unsigned char byte);
    void Ground(unsigned char byte);
    void Escape(unsigned char byte);
    void Control(unsigned char byte);  // CSI and SS3 parameters and final byte
    void Utf8(unsigned char byte);
    void Decide();
    void StartUtf8(unsigned char lead, bool alt);
    void OldMouse(unsigned char byte);
    void Pointer(bool press, int button, int column, int row);
    void EndSequence(unsigned char final_byte);
    void Reset();

    void Emit(unsigned char byte) { out_.push_back(byte); }
    void EmitExtended(unsigned char prefix, unsigned char scan);
    void EmitAlt(unsigned char ascii);
    void EmitMeta(unsigned char byte) { EmitAlt(static_cast<unsigned char>(byte & 0x7F)); }

    bool utf8_;
    State state_ = State::kGround;
    int waited_ = 0;
    std::deque<unsigned char> out_;

    // The escape sequence being read: its parameters and whether it is one no key sends
    // (private parameters or intermediate bytes).
    static constexpr int kMaxParams = 4;
    std::array<int, kMaxParams> params_{};
    int param_count_ = 0;
    int sequence_length_ = 0;
    bool foreign_ = false;
    bool mouse_ = false;  // ESC [ <: a mouse report in SGR form

    std::array<unsigned char, 3> old_mouse_{};  // the three bytes after ESC [ M
    int old_mouse_have_ = 0;
    std::deque<PointerReport> pointers_;

    // The UTF-8 character being read; alt: it follows an ESC and is dropped once complete.
    std::array<unsigned char, 4> utf8_bytes_{};
    int utf8_have_ = 0;
    int utf8_need_ = 0;
    bool utf8_alt_ = false;
};

}  // namespace quire
