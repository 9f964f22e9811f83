// The terminal screen's output: its cell buffer, and the changed cells sent through curses.

#include "console/terminal_screen.h"

#include <algorithm>

// curses.h last: it defines macros (move, erase, timeout, ...) that must not reach the
// headers above.
#include <curses.h>

namespace quire {

// The cell buffer: writes change cells and mark them for the next flush.

Cell* TerminalScreen::CellAt(int row, int column) {
    if (!open_ || row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return nullptr;
    }
    return &cells_[CellIndex(row, column)];
}

void TerminalScreen::Put(Cell* target, Cell cell) {
    if (target == nullptr || *target == cell) {
        return;
    }
    *target = cell;
    changed_[static_cast<std::size_t>(target - cells_.data())] = 1;
    any_changed_ = true;
}

void TerminalScreen::MarkAll() {
    std::fill(changed_.begin(), changed_.end(), 1);
    any_changed_ = true;
}

void TerminalScreen::FillRect(int top, int left, int bottom, int right, Cell cell) {
    for (int r = std::max(top, 0); r <= std::min(bottom, rows_ - 1); ++r) {
        for (int c = std::max(left, 0); c <= std::min(right, columns_ - 1); ++c) {
            Put(CellAt(r, c), cell);
        }
    }
}

void TerminalScreen::WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        Put(CellAt(row, column + static_cast<int>(i)),
            Cell{static_cast<unsigned char>(chars[i]), attr});
    }
}

void TerminalScreen::WriteCells(Cell cell, int count, int row, int column) {
    for (int i = 0; i < count; ++i) {
        Put(CellAt(row, column + i), cell);
    }
}

void TerminalScreen::WriteChars(std::string_view chars, int row, int column) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (Cell* target = CellAt(row, column + static_cast<int>(i))) {
            Put(target, Cell{static_cast<unsigned char>(chars[i]), target->attr});
        }
    }
}

void TerminalScreen::WriteNChars(unsigned char ch, int count, int row, int column) {
    for (int i = 0; i < count; ++i) {
        if (Cell* target = CellAt(row, column + i)) {
            Put(target, Cell{ch, target->attr});
        }
    }
}

void TerminalScreen::SetCursorPos(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalScreen::SetCursorVisible(bool visible) {
    cursor_visible_ = visible;
}

// A terminal has no blinking backgrounds to turn off: bit 7 of an attribute always selects
// the bright (dark grey) background here.
void TerminalScreen::SetBrightBackgrounds() {}

// Sending the changed cells to the terminal.

const TerminalScreen::Drawing& TerminalScreen::DrawingFor(Attribute attr) {
    Drawing& drawing = drawings_[attr];
    if (drawing.ready) {
        return drawing;
    }
    TerminalLook look = LookFor(attr, colors_);
    short pair = 0;
    if (look.coloured) {
        if (next_pair_ < COLOR_PAIRS &&
            init_pair(next_pair_, look.foreground, look.background) == OK) {
            pair = next_pair_++;
        } else {
            look = LookFor(attr, 0);  // out of colour pairs
        }
    }
    drawing.attrs = (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL);
    drawing.pair = pair;
    drawing.ready = true;
    return drawing;
}

void TerminalScreen::DrawCell(int row, int column) {
    if (row >= LINES || column >= COLS) {
        return;  // off a terminal that has shrunk since
    }
    const Cell& cell = cells_[CellIndex(row, column)];
    const Drawing& drawing = DrawingFor(cell.attr);
    if (utf8_) {
        const wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
        cchar_t wide{};
        setcchar(&wide, text, static_cast<attr_t>(drawing.attrs), drawing.pair, nullptr);
        mvadd_wch(row, column, &wide);
    } else {
        const NarrowGlyph glyph = NarrowGlyphFor(cell.ch);
        const chtype ch = glyph.line_drawing
                              ? NCURSES_ACS(glyph.ch)
                              : static_cast<chtype>(static_cast<unsigned char>(glyph.ch));
        mvaddch(row, column, ch | drawing.attrs | static_cast<chtype>(COLOR_PAIR(drawing.pair)));
    }
}

void TerminalScreen::Flush() {
    if (!open_ || suspended_ || too_small_) {
        return;
    }
    if (any_changed_) {
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                unsigned char& changed = changed_[CellIndex(r, c)];
                if (changed != 0) {
                    DrawCell(r, c);
                    changed = 0;
                }
            }
        }
        any_changed_ = false;
    }
    const int visibility = cursor_visible_ ? 1 : 0;
    // Hidden before the cells change, shown only once they have.
    if (visibility == 0 && shown_visibility_ != 0) {
        curs_set(0);
        shown_visibility_ = 0;
    }
    move(std::clamp(cursor_row_, 0, std::max(LINES - 1, 0)),
         std::clamp(cursor_column_, 0, std::max(COLS - 1, 0)));
    refresh();
    if (visibility == 1 && shown_visibility_ != 1) {
        curs_set(1);
        shown_visibility_ = 1;
    }
}

void TerminalScreen::Repaint() {
    erase();
    MarkAll();
    clearok(curscr, TRUE);
    Flush();
}

// The bell is handed to the terminal, which sounds it on its own time: the next key is read at
// once, so that keys typed or pasted meanwhile are never held up behind the sound.
void TerminalScreen::Beep(int frequency, int duration) {
    (void)frequency;  // the terminal bell has one pitch and length
    (void)duration;
    if (!open_ || suspended_ || !bell_burst_.Sounds(BellBurst::Clock::now())) {
        return;
    }
    Flush();
    beep();
}

}  // namespace quire
