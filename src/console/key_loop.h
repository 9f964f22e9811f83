#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/key_help.h"
#include "console/key_table.h"
#include "console/layout.h"
#include "console/outcome.h"
#include "console/scroll_list.h"

namespace quire {

// What a screen's key loop does after a key acted: read the next key without drawing, draw
// what changed and then read the next key, or end.
enum class KeyNext { kReadKey, kDraw, kDone };

// The key loop every screen runs, the same for each: it lays the screen out again when its
// size is no longer the one it was laid out for, has it draw, and reads keys. A new size
// (kKeyResized) lays out and draws again; the keys every screen takes alike (kScreenKeys:
// Ctrl+L) are acted on here; then what the status line said until the next key is taken back,
// and the key goes to the screen's own table, then, for a screen that shows a list, to every
// list's table (kListKeys), which moves the list; a second click on an entry acts as the
// screen's open action. A key bound nowhere beeps, or goes to the screen's OtherKey when it
// has one; the screen's own reports among the keys (a wheel turn or click it does not use)
// are passed over in silence.
//
// The screen, handed to Run as s, has these members:
//   void LayOut();           everything at the size the screen has now: frame, heights, widths
//   void Draw();             what a key changed: status line, list, page (drawn after every
//                            key that asks for it, and after laying out)
//   KeyNext Act(Action);     one action of its table; kDone ends the loop, and the screen
//                            keeps how it was left for its caller
// and may have:
//   void BeforeKey();        runs before each key is read (it may wait for one itself)
//   void ClearMessage();     takes back what the status line says until the next key
//   KeyNext OtherKey(KeyCode);  a key that no table binds (in place of the beep)
//
// A screen keeps its loop as a member and lays itself out through the loop's LayOut, also when
// a prompt or a job it runs sees the size change, so that the loop knows the size it is laid
// out for. Run does not draw the frame first: a screen draws what it shows once before Run.
template <typename Action>
class KeyLoop {
  public:
    // keys: the screen's own table; list: the list the screen shows, if any, and open: the
    // action that a second click on one of its entries does.
    KeyLoop(Screen& screen, const KeyTable<Action>& keys, ScrollList* list = nullptr,
            std::optional<Action> open = std::nullopt)
        : screen_(screen), keys_(keys), list_(list), open_(open), laid_out_(SizeOf(screen)) {}

    // Lays s out for the size the screen has now.
    template <typename S>
    void LayOut(S& s) {
        laid_out_ = SizeOf(screen_);
        s.LayOut();
    }

    // Draws and reads keys until an action or OtherKey says kDone.
    template <typename S>
    void Run(S& s) {
        for (;;) {
            if (SizeOf(screen_) != laid_out_) {
                LayOut(s);
            }
            s.Draw();
            if (ReadKeys(s) == KeyNext::kDone) {
                return;
            }
        }
    }

    // Lists the screen's keys, then the list's, then those of every screen, in the frame with
    // caption on its bottom border; the screen draws itself again afterwards.
    Outcome ShowHelp(std::string_view caption) const {
        return list_ != nullptr ? ShowKeyHelp(screen_, caption, keys_, kListKeys, kScreenKeys)
                                : ShowKeyHelp(screen_, caption, keys_, kScreenKeys);
    }

  private:
    // Reads keys until one asks for drawing or ends the loop; a new size asks for drawing.
    template <typename S>
    KeyNext ReadKeys(S& s) {
        for (;;) {
            if constexpr (requires { s.BeforeKey(); }) {
                s.BeforeKey();
            }
            const KeyCode key = ReadKey(screen_);
            if (key == kKeyResized) {
                return KeyNext::kDraw;
            }
            if (TakeScreenKey(screen_, key)) {
                continue;
            }
            if constexpr (requires { s.ClearMessage(); }) {
                s.ClearMessage();
            }
            if (const KeyNext next = Dispatch(s, key); next != KeyNext::kReadKey) {
                return next;
            }
        }
    }

    template <typename S>
    KeyNext Dispatch(S& s, KeyCode key) {
        if (const std::optional<Action> action = keys_.ActionFor(key)) {
            return s.Act(*action);
        }
        if (list_ != nullptr) {
            if (const std::optional<ListMove> move = kListKeys.ActionFor(key)) {
                switch (list_->Move(*move, screen_.LastPointer())) {
                    case ListEffect::kRedraw:
                        return KeyNext::kDraw;
                    case ListEffect::kOpen:
                        return open_ ? s.Act(*open_) : KeyNext::kDraw;
                    case ListEffect::kNone:
                        return KeyNext::kReadKey;
                }
            }
        }
        if (IsScreenEvent(key)) {
            return KeyNext::kReadKey;
        }
        if constexpr (requires { s.OtherKey(key); }) {
            return s.OtherKey(key);
        } else {
            Beep(screen_, kIgnoredKeyBeep);
            return KeyNext::kReadKey;
        }
    }

    Screen& screen_;
    const KeyTable<Action>& keys_;
    ScrollList* list_;
    std::optional<Action> open_;
    ScreenSize laid_out_;
};

}  // namespace quire
