/*
 * Keeps a text screen as an array of cells, row after row, and plays scripted keys from a queue
 * instead of reading a keyboard. Drawing calls change the cells inside the screen, drop whatever
 * falls outside, and each adds one to writes_ even when no cell changes. PushKeys and PushKey must
 * fill the queue before ReadKeyByte takes from it; pauses in the queue let WaitKeyOrReady report a
 * descriptor or a timeout between keys. Text, Lines, Picture and AllAttr read the cells back
 * through At.
 */
#include "console/memory_screen.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "console/cp437.h"

namespace quire {

MemoryScreen::MemoryScreen(int rows)
    : rows_(rows), cells_(static_cast<std::size_t>(rows) * kScreenColumns) {}

Cell* MemoryScreen::CellAt(int row, int column) {
    if (row < 0 || row >= rows_ || column < 0 || column >= kScreenColumns) {
        return nullptr;
    }
    return &cells_[static_cast<std::size_t>(row) * kScreenColumns +
                   static_cast<std::size_t>(column)];
}

// Outside the screen this gives one shared default cell, so readers may run past an edge without a
// check of their own.
const Cell& MemoryScreen::At(int row, int column) const {
    static const Cell outside{};
    if (row < 0 || row >= rows_ || column < 0 || column >= kScreenColumns) {
        return outside;
    }
    return cells_[static_cast<std::size_t>(row) * kScreenColumns +
                  static_cast<std::size_t>(column)];
}

void MemoryScreen::FillRect(int top, int left, int bottom, int right, Cell cell) {
    ++writes_;
    // bottom and right are inclusive. Clipping the bounds first is what lets the loop use CellAt's
    // result without a null test.
    for (int r = std::max(top, 0); r <= std::min(bottom, rows_ - 1); ++r) {
        for (int c = std::max(left, 0); c <= std::min(right, kScreenColumns - 1); ++c) {
            *CellAt(r, c) = cell;
        }
    }
}

void MemoryScreen::WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) {
    ++writes_;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Text does not wrap: at column -2, "abcd" loses "ab" and puts "c" in column 0.
        if (Cell* cell = CellAt(row, column + static_cast<int>(i))) {
            *cell = Cell{static_cast<unsigned char>(chars[i]), attr};
        }
    }
}

void MemoryScreen::WriteCells(Cell cell, int count, int row, int column) {
    ++writes_;
    for (int i = 0; i < count; ++i) {
        if (Cell* target = CellAt(row, column + i)) {
            *target = cell;
        }
    }
}

void MemoryScreen::WriteChars(std::string_view chars, int row, int column) {
    ++writes_;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (Cell* cell = CellAt(row, column + static_cast<int>(i))) {
            // The cell keeps the attribute it had.
            cell->ch = static_cast<unsigned char>(chars[i]);
        }
    }
}

void MemoryScreen::WriteNChars(unsigned char ch, int count, int row, int column) {
    ++writes_;
    for (int i = 0; i < count; ++i) {
        if (Cell* cell = CellAt(row, column + i)) {
            cell->ch = ch;
        }
    }
}

void MemoryScreen::SetCursorPos(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

unsigned char MemoryScreen::ReadKeyByte() {
    // Pauses are dropped before the empty test, so a queue holding nothing but pauses ends the
    // program too.
    while (!keys_.empty() && keys_.front() == kPause) {
        keys_.pop_front();
    }
    if (keys_.empty()) {
        std::fputs("MemoryScreen: a key was read but none is scripted\n", stderr);
        std::abort();
    }
    unsigned char c = static_cast<unsigned char>(keys_.front());
    keys_.pop_front();
    return c;
}

Wakeup MemoryScreen::WaitKeyOrReady(int fd, short events, int timeout_ms) {
    if (KeyWaiting()) {
        return Wakeup::kKey;
    }
    // Keys are queued though none is waiting, so a pause is at the front.
    const bool paused = !keys_.empty();
    int wait = timeout_ms;
    // A negative timeout would make poll wait without end, so a pause caps it at kPauseMs; a
    // shorter timeout stands.
    if (paused && (wait < 0 || wait > kPauseMs)) {
        wait = kPauseMs;
    }
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, wait) > 0) {
        // The pause stays queued, and the next call waits on it again.
        return Wakeup::kReady;
    }
    if (paused) {
        keys_.pop_front();  // the pause is over: the keys after it are typed now
        return KeyWaiting() ? Wakeup::kKey : Wakeup::kTimeout;
    }
    return Wakeup::kTimeout;
}

std::size_t MemoryScreen::pending_keys() const {
    // Counts bytes, so an extended key counts as two.
    return static_cast<std::size_t>(
        std::count_if(keys_.begin(), keys_.end(), [](int k) { return k != kPause; }));
}

void MemoryScreen::PushKeys(std::string_view bytes) {
    for (char c : bytes) {
        keys_.push_back(static_cast<unsigned char>(c));
    }
}

void MemoryScreen::PushKey(unsigned code) {
    if (code >= 0x100) {
        // Code 0x148 becomes the two bytes 0xE0 and 0x48.
        keys_.push_back(0xE0);
        keys_.push_back(static_cast<unsigned char>(code - 0x100));
    } else {
        keys_.push_back(static_cast<unsigned char>(code));
    }
}

std::string MemoryScreen::Text(int row, int first, int last) const {
    std::string text;
    for (int c = first; c <= last; ++c) {
        text += static_cast<char>(At(row, c).ch);
    }
    return text;
}

std::vector<std::string> MemoryScreen::Lines() const {
    std::vector<std::string> lines;
    for (int r = 0; r < rows_; ++r) {
        std::string line;
        for (int c = 0; c < kScreenColumns; ++c) {
            line += Cp437GlyphUtf8(At(r, c).ch);
        }
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string MemoryScreen::Picture() const {
    std::string picture;
    for (const std::string& line : Lines()) {
        picture += line;
        picture += '\n';
    }
    return picture;
}

// An empty range, with last below first, gives true.
bool MemoryScreen::AllAttr(int row, int first, int last, Attribute attr) const {
    for (int c = first; c <= last; ++c) {
        if (At(row, c).attr != attr) {
            return false;
        }
    }
    return true;
}

}  // namespace quire
