#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/key_table.h"
#include "console/screen.h"

namespace quire {

// The moves through a list, by key or by mouse.
enum class ListMove {
    kHome,
    kUp,
    kEnd,
    kDown,
    kPageUp,
    kPageDown,
    kHalfPageUp,
    kHalfPageDown,
    kWheelUp,
    kWheelDown,
    kPoint
};

// What a move asks of the screen that shows the list: draw it again, nothing (a click beside
// the entries), or open the selected entry (a second click on it).
enum class ListEffect { kRedraw, kNone, kOpen };

// Two clicks on one entry within this many milliseconds open it.
inline constexpr std::int64_t kDoubleClickMs = 400;

// The keys that move through every list, the same in each; a screen's own keys come first.
inline constexpr KeyBinding<ListMove> kListMoveBindings[] = {
    {{kKeyHome, kKeyLowerG}, ListMove::kHome, {"Home, g", "go to the first entry", ""}},
    {{kKeyUp, 'K'}, ListMove::kUp, {"Up, K", "go up one entry; from the first, to the last", ""}},
    {{kKeyEnd, 'G'}, ListMove::kEnd, {"End, G", "go to the last entry", ""}},
    {{kKeyDown, 'J'},
     ListMove::kDown,
     {"Down, J", "go down one entry; from the last, to the first", ""}},
    {{kKeyPgUp, kKeyCtrlB},
     ListMove::kPageUp,
     {"PgUp, Ctrl+B", "go up one page, stopping at the first entry", ""}},
    {{kKeyPgDn, kKeyCtrlF},
     ListMove::kPageDown,
     {"PgDn, Ctrl+F", "go down one page, stopping at the last entry", ""}},
    {{kKeyCtrlU},
     ListMove::kHalfPageUp,
     {"Ctrl+U", "go up half a page, stopping at the first entry", ""}},
    {{kKeyCtrlD},
     ListMove::kHalfPageDown,
     {"Ctrl+D", "go down half a page, stopping at the last entry", ""}},
    {{kKeyWheelUp}, ListMove::kWheelUp, {"Wheel up", "go up three entries", ""}},
    {{kKeyWheelDown}, ListMove::kWheelDown, {"Wheel down", "go down three entries", ""}},
    {{kKeyClick}, ListMove::kPoint, {"Click", "select an entry; a second click opens it", ""}},
};
inline constexpr KeyTable kListKeys(kListMoveBindings);

// A list shown in the frame, one entry per content row, with one entry selected: which entry
// is selected and which is on the first row. Every move leaves the selected entry on a visible
// row. An empty list has no entry to select: Up and End make the selection -1, Home and Down 0.
class ScrollList {
  public:
    ScrollList() = default;
    // count entries, visible rows of them at a time, from the first.
    ScrollList(long count, long visible);

    long count() const { return count_; }
    long visible() const { return visible_; }
    long selected() const { return selected_; }
    long top() const { return top_; }

    // Another list of count entries, from its first.
    void Reset(long count);

    void Home();
    // The last entry, on the lowest row the list fills.
    void End();
    // One entry up; up from the first acts as End.
    void Up();
    // One entry down; down from the last goes back to the first.
    void Down();
    // A page is visible - 1 entries (at least one), so that the entry at the edge stays in
    // view; selection and first row move together and stop at either end of the list.
    void PageUp();
    void PageDown();
    // Half the visible rows (at least one), selection and first row together as a page moves.
    void HalfPageUp();
    void HalfPageDown();
    // The selection by steps entries, stopping at either end of the list (the wheel).
    void Scroll(long steps);
    // A click at pointer: on an entry it selects it, and a second click on the same entry
    // within kDoubleClickMs asks to open it.
    ListEffect Point(const PointerReport& pointer);
    // pointer is where a click was, for kPoint.
    ListEffect Move(ListMove move, const PointerReport& pointer = {});
    // Selects entry, kept within the list, and scrolls just enough to show it.
    void Select(long entry);
    // The list now holds count entries, of which entry is selected (kept within the list); the
    // first row stays where it still shows the selection without leaving rows unfilled, else
    // the list scrolls just enough.
    void Recount(long count, long entry);
    // The frame now holds visible rows: the selected and the first entry stay where both still
    // fit, else the list scrolls just enough to show the selected entry.
    void Resize(long visible);

    // Writes the visible entries from the frame's first content row, each line_of(entry) cut to
    // the frame's width and blank-filled to it, the selected one highlighted. Rows below the
    // last entry are left as they are.
    void Draw(Screen& screen, const std::function<std::string(long)>& line_of) const;

  private:
    long PageStep() const;
    // Selection and first row steps entries on (back, when negative), within the list.
    void Page(long steps);
    void ScrollToSelection();

    long count_ = 0;
    long visible_ = 1;
    long selected_ = 0;
    long top_ = 0;
    long clicked_ = -1;  // the entry clicked last, while a second click would open it
    std::int64_t clicked_at_ = 0;
};

}  // namespace quire
