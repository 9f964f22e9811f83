#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace quire {

// A screen of rows x columns held in memory, with a scripted keyboard, resizes and mouse, and a
// record of beeps, so that every screen can be driven and inspected in-process.
class MemoryScreen : public Screen {
  public:
    struct BeepRecord {
        int frequency;
        int duration;
        friend bool operator==(const BeepRecord&, const BeepRecord&) = default;
    };

    explicit MemoryScreen(int rows = 25, int columns = kScreenColumns);

    int Rows() const override { return rows_; }
    int Columns() const override { return columns_; }
    PointerReport LastPointer() const override { return pointer_; }
    void FillRect(int top, int left, int bottom, int right, Cell cell) override;
    void WriteCharsAttr(std::string_view chars, int row, int column, Attribute attr) override;
    void WriteCells(Cell cell, int count, int row, int column) override;
    void WriteChars(std::string_view chars, int row, int column) override;
    void WriteNChars(unsigned char ch, int count, int row, int column) override;
    void SetCursorPos(int row, int column) override;
    void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
    void SetBrightBackgrounds() override { bright_backgrounds_ = true; }
    void Beep(int frequency, int duration) override { beeps_.push_back({frequency, duration}); }
    // Reading past the end of the scripted keys is a fault of the test: it aborts rather than
    // wait for a key that will never come.
    unsigned char ReadKeyByte() override;
    bool KeyWaiting() override { return !keys_.empty() && keys_.front() != kPause; }
    bool InputWaiting() override;
    // Keys queued after a pause are typed while a job goes on: kPauseMs after a wait or a
    // look for input first met the pause, they are waiting.
    Wakeup WaitKeyOrReady(int fd, short events, int timeout_ms) override;
    static constexpr int kPauseMs = 200;
    void Repaint() override { ++repaints_; }
    std::chrono::steady_clock::time_point Now() override;
    // When set, the screen keeps a time of its own for the jobs watched on it, moved on by this
    // much each time it is asked: a job then takes time by the steps it makes, as fast or slow
    // as the build runs them, so that keys typed ahead meet it under way.
    std::optional<std::chrono::microseconds> time_per_look;
    void Suspend() override { ++suspended_; }
    void Resume() override { ++resumed_; }

    // Queues keyboard bytes, as the keyboard delivers them.
    void PushKeys(std::string_view bytes);
    void PushKey(unsigned code);  // a KeyCode: extended keys as prefix 0xE0 and scan code
    // The keys queued after a pause are typed later: nothing waits until the keys before
    // have been read, so flushing the keyboard does not discard them.
    void PushPause() { keys_.push_back(kPause); }
    // When the keys before it have been read: the screen takes the new size, blank as a
    // resized terminal is, and reports kKeyResized.
    void PushResize(int rows, int columns);
    // A wheel turn or a click (kKeyWheelUp, kKeyWheelDown, kKeyClick) at row and column, at
    // time_ms.
    void PushPointer(KeyCode event, int row, int column, std::int64_t time_ms = 0);

    const Cell& At(int row, int column) const;
    // The characters of a row from column first to last, inclusive.
    // last < 0 counts from the right edge: -1 is the last column.
    std::string Text(int row, int first = 0, int last = -1) const;
    // Every row as the user sees it, as UTF-8 text without its trailing blanks; Picture gives
    // the rows one per line, each ended by a newline, to compare with a drawing of the screen.
    std::vector<std::string> Lines() const;
    std::string Picture() const;
    // Whether every cell of the row span has the attribute.
    bool AllAttr(int row, int first, int last, Attribute attr) const;

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool bright_backgrounds() const { return bright_backgrounds_; }
    const std::vector<BeepRecord>& beeps() const { return beeps_; }
    void ClearBeeps() { beeps_.clear(); }
    std::size_t pending_keys() const;
    int suspended() const { return suspended_; }
    int resumed() const { return resumed_; }
    int repaints() const { return repaints_; }
    // Number of write operations so far, to tell whether a key redrew anything.
    long writes() const { return writes_; }

  private:
    Cell* CellAt(int row, int column);
    // How long the pause at the front of the keys still lasts; it begins when first met.
    int PauseLeftMs();

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    // Places in the key script that are not bytes.
    static constexpr int kPause = -1;
    static constexpr int kResize = -2;
    static constexpr int kPointer = -3;
    std::deque<int> keys_;
    std::optional<std::chrono::steady_clock::time_point> pause_met_;
    std::chrono::steady_clock::time_point own_time_{};
    std::deque<std::pair<int, int>> resizes_;  // rows, columns
    std::deque<PointerReport> pointers_;
    PointerReport pointer_;
    std::vector<BeepRecord> beeps_;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    bool cursor_visible_ = true;
    bool bright_backgrounds_ = false;
    int suspended_ = 0;
    int resumed_ = 0;
    int repaints_ = 0;
    long writes_ = 0;
};

// The rows of the frame's interior whose text runs on to its last column (76): a line cut
// there, as a description too long for the keys list would be.
inline std::vector<int> RowsRunningToTheFrame(const MemoryScreen& screen) {
    std::vector<int> rows;
    for (int row = 1; row <= screen.Rows() - 3; ++row) {
        if (screen.Text(row, 76, 76) != " ") {
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace quire
