/*
 * Checks a key table built at compile time from rows of keys, an action and help texts. Lookup,
 * the joined status help and the search for doubly bound keys each get a test. They share one
 * four-row table, and small extra tables supply the cases it does not hold.
 */
#include "console/key_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace quire {
namespace {

enum class Act { kOpen, kLeave, kUp, kQuit };

constexpr KeyBinding<Act> kBindings[] = {
    {{kKeyUp}, Act::kUp, {"Up", "go up", ""}},
    {{kKeyEnter, kKeyLineFeed}, Act::kOpen, {"Enter", "open it", "[Enter] = open"}},
    {{kKeyAltX, kKeyF3}, Act::kQuit, {"Alt+X, F3", "end", ""}},
    {{kKeyEsc}, Act::kLeave, {"Esc", "leave", "[Esc] = leave"}},
};
constexpr KeyTable kTable(kBindings);

TEST(KeyTable, FindsTheActionOfEveryBoundKey) {
    // The last three keys stand in no row, 0 included, and must give no action rather than some
    // default one.
    struct {
        KeyCode key;
        std::optional<Act> action;
    } cases[] = {
        {kKeyUp, Act::kUp},       {kKeyEnter, Act::kOpen}, {kKeyLineFeed, Act::kOpen},
        {kKeyAltX, Act::kQuit},   {kKeyF3, Act::kQuit},    {kKeyEsc, Act::kLeave},
        {kKeyDown, std::nullopt}, {'u', std::nullopt},     {0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(kTable.ActionFor(c.key), c.action);
    }
}

TEST(KeyTable, StatusHelpJoinsTheStatusPartsInOrder) {
    EXPECT_EQ(kTable.StatusHelp(), "[Enter] = open   [Esc] = leave");
    constexpr KeyBinding<Act> kSilent[] = {{{kKeyUp}, Act::kUp, {"Up", "go up", ""}}};
    EXPECT_EQ(KeyTable(kSilent).StatusHelp(), "");
}

TEST(KeyTable, AKeyBoundTwiceIsFound) {
    // F3 is the second key of its row here and in kTable, so the comparison has to look past each
    // row's first key.
    constexpr KeyBinding<int> kOther[] = {{{kKeyDown, kKeyF3}, 1, {}}};
    constexpr KeyBinding<int> kApart[] = {{{kKeyDown, 'Q'}, 1, {}}};
    EXPECT_TRUE(kTable.SharesAKeyWith(KeyTable(kOther)));
    EXPECT_FALSE(kTable.SharesAKeyWith(KeyTable(kApart)));
    EXPECT_TRUE(kTable.BindsEachKeyOnce());
    // A repeat counts even inside one row, where both keys lead to the same action.
    constexpr KeyBinding<Act> kTwiceInOne[] = {{{kKeyEsc, kKeyEsc}, Act::kLeave, {}}};
    constexpr KeyBinding<Act> kTwiceInTwo[] = {{{kKeyUp}, Act::kUp, {}},
                                               {{kKeyEsc, kKeyUp}, Act::kLeave, {}}};
    EXPECT_FALSE(KeyTable(kTwiceInOne).BindsEachKeyOnce());
    EXPECT_FALSE(KeyTable(kTwiceInTwo).BindsEachKeyOnce());
}

}  // namespace
}  // namespace quire
