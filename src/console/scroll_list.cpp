/*
 * Keeps a list's selection and first visible row in step, so that the selected entry stays in view
 * as the user moves. Keys and mouse events come in through Move, which changes selected_ and top_
 * and tells the caller what to do next; Draw then reads both and changes neither. Entries are
 * numbered from 0, and visible_ is held to at least 1, so the row arithmetic works even in a frame
 * with no room.
 */
#include "console/scroll_list.h"

#include <algorithm>
#include <string_view>

#include "console/layout.h"

namespace quire {

ScrollList::ScrollList(long count, long visible) : count_(count), visible_(std::max(visible, 1L)) {}

void ScrollList::Reset(long count) {
    count_ = count;
    clicked_ = -1;
    selected_ = 0;
    top_ = 0;
}

void ScrollList::Home() {
    selected_ = 0;
    top_ = 0;
}

void ScrollList::End() {
    selected_ = count_ - 1;
    // With 25 entries and 10 rows top_ becomes 15; a list shorter than the frame stays at 0.
    top_ = std::max(count_ - visible_, 0L);
}

void ScrollList::Up() {
    if (--selected_ < 0) {
        End();
    } else if (selected_ < top_) {
        top_ = selected_;
    }
}

void ScrollList::Down() {
    if (++selected_ >= count_) {
        Home();
    } else if (selected_ > top_ + visible_ - 1) {
        top_ = selected_ - visible_ + 1;
    }
}

long ScrollList::PageStep() const { return std::max(visible_ - 1, 1L); }

void ScrollList::Page(long steps) {
    if (count_ == 0) {
        return;
    }
    // Both values shift by the same amount, so the selection keeps its screen row until one of
    // them reaches its limit. With 25 entries, 10 rows, selection 3 and top 0, a step of 9 gives
    // 12 and 9, the next 21 and 15, the next 24 and 15.
    if (steps < 0) {
        selected_ = std::max(selected_ + steps, 0L);
        top_ = std::max(top_ + steps, 0L);
    } else {
        selected_ = std::min(selected_ + steps, count_ - 1);
        top_ = std::min(top_ + steps, std::max(count_ - visible_, 0L));
    }
    ScrollToSelection();
}

void ScrollList::PageUp() { Page(-PageStep()); }

void ScrollList::PageDown() { Page(PageStep()); }

void ScrollList::HalfPageUp() { Page(-std::max(visible_ / 2, 1L)); }

void ScrollList::HalfPageDown() { Page(std::max(visible_ / 2, 1L)); }

void ScrollList::Scroll(long steps) {
    Select(selected_ + steps);
}

ListEffect ScrollList::Point(const PointerReport& pointer) {
    const long row = pointer.row - kFirstContentRow;
    const long entry = top_ + row;
    if (row < 0 || row >= visible_ || entry >= count_ || pointer.column < 1) {
        return ListEffect::kNone;
    }
    // Compares entry numbers, not screen rows. After a click at 1000 ms, one at 1400 opens the
    // entry, while one at 1401 only selects it and begins a new pair.
    const bool second = entry == clicked_ && pointer.time_ms >= clicked_at_ &&
                        pointer.time_ms - clicked_at_ <= kDoubleClickMs;
    // The entry is already on a visible row, so this never scrolls and the entry stays under the
    // pointer for a second click.
    Select(entry);
    if (second) {
        clicked_ = -1;  // a third click starts again
        return ListEffect::kOpen;
    }
    clicked_ = entry;
    clicked_at_ = pointer.time_ms;
    return ListEffect::kRedraw;
}

ListEffect ScrollList::Move(ListMove move, const PointerReport& pointer) {
    switch (move) {
        case ListMove::kHome:
            Home();
            break;
        case ListMove::kUp:
            Up();
            break;
        case ListMove::kEnd:
            End();
            break;
        case ListMove::kDown:
            Down();
            break;
        case ListMove::kPageUp:
            PageUp();
            break;
        case ListMove::kPageDown:
            PageDown();
            break;
        case ListMove::kHalfPageUp:
            HalfPageUp();
            break;
        case ListMove::kHalfPageDown:
            HalfPageDown();
            break;
        case ListMove::kWheelUp:
            Scroll(-kWheelStep);
            break;
        case ListMove::kWheelDown:
            Scroll(kWheelStep);
            break;
        case ListMove::kPoint:
            return Point(pointer);
    }
    return ListEffect::kRedraw;
}

void ScrollList::Select(long entry) {
    // std::clamp needs its upper bound not below its lower one, and an empty list would give it
    // -1.
    if (count_ == 0) {
        return;
    }
    selected_ = std::clamp(entry, 0L, count_ - 1);
    ScrollToSelection();
}

void ScrollList::Recount(long count, long entry) {
    count_ = count;
    if (count_ == 0) {
        selected_ = 0;
        top_ = 0;
        return;
    }
    selected_ = std::clamp(entry, 0L, count_ - 1);
    // Pulls the first row back when the list shrinks: top 15 with 10 rows becomes 8 once 18
    // entries remain.
    top_ = std::clamp(top_, 0L, std::max(count_ - visible_, 0L));
    ScrollToSelection();
}

void ScrollList::Resize(long visible) {
    visible_ = std::max(visible, 1L);
    clicked_ = -1;
    ScrollToSelection();
}

void ScrollList::ScrollToSelection() {
    if (selected_ < top_) {
        // The selection can be -1 in an empty list, and the first row must not follow it there.
        top_ = std::max(selected_, 0L);
    } else if (selected_ > top_ + visible_ - 1) {
        top_ = selected_ - visible_ + 1;
    }
}

void ScrollList::Draw(Screen& screen, const std::function<std::string(long)>& line_of) const {
    const std::size_t width = static_cast<std::size_t>(ContentWidth(screen.Columns()));
    for (long i = top_; i < count_ && i - top_ < visible_; ++i) {
        const std::string line = line_of(i);
        const Attribute attr = i == selected_ ? kHighlightAttr : kFrameAttr;
        const std::size_t n = std::min(line.size(), width);
        const int row = static_cast<int>(i - top_) + kFirstContentRow;
        screen.WriteCharsAttr(std::string_view(line).substr(0, n), row, kContentColumn, attr);
        // The blanks overwrite what a longer entry left on this row and carry the highlight across
        // the full width.
        screen.WriteCells(Cell{' ', attr}, static_cast<int>(width - n), row,
                          kContentColumn + static_cast<int>(n));
    }
}

}  // namespace quire
