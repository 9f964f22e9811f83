/*
 * Runs KeyLoop on a toy screen whose callbacks write what they are asked into a log, and compares
 * that log, the beeps and the repaints. Run reads the queued keys, moves the list or turns a key
 * into an action through the binding table, and calls LayOut, Draw, ClearMessage and Act on the
 * toy. What Act returns decides whether the loop draws, just reads on or ends.
 */
#include "console/key_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_screen.h"

namespace quire {
namespace {

enum class Action { kStay, kShow, kOpen, kQuit };

constexpr KeyBinding<Action> kToyBindings[] = {
    {{'S'}, Action::kStay, {"S", "act, nothing to draw", ""}},
    {{'D'}, Action::kShow, {"D", "act and draw", ""}},
    {{kKeyEnter}, Action::kOpen, {"Enter", "open", ""}},
    {{'Q'}, Action::kQuit, {"Q", "leave", ""}},
};
constexpr KeyTable kToyKeys(kToyBindings);

// A screen with a list of 30 entries that notes what the loop asks of it.
struct Toy {
    MemoryScreen& screen;
    ScrollList list{30, ContentRows(screen.Rows())};
    std::string message = "said";  // what the status line says until the next key
    std::vector<std::string> calls;
    // Members are initialised in declaration order, so screen is bound before list and loop use
    // it. The loop works on this toy's own list, and kOpen is what a second click on an entry sets
    // off.
    KeyLoop<Action> loop{screen, kToyKeys, &list, Action::kOpen};

    void LayOut() {
        calls.push_back("lay out " + std::to_string(screen.Rows()));
        list.Resize(ContentRows(screen.Rows()));
    }
    void Draw() { calls.push_back("draw " + std::to_string(list.selected())); }
    void ClearMessage() {
        // Logged once per run, since the message is empty afterwards; later calls leave no trace.
        if (!message.empty()) {
            // with how many keys are still to come, to tell which key took it back
            calls.push_back("clear " + std::to_string(screen.pending_keys()));
            message.clear();
        }
    }
    KeyNext Act(Action action) {
        switch (action) {
            case Action::kStay:
                calls.push_back("stay");
                return KeyNext::kReadKey;
            case Action::kShow:
                calls.push_back("show");
                return KeyNext::kDraw;
            case Action::kOpen:
                calls.push_back("open " + std::to_string(list.selected()));
                return KeyNext::kDraw;
            case Action::kQuit:
                calls.push_back("quit");
                return KeyNext::kDone;
        }
        return KeyNext::kReadKey;
    }
};

TEST(KeyLoop, DrawsLaysOutAndDispatchesAsEveryScreenDoes) {
    using Calls = std::vector<std::string>;
    struct Input {
        unsigned key;  // 0: a resize to 15 rows
        int row = 0;   // where a click is
        std::int64_t time_ms = 0;
    };
    // Pending keys count bytes, and an extended key has two: after x, kKeyRight and q still make
    // 3. "clear 0" after Ctrl+L or a resize means that q took the message back, not they. Entry 0
    // sits on row 1, so a click on row 3 selects entry 2, and G goes to 29, the last of 30.
    struct {
        const char* name;
        std::vector<Input> keys;  // Q is added
        Calls calls;
        int beeps;
        int repaints;
    } cases[] = {
        {"first_draw", {}, {"draw 0", "clear 0", "quit"}, 0, 0},
        {"an_action_without_drawing", {{'S'}}, {"draw 0", "clear 1", "stay", "quit"}, 0, 0},
        {"an_action_that_draws", {{'D'}}, {"draw 0", "clear 1", "show", "draw 0", "quit"}, 0, 0},
        {"the_list_moves_and_draws", {{kKeyDown}, {'G'}},
         {"draw 0", "clear 2", "draw 1", "draw 29", "quit"}, 0, 0},
        {"unbound_keys_beep_and_draw_nothing", {{'x'}, {kKeyRight}},
         {"draw 0", "clear 3", "quit"}, 2, 0},
        {"a_new_size_lays_out_and_draws", {{0}},
         {"draw 0", "lay out 15", "draw 0", "clear 0", "quit"}, 0, 0},
        {"ctrl_l_repaints_and_keeps_the_message", {{kKeyCtrlL}}, {"draw 0", "clear 0", "quit"}, 0,
         1},
        {"a_click_beside_the_entries_does_nothing", {{kKeyClick, 0}},
         {"draw 0", "clear 1", "quit"}, 0, 0},
        {"a_second_click_opens", {{kKeyClick, 3, 0}, {kKeyClick, 3, 100}},
         {"draw 0", "clear 2", "draw 2", "open 2", "draw 2", "quit"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreen screen(25);
        for (const Input& input : c.keys) {
            if (input.key == 0) {
                screen.PushResize(15, 80);
            } else if (input.key == kKeyClick) {
                screen.PushPointer(kKeyClick, input.row, 10, input.time_ms);
            } else {
                screen.PushKey(input.key);
            }
        }
        // kQuit is the only action that returns kDone, so this key ends Run; the lower-case q also
        // has to match the binding for Q.
        screen.PushKey('q');
        Toy toy{screen};
        toy.loop.Run(toy);
        EXPECT_EQ(toy.calls, c.calls);
        EXPECT_EQ(screen.beeps().size(), static_cast<std::size_t>(c.beeps));
        EXPECT_EQ(screen.repaints(), c.repaints);
        EXPECT_EQ(screen.pending_keys(), 0u);
    }
}

}  // namespace
}  // namespace quire
