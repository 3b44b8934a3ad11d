// The PC's 80x25 colour text screen as a value: a cell array with a hardware cursor and the
// video-BIOS operations the door uses (scroll a window, read the cell at the cursor, write a
// character n times). Every operation is bounds-checked, so no input can touch memory outside
// the array. Pure data: the painter copies it onto a real terminal; tests read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TextScreen() { Clear(7); }

    // Rows and columns are 0-based here, as in every video BIOS call.
    // A blank outside the screen. Inline: the status row compares cells before every output.
    Cell At(int row, int col) const {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return Cell{' ', 7};
        return cells[static_cast<std::size_t>(row * kCols + col)];
    }
    // Ignored outside the screen. Inline: the interpreter stores every drawn character with it.
    void Put(int row, int col, Cell cell) {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
        cells[static_cast<std::size_t>(row * kCols + col)] = cell;
        ++generation;
    }

    // Characters in one attribute from the cell on, within its row, for as long as `drawn`
    // holds for them and at most `count`; returns how many were stored. One check of the place
    // and one change counted for the whole run, and the test of each character and its store
    // in one loop, so that the end of a run is guessed once.
    template <typename Drawn>
    std::size_t PutRunWhile(int row, int col, const std::uint8_t* chars, std::size_t count,
                            std::uint8_t attr, Drawn drawn) {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return 0;
        const auto room = static_cast<std::size_t>(kCols - col);
        if (count > room) count = room;
        Cell* target = &cells[static_cast<std::size_t>(row * kCols + col)];
        std::size_t stored = 0;
        while (stored < count && drawn(chars[stored])) {
            target[stored] = Cell{chars[stored], attr};
            ++stored;
        }
        if (stored > 0) ++generation;
        return stored;
    }

    // Hardware cursor (functions 02h and 03h); limited to the screen.
    void SetCursor(int row, int col);
    int CursorRow() const { return cursorRow; }
    int CursorCol() const { return cursorCol; }

    // Function 08h: the cell under the hardware cursor.
    Cell ReadCellAtCursor() const { return At(cursorRow, cursorCol); }

    // Functions 06h / 07h: scroll the rectangle up or down by `lines`, filling the freed rows
    // with blanks in `fill`; lines 0 (or more than the rectangle holds) clears it. The
    // rectangle is limited to the screen first; an empty rectangle does nothing.
    void ScrollUp(int lines, int upper, int left, int lower, int right, std::uint8_t fill);
    void ScrollDown(int lines, int upper, int left, int lower, int right, std::uint8_t fill);

    // Function 09h: `count` copies of the character from the cursor on, in screen order,
    // never past the last cell; the cursor does not move.
    void WriteCharTimes(std::uint8_t ch, std::uint8_t attr, int count);

    void Clear(std::uint8_t attr);

    const std::array<Cell, kRows * kCols>& Cells() const { return cells; }

    // Counts every change, so a painter can tell cheaply whether anything needs repainting.
    std::uint64_t Generation() const { return generation; }

private:
    void Scroll(int lines, int upper, int left, int lower, int right, std::uint8_t fill, bool up);

    std::array<Cell, kRows * kCols> cells{};
    int cursorRow = 0;
    int cursorCol = 0;
    std::uint64_t generation = 0;
};

}  // namespace zel
