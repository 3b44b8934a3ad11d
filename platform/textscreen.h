// The PC's 80x25 colour text screen as a value: a cell array with a hardware cursor and the
// video-BIOS operations the door uses (scroll a window, read the cell at the cursor, write a
// character n times). Every operation is bounds-checked, so no input can touch memory outside
// the array. A plain value: it holds cells and a cursor and calls nobody, so a look at it runs
// nothing and shows what has been drawn on it so far. The painter copies it onto a real
// terminal; tests read it directly. Text its owner has yet to draw on it is the owner's to
// draw, at points of its own, before anyone looks.
// The rows are stored in any order behind a table of where each one is, so that scrolling the
// text window moves that table and blanks one row instead of moving every cell.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zel {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};
// The character first, as the PC's video memory holds them.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TextScreen() { Clear(7); }

    // Rows and columns are 0-based here, as in every video BIOS call.
    // A blank outside the screen. Inline: the status row compares cells before every output.
    Cell At(int row, int col) const {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return Cell{' ', 7};
        return RowCells(row)[col];
    }
    // Ignored outside the screen. Inline: the interpreter stores every drawn character with it.
    void Put(int row, int col, Cell cell) {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
        RowCells(row)[col] = cell;
        ++generation;
    }

    // Characters in one attribute from the cell on, within its row, up to `count` of them or
    // to the first for which `Ends::At(ch)` says the run ends; returns how many were stored.
    // One check of the place and one change counted for the whole run.
    template <typename Ends>
    std::size_t PutRunUntil(int row, int col, const std::uint8_t* chars, std::size_t count,
                            std::uint8_t attr) {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols || count == 0) return 0;
        count = std::min(count, static_cast<std::size_t>(kCols - col));
        Cell* const target = RowCells(row) + col;
        std::size_t stored = 0;
        for (; stored < count && !Ends::At(chars[stored]); ++stored) {
            target[stored] = Cell{chars[stored], attr};
        }
        if (stored > 0) ++generation;
        return stored;
    }

    // `count` copies of the cell from the given one on, within its row; returns how many were
    // stored. One check of the place and one change counted.
    std::size_t PutTimes(int row, int col, std::size_t count, Cell cell) {
        if (row < 0 || row >= kRows || col < 0 || col >= kCols || count == 0) return 0;
        count = std::min(count, static_cast<std::size_t>(kCols - col));
        FillCells(RowCells(row) + col, count, cell);
        ++generation;
        return count;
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
    // ScrollUp(1, upper, 0, lower, kCols - 1, fill), the scroll of a line feed at the bottom of
    // a text window: the rows change places in the table and only the freed one is
    // blanked. Inline, as text scrolls with nearly every line of a long file.
    void ScrollRowsUpOne(int upper, int lower, std::uint8_t fill) {
        upper = std::max(upper, 0);
        lower = std::min(lower, kRows - 1);
        if (upper > lower) return;
        const std::size_t freed = MoveSlotsUpOne(upper, lower);
        FillRow(&cells[freed * kCols], Cell{' ', fill});
        rowsInOrder = rowsInOrder && upper == lower;
        ++generation;
    }

    // Function 09h: `count` copies of the character from the cursor on, in screen order,
    // never past the last cell; the cursor does not move.
    void WriteCharTimes(std::uint8_t ch, std::uint8_t attr, int count);

    void Clear(std::uint8_t attr);

    // The whole array in screen order, row 0 first; the rows are put back in that order first
    // if scrolling moved them.
    const std::array<Cell, kRows * kCols>& Cells() const {
        if (!rowsInOrder) PutRowsInOrder();
        return cells;
    }

    // Counts every change, so a painter can tell cheaply whether anything needs repainting.
    std::uint64_t Generation() const { return generation; }

private:
    void Scroll(int lines, int upper, int left, int lower, int right, std::uint8_t fill, bool up);
    Cell* RowCells(int row) const {
        return &cells[std::size_t{rowSlot[static_cast<std::size_t>(row)]} * kCols];
    }
    void PutRowsInOrder() const;
    // Rows upper to lower - 1 take the slots of the rows below them, row `lower` the one that
    // row `upper` had, which is returned.
    std::size_t MoveSlotsUpOne(int upper, int lower) {
        const std::uint8_t freedSlot = rowSlot[static_cast<std::size_t>(upper)];
        const auto first = rowSlot.begin() + upper;
        std::rotate(first, first + 1, rowSlot.begin() + lower + 1);
        return freedSlot;
    }
    // `count` copies of the cell: blocks of eight copied whole, each as one wide store where a
    // cell at a time would take eight, then the rest.
    static void FillCells(Cell* target, std::size_t count, Cell cell) {
        std::array<Cell, 8> eight;
        eight.fill(cell);
        std::size_t done = 0;
        for (; done + eight.size() <= count; done += eight.size()) {
            std::copy(eight.begin(), eight.end(), target + done);
        }
        std::fill(target + done, target + count, cell);
    }
    static void FillRow(Cell* target, Cell cell) { FillCells(target, kCols, cell); }

    // Mutable: putting the rows in order for a look changes no cell of the screen.
    mutable std::array<Cell, kRows * kCols> cells{};
    // Where each row of the screen is stored in `cells`, as a row number there.
    using RowTable = std::array<std::uint8_t, kRows>;
    static constexpr RowTable kRowsInOrder = [] {
        RowTable slots{};
        for (std::size_t row = 0; row < slots.size(); ++row)
            slots[row] = static_cast<std::uint8_t>(row);
        return slots;
    }();
    mutable RowTable rowSlot = kRowsInOrder;
    mutable bool rowsInOrder = true;
    int cursorRow = 0;
    int cursorCol = 0;
    std::uint64_t generation = 0;
};

}  // namespace zel
