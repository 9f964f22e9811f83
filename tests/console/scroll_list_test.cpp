/*
 * Runs ScrollList, a window of rows over a list with one selected entry, through tables of cases.
 * A case gives a list size, steps and the expected state; the steps are functions applied in order
 * to one list, so each starts from what the one before left. Results are read back as top and
 * selected indexes and, in several tests, as text and attributes drawn on a MemoryScreen. Indexes
 * count from 0 and screen rows from 1, so an entry sits on row index - top + 1.
 */
#include "console/scroll_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_screen.h"

namespace quire {
namespace {

using Step = std::function<void(ScrollList&)>;

const Step kHome = [](ScrollList& l) { l.Home(); };
const Step kEnd = [](ScrollList& l) { l.End(); };
const Step kUp = [](ScrollList& l) { l.Up(); };
const Step kDown = [](ScrollList& l) { l.Down(); };
const Step kPageUp = [](ScrollList& l) { l.PageUp(); };
const Step kPageDown = [](ScrollList& l) { l.PageDown(); };
const Step kHalfUp = [](ScrollList& l) { l.HalfPageUp(); };
const Step kHalfDown = [](ScrollList& l) { l.HalfPageDown(); };
Step Select(long entry) {
    return [entry](ScrollList& l) { l.Select(entry); };
}
// Unlike the key steps, this one goes through Move and checks its result too, so it fits only
// cases where the turn is expected to ask for a redraw.
Step Wheel(ListMove move) {
    return [move](ScrollList& l) { EXPECT_EQ(l.Move(move), ListEffect::kRedraw); };
}
Step Resize(long visible) {
    return [visible](ScrollList& l) { l.Resize(visible); };
}
std::vector<Step> Times(const Step& step, int n) { return std::vector<Step>(n, step); }
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Entry(long i) { return "entry " + std::to_string(i); }

// What a drawn list shows: the entry on the first row and the highlighted row (0: none).
struct Shown {
    std::string first_row;
    int highlighted_row = 0;
};

Shown Draw(const ScrollList& list, int rows) {
    MemoryScreen screen(rows);
    list.Draw(screen, Entry);
    Shown shown;
    shown.first_row = screen.Text(1, 2, 76);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and first_row ends up empty.
    shown.first_row.erase(shown.first_row.find_last_not_of(' ') + 1);
    for (int r = 1; r <= rows; ++r) {
        if (screen.At(r, 2).attr == kHighlightAttr) {
            EXPECT_EQ(shown.highlighted_row, 0) << "two highlighted rows";
            shown.highlighted_row = r;
        }
    }
    return shown;
}

// Single moves and Select shift the top only as far as needed: Select(40) on 22 rows gives top 40
// - 21 = 19. Page moves shift top and selection together by one row less than the page, so PageUp
// from the end of 60 entries takes 38 and 59 to 17 and 38. Half pages shift both by visible / 2,
// 11 for 22 rows and 10 for 21. Both go by at least 1, and the top stops at count - visible, here
// 30 - 22 = 8, or at 0 for a short list.
TEST(ScrollList, MovesKeepTheSelectionInView) {
    struct {
        const char* name;
        long count;
        long visible;
        std::vector<Step> steps;
        long top;
        long selected;
    } cases[] = {
        {"start", 30, 22, {}, 0, 0},
        {"down_within_the_page", 30, 22, Times(kDown, 21), 0, 21},
        {"down_past_the_last_row_scrolls_by_one", 30, 22, Times(kDown, 22), 1, 22},
        {"down_on_the_last_wraps", 30, 22, {kEnd, kDown}, 0, 0},
        {"end_fills_the_last_page", 30, 22, {kEnd}, 8, 29},
        {"up_on_the_first_acts_as_end", 30, 22, {kUp}, 8, 29},
        {"up_above_the_first_row_scrolls_by_one", 30, 22, Then({kEnd}, Times(kUp, 22)), 7, 7},
        {"home", 30, 22, {kEnd, kHome}, 0, 0},
        {"short_list_end", 5, 22, {kEnd}, 0, 4},
        {"short_list_up_wraps", 5, 22, {kUp}, 0, 4},
        {"short_list_down_wraps", 5, 22, Times(kDown, 5), 0, 0},
        {"one_row", 3, 1, {kDown, kDown}, 2, 2},
        {"page_down_turns_the_page", 60, 22, {kPageDown}, 21, 21},
        {"page_down_stops_at_the_last", 30, 22, {kPageDown, kPageDown, kPageDown}, 8, 29},
        {"page_up_stops_at_the_first", 60, 22, {kDown, kDown, kPageUp}, 0, 0},
        {"page_up_from_the_end", 60, 22, {kEnd, kPageUp}, 17, 38},
        {"page_on_one_row_moves_one", 3, 1, {kPageDown}, 1, 1},
        {"page_in_a_short_list", 5, 22, {kPageDown, kPageUp, kPageDown}, 0, 4},
        {"half_page_down", 60, 22, {kHalfDown}, 11, 11},
        {"half_page_of_an_odd_height", 60, 21, {kDown, kHalfDown}, 10, 11},
        {"half_page_down_stops_at_the_last", 30, 22, {kHalfDown, kHalfDown, kHalfDown}, 8, 29},
        {"half_page_up_from_the_end", 60, 22, {kEnd, kHalfUp}, 27, 48},
        {"half_page_up_stops_at_the_first", 60, 22, {kDown, kHalfUp}, 0, 0},
        {"half_page_on_one_row_moves_one", 3, 1, {kHalfDown}, 1, 1},
        {"select_below_scrolls_just_enough", 60, 22, {Select(40)}, 19, 40},
        {"select_above_scrolls_just_enough", 60, 22, {kEnd, Select(10)}, 10, 10},
        {"select_in_view_keeps_the_top", 60, 22, {kEnd, Select(45)}, 38, 45},
        {"select_past_the_end_takes_the_last", 60, 22, {Select(99)}, 38, 59},
        {"select_before_the_start_takes_the_first", 60, 22, {kEnd, Select(-5)}, 0, 0},
        {"wheel_down_moves_three", 30, 22, {Wheel(ListMove::kWheelDown)}, 0, 3},
        {"wheel_down_scrolls_just_enough", 30, 22, Then(Times(kDown, 20), {Wheel(ListMove::kWheelDown)}), 2, 23},
        {"wheel_down_stops_at_the_last", 30, 22, Then({kEnd, kUp}, {Wheel(ListMove::kWheelDown)}), 8, 29},
        {"wheel_up_stops_at_the_first", 30, 22, {kDown, Wheel(ListMove::kWheelUp)}, 0, 0},
        {"wheel_up_from_the_end", 30, 22, {kEnd, Wheel(ListMove::kWheelUp)}, 8, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollList list(c.count, c.visible);
        for (const Step& step : c.steps) {
            step(list);
        }
        EXPECT_EQ(list.top(), c.top);
        EXPECT_EQ(list.selected(), c.selected);
        // Three rows more than the list shows put rows below it on the screen, so a highlight
        // drawn too far down is found as well.
        const Shown shown = Draw(list, static_cast<int>(c.visible) + 3);
        EXPECT_EQ(shown.first_row, Entry(c.top));
        EXPECT_EQ(shown.highlighted_row, c.selected - c.top + 1);
    }
}

// A smaller size keeps the top if the selection still fits; otherwise the selection lands on the
// last row, as entry 15 on 10 rows gives top 15 - 9 = 6. A larger size leaves the top alone even
// if rows stay empty: from top 8 only 22 entries are left for 47 rows.
TEST(ScrollList, ResizeKeepsWhatFitsElseShowsTheSelection) {
    struct {
        const char* name;
        std::vector<Step> before;  // on 30 entries, 22 rows
        long visible;
        long top;
        long selected;
    } cases[] = {
        {"shrink_with_the_selection_still_shown", Times(kDown, 5), 10, 0, 5},
        {"shrink_below_the_selection", Times(kDown, 15), 10, 6, 15},
        {"shrink_at_the_end", {kEnd}, 10, 20, 29},
        {"shrink_to_one_row", {kEnd, kUp}, 1, 28, 28},
        {"grow_keeps_the_top", {kEnd}, 47, 8, 29},
        {"grow_at_the_start", Times(kDown, 3), 47, 0, 3},
        {"same_size", Then({kEnd}, Times(kUp, 10)), 22, 8, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollList list(30, 22);
        for (const Step& step : c.before) {
            step(list);
        }
        list.Resize(c.visible);
        EXPECT_EQ(list.visible(), c.visible);
        EXPECT_EQ(list.top(), c.top);
        EXPECT_EQ(list.selected(), c.selected);
        // Moves go on by the new size: Down from the last visible row scrolls by one.
        const long last_row_entry = c.top + c.visible - 1;
        // Down on the last entry would wrap to the first, so an entry below the last row is
        // needed. After shrink_at_the_end that row holds 20 + 10 - 1 = 29, the last of 30, and the
        // check is skipped; in the first case it holds 9, and Down takes the top from 0 to 1.
        if (last_row_entry + 1 < 30) {
            list.Select(last_row_entry);
            list.Down();
            EXPECT_EQ(list.top(), c.top + 1);
        }
    }
}

// A click selects the entry on its row; a second click on the same entry within 400 ms asks
// to open it. Clicks off the entries do nothing.
TEST(ScrollList, ClicksSelectAndASecondOneOpens) {
    struct Click {
        int row;
        std::int64_t time_ms;
        ListEffect effect;
        long selected;
    };
    // A row maps to entry top + row - 1, so row 1 after End is entry 8. The limit is inclusive:
    // 1400 - 1000 = 400 opens and 401 does not, but the late click counts as a new first one, so
    // the click at 1500 opens. An open uses up the pair, which makes a third quick click a plain
    // selection.
    struct {
        const char* name;
        long count;  // 22 rows of them shown
        std::vector<Step> before;
        std::vector<Click> clicks;
    } cases[] = {
        {"one_click_selects", 30, {}, {{5, 1000, ListEffect::kRedraw, 4}}},
        {"second_click_opens", 30, {}, {{5, 1000, ListEffect::kRedraw, 4}, {5, 1400, ListEffect::kOpen, 4}}},
        {"too_late_only_selects", 30,
         {},
         {{5, 1000, ListEffect::kRedraw, 4}, {5, 1401, ListEffect::kRedraw, 4},
          {5, 1500, ListEffect::kOpen, 4}}},
        {"another_entry_starts_again", 30,
         {},
         {{5, 1000, ListEffect::kRedraw, 4}, {6, 1100, ListEffect::kRedraw, 5},
          {5, 1200, ListEffect::kRedraw, 4}}},
        {"third_click_starts_again", 30,
         {},
         {{2, 10, ListEffect::kRedraw, 1}, {2, 20, ListEffect::kOpen, 1},
          {2, 30, ListEffect::kRedraw, 1}}},
        {"rows_count_from_the_top_shown", 30, {kEnd}, {{1, 0, ListEffect::kRedraw, 8}}},
        {"the_same_row_after_scrolling_is_another_entry", 30,
         Times(kDown, 21),
         {{22, 0, ListEffect::kRedraw, 21}}},
        {"border_and_status_rows", 30, {}, {{0, 0, ListEffect::kNone, 0}, {23, 0, ListEffect::kNone, 0}}},
        {"below_a_short_list", 10, {}, {{20, 0, ListEffect::kNone, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollList list(c.count, 22);
        for (const Step& step : c.before) {
            step(list);
        }
        for (const Click& click : c.clicks) {
            EXPECT_EQ(list.Move(ListMove::kPoint, PointerReport{click.row, 10, click.time_ms}),
                      click.effect)
                << "row " << click.row << " at " << click.time_ms;
            EXPECT_EQ(list.selected(), click.selected);
        }
    }
    // A click, then a wheel turn that scrolls the list: the same row holds another entry.
    ScrollList list(30, 22);
    // Entry 21 is on row 22 with top 0. The wheel selects 21 + 3 = 24, which needs top 24 - 21 =
    // 3, so the next click on row 22 hits entry 24. It is quick and on the entry already selected,
    // yet only redraws: pairing goes by the entry last clicked, neither by the row nor by the
    // selection.
    list.Select(21);
    EXPECT_EQ(list.Move(ListMove::kPoint, PointerReport{22, 10, 0}), ListEffect::kRedraw);
    list.Move(ListMove::kWheelDown);
    EXPECT_EQ(list.top(), 3);
    EXPECT_EQ(list.Move(ListMove::kPoint, PointerReport{22, 10, 100}), ListEffect::kRedraw);
    EXPECT_EQ(list.selected(), 24);
}

// The keys of less users move every list as the cursor keys do; g and G are told apart.
TEST(ScrollList, KeysOfEveryList) {
    // An empty optional means that the key has no list move: capital B and F stay unbound although
    // Ctrl-B and Ctrl-F turn pages.
    struct {
        KeyCode key;
        std::optional<ListMove> move;
    } cases[] = {
        {kKeyHome, ListMove::kHome},         {kKeyLowerG, ListMove::kHome},
        {kKeyEnd, ListMove::kEnd},           {'G', ListMove::kEnd},
        {kKeyPgUp, ListMove::kPageUp},       {kKeyCtrlB, ListMove::kPageUp},
        {kKeyPgDn, ListMove::kPageDown},     {kKeyCtrlF, ListMove::kPageDown},
        {kKeyCtrlU, ListMove::kHalfPageUp},  {kKeyCtrlD, ListMove::kHalfPageDown},
        {'J', ListMove::kDown},              {'K', ListMove::kUp},
        {'B', std::nullopt},                 {'F', std::nullopt},
        {kKeyCtrlL, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(kListKeys.ActionFor(c.key), c.move);
    }
    EXPECT_TRUE(kListKeys.BindsEachKeyOnce());
    EXPECT_FALSE(kListKeys.SharesAKeyWith(kScreenKeys));
}

// With no entries, Up and End leave the selection at -1, which equals count - 1, while Down and
// Home put it at 0. The cases for pages, Select and Resize start with Up, so that a move clamping
// the selection to 0 would show.
TEST(ScrollList, EmptyListHasNoSelection) {
    struct {
        const char* name;
        std::vector<Step> steps;
        long selected;
    } cases[] = {
        {"up", {kUp}, -1},
        {"end", {kEnd}, -1},
        {"down_after_end", {kEnd, kDown}, 0},
        {"home_after_up", {kUp, kHome}, 0},
        {"pages_and_select_change_nothing",
         {kUp, kPageDown, kPageUp, kHalfDown, kHalfUp, Select(3)},
         -1},
        {"resize", {kUp, Resize(5)}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollList list(0, 22);
        for (const Step& step : c.steps) {
            step(list);
        }
        EXPECT_EQ(list.selected(), c.selected);
        EXPECT_EQ(list.top(), 0);
        MemoryScreen screen(25);
        // Draw must not ask for a line here, so the callback itself fails the test; it returns a
        // string only because its type demands one.
        list.Draw(screen, [](long) -> std::string {
            ADD_FAILURE() << "an empty list has no line to draw";
            return {};
        });
        EXPECT_EQ(screen.writes(), 0);
    }
}

TEST(ScrollList, DrawCutsPadsAndHighlights) {
    ScrollList list(4, 22);
    list.Down();
    const std::vector<std::string> lines = {"short", std::string(80, 'L'), "",
                                            std::string(75, 'x')};
    MemoryScreen screen(25);
    // Filling all 25 rows with # first makes the cells that Draw leaves alone recognisable, which
    // the checks at the edges rely on.
    screen.FillRect(0, 0, 24, 79, Cell{'#', kClearedAttr});
    list.Draw(screen, [&](long i) { return lines[static_cast<std::size_t>(i)]; });
    // Columns 2 to 76 hold the text, 75 in all: 5 letters and 70 blanks, with the # of columns 0,
    // 1 and 77 to 79 still there.
    EXPECT_EQ(screen.Text(1, 0, 79), "##short" + std::string(70, ' ') + "###");
    EXPECT_EQ(screen.Text(2, 2, 76), std::string(75, 'L'));
    EXPECT_EQ(screen.Text(3, 1, 77), "#" + std::string(75, ' ') + "#");
    EXPECT_EQ(screen.Text(4, 2, 76), std::string(75, 'x'));
    EXPECT_EQ(screen.At(2, 77).ch, '#') << "nothing past column 76";
    EXPECT_TRUE(screen.AllAttr(1, 2, 76, kFrameAttr));
    EXPECT_TRUE(screen.AllAttr(2, 2, 76, kHighlightAttr)) << "the bar spans the width";
    EXPECT_TRUE(screen.AllAttr(3, 2, 76, kFrameAttr));
    EXPECT_EQ(screen.Text(5, 0, 79), std::string(80, '#')) << "rows below the list untouched";

    // Scrolled to the end of a one-row list, the row shows the last entry.
    ScrollList one_row(4, 1);
    // With one row, End gives top 3 and selection 3, so row 1 shows the fourth line, exactly 75
    // wide and neither cut nor padded.
    one_row.End();
    MemoryScreen small(4);
    one_row.Draw(small, [&](long i) { return lines[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(small.Text(1, 2, 76), std::string(75, 'x'));
    EXPECT_TRUE(small.AllAttr(1, 2, 76, kHighlightAttr));
    EXPECT_EQ(small.Text(2, 2, 76), std::string(75, ' ')) << "one row drawn on a 4-row screen";
}

}  // namespace
}  // namespace quire
