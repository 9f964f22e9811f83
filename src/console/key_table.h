#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace quire {

// What a screen tells the user about one entry of its key table.
struct KeyHelp {
    std::string_view names;        // the keys as the user knows them: "Enter", "Alt+X, F3"
    std::string_view description;  // what they do, for a list of the screen's keys
    std::string_view status;       // the entry's part of the status line, or empty: "[P] = Print"
};

// The keys that do one action of a screen. Letters are given upper-case, as ReadKey delivers
// them for both cases; only g has a code of its own (kKeyLowerG).
template <typename Action>
struct KeyBinding {
    std::array<KeyCode, 4> keys;  // unused places are 0, which ReadKey never delivers
    Action action;
    KeyHelp help;
};

// One screen's keys: what each does, and what the screen says about them. A key that no entry
// binds is not acted on (the screen beeps).
template <typename Action>
class KeyTable {
  public:
    template <std::size_t N>
    constexpr KeyTable(const KeyBinding<Action> (&bindings)[N]) : bindings_(bindings) {}

    constexpr std::span<const KeyBinding<Action>> bindings() const { return bindings_; }

    // The action bound to key, or nothing.
    constexpr std::optional<Action> ActionFor(KeyCode key) const {
        for (const KeyBinding<Action>& binding : bindings_) {
            for (KeyCode bound : binding.keys) {
                if (bound != 0 && bound == key) {
                    return binding.action;
                }
            }
        }
        return std::nullopt;
    }

    // Whether no key is bound twice: a second binding of a key would never act.
    constexpr bool BindsEachKeyOnce() const {
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            for (std::size_t k = 0; k < bindings_[i].keys.size(); ++k) {
                const KeyCode key = bindings_[i].keys[k];
                if (key == 0) {
                    continue;
                }
                // Every later place, in this entry and the ones after it.
                for (std::size_t j = i; j < bindings_.size(); ++j) {
                    for (std::size_t l = j == i ? k + 1 : 0; l < bindings_[j].keys.size(); ++l) {
                        if (bindings_[j].keys[l] == key) {
                            return false;
                        }
                    }
                }
            }
        }
        return true;
    }

    // Whether a key of this table is bound in other too.
    template <typename OtherAction>
    constexpr bool SharesAKeyWith(const KeyTable<OtherAction>& other) const {
        for (const KeyBinding<Action>& binding : bindings_) {
            for (KeyCode key : binding.keys) {
                if (key != 0 && other.ActionFor(key)) {
                    return true;
                }
            }
        }
        return false;
    }

    // What the user is told about each entry, in table order, after what out holds already.
    void AppendHelp(std::vector<KeyHelp>& out) const {
        for (const KeyBinding<Action>& binding : bindings_) {
            out.push_back(binding.help);
        }
    }

    // The key help of the status line: the entries' status parts in table order, three blanks
    // apart.
    std::string StatusHelp() const {
        return StatusHelp([](Action) { return true; });
    }
    // The same, of the bindings whose action shown(action) admits.
    template <typename Shown>
    std::string StatusHelp(Shown shown) const {
        std::string help;
        for (const KeyBinding<Action>& binding : bindings_) {
            if (binding.help.status.empty() || !shown(binding.action)) {
                continue;
            }
            if (!help.empty()) {
                help += "   ";
            }
            help += binding.help.status;
        }
        return help;
    }

  private:
    std::span<const KeyBinding<Action>> bindings_;
};

// The keys that every screen takes alike, before its own table: TakeScreenKey acts on them, and
// every screen's key list shows them.
enum class ScreenKey { kRepaint };
inline constexpr KeyBinding<ScreenKey> kScreenKeyBindings[] = {
    {{kKeyCtrlL},
     ScreenKey::kRepaint,
     {"Ctrl+L", "draw the screen again, when something wrote over it", ""}},
};
inline constexpr KeyTable kScreenKeys(kScreenKeyBindings);

}  // namespace quire
