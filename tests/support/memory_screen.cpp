/*
 * Keeps the screen as a grid of cells and plays a keyboard script from one queue, in which
 * negative markers for pauses, resizes and pointer events stand among the bytes. The sizes and
 * pointer reports wait in queues of their own and are taken in step with their markers, so each
 * must be pushed together with its marker. Writes outside the grid are dropped, and reads there
 * give a default cell. Pauses are timed by the real clock, even when Now keeps a time of its own.
 */
#include "support/memory_screen.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "platform/cp437.h"

namespace quire {

MemoryScreen::MemoryScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * columns) {}

Cell* MemoryScreen::CellAt(int row, int column) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return nullptr;
    }
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column)];
}

// The reference may point into cells_, so it must not be kept across a resize, which refills them.
const Cell& MemoryScreen::At(int row, int column) const {
    static const Cell outside{};
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return outside;
    }
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

void MemoryScreen::FillRect(int top, int left, int bottom, int right, Cell cell) {
    // Each write call counts once, however many cells it changes, even if it lies wholly outside
    // the grid.
    ++writes_;
    for (int r = std::max(top, 0); r <= std::min(bottom, rows_ - 1); ++r) {
        for (int c = std::max(left, 0); c <= std::min(right, columns_ - 1); ++c) {
            *CellAt(r, c) = cell;
        }
    }
}

void MemoryScreen::WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) {
    ++writes_;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Clipping goes cell by cell, so text written at column -2 shows from its third character
        // on.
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
            // Only the character changes; the cell keeps its attribute.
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
    // A read does not sit out a pause: it drops it and takes the key behind it.
    while (!keys_.empty() && keys_.front() == kPause) {
        keys_.pop_front();
    }
    if (keys_.empty()) {
        std::fputs("MemoryScreen: a key was read but none is scripted\n", stderr);
        std::abort();
    }
    const int next = keys_.front();
    keys_.pop_front();
    if (next == kResize) {
        // The size changes only here, so Rows and Columns give the old one until the keys queued
        // before the resize have been read.
        std::tie(rows_, columns_) = resizes_.front();
        resizes_.pop_front();
        cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), Cell{});
        // The 0 returned is the prefix of an extended key. Its scan code goes to the front of the
        // queue so that the next read gets it before any later key.
        keys_.push_front(kKeyResized - 0x100);
        return 0;
    }
    if (next == kPointer) {
        // The report is in place before the prefix is returned, so LastPointer already matches
        // when the caller has the whole key.
        pointer_ = pointers_.front();
        pointers_.pop_front();
        return 0;  // its scan code follows
    }
    return static_cast<unsigned char>(next);
}

void MemoryScreen::PushResize(int rows, int columns) {
    keys_.push_back(kResize);
    resizes_.emplace_back(rows, columns);
}

void MemoryScreen::PushPointer(KeyCode event, int row, int column, std::int64_t time_ms) {
    keys_.push_back(kPointer);
    // The event must be an extended key, 0x100 or above: a lower code would turn negative here,
    // and 0xFF would become -1, the pause marker.
    keys_.push_back(event - 0x100);
    pointers_.push_back(PointerReport{row, column, time_ms});
}

Wakeup MemoryScreen::WaitKeyOrReady(int fd, short events, int timeout_ms) {
    // A waiting key comes before a ready descriptor.
    if (KeyWaiting()) {
        return Wakeup::kKey;
    }
    // With no key waiting, a queue that is not empty has a pause at its front.
    const bool paused = !keys_.empty();
    int wait = timeout_ms;
    if (paused) {
        const int left = PauseLeftMs();
        // The poll must not outlast the pause, or the keys behind it would come late: with 150 ms
        // left, a timeout of 500 is cut to 150, and so is an endless one (negative).
        if (wait < 0 || wait > left) {
            wait = left;
        }
    }
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, wait) > 0) {
        return Wakeup::kReady;
    }
    // InputWaiting removes a pause that has run out, so its keys are reported now; if the caller's
    // timeout ended first, this is a timeout.
    return InputWaiting() ? Wakeup::kKey : Wakeup::kTimeout;
}

std::chrono::steady_clock::time_point MemoryScreen::Now() {
    if (!time_per_look) {
        return std::chrono::steady_clock::now();
    }
    // From the time it was first asked, so that it goes on from a time taken off the clock.
    if (own_time_ == std::chrono::steady_clock::time_point{}) {
        own_time_ = std::chrono::steady_clock::now();
    }
    // With a step of 1000 microseconds, the third look is 3 ms after the starting time.
    own_time_ += *time_per_look;
    return own_time_;
}

int MemoryScreen::PauseLeftMs() {
    const auto now = std::chrono::steady_clock::now();
    // The first call starts the pause, so one met 50 ms ago has 150 left; the result never goes
    // below 0.
    if (!pause_met_) {
        pause_met_ = now;
    }
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *pause_met_).count();
    return static_cast<int>(std::max<long long>(kPauseMs - passed, 0));
}

bool MemoryScreen::InputWaiting() {
    if (!keys_.empty() && keys_.front() == kPause && PauseLeftMs() == 0) {
        keys_.pop_front();  // the pause is over: the keys after it are typed now
        // Forgetting the start lets the next pause run its full time; with the old one kept, it
        // would count as over at once.
        pause_met_.reset();
    }
    return KeyWaiting();
}

std::size_t MemoryScreen::pending_keys() const {
    // A pointer event counts once, by its scan code, and a resize once, by its marker. An extended
    // key from PushKey counts as two, prefix and scan code.
    return static_cast<std::size_t>(std::count_if(
        keys_.begin(), keys_.end(), [](int k) { return k != kPause && k != kPointer; }));
}

void MemoryScreen::PushKeys(std::string_view bytes) {
    for (char c : bytes) {
        // Without the cast, a byte 0xFF in a signed char would be queued as -1 and taken for a
        // pause.
        keys_.push_back(static_cast<unsigned char>(c));
    }
}

void MemoryScreen::PushKey(unsigned code) {
    // Code 0x148 is queued as 0xE0 and 0x48.
    if (code >= 0x100) {
        keys_.push_back(0xE0);
        keys_.push_back(static_cast<unsigned char>(code - 0x100));
    } else {
        keys_.push_back(static_cast<unsigned char>(code));
    }
}

std::string MemoryScreen::Text(int row, int first, int last) const {
    if (last < 0) {
        // On 80 columns, -1 becomes 79.
        last += columns_;
    }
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
        for (int c = 0; c < columns_; ++c) {
            // A glyph can take several bytes in UTF-8, so a position in the line is not a column;
            // Text gives one byte per cell.
            line += Cp437GlyphUtf8(At(r, c).ch);
        }
        // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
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

bool MemoryScreen::AllAttr(int row, int first, int last, Attribute attr) const {
    // An empty span, with last before first, gives true.
    for (int c = first; c <= last; ++c) {
        if (At(row, c).attr != attr) {
            return false;
        }
    }
    return true;
}

}  // namespace quire
