#include "platform/textscreen.h"

#include <algorithm>
#include <cstring>

namespace zel {

void TextScreen::SetCursor(int row, int col) {
    row = std::clamp(row, 0, kRows - 1);
    col = std::clamp(col, 0, kCols - 1);
    // Placing the cursor where it stands is no change: an idle pass must not cost a repaint.
    if (row == cursorRow && col == cursorCol) return;
    cursorRow = row;
    cursorCol = col;
    ++generation;
}

void TextScreen::ScrollUp(int lines, int upper, int left, int lower, int right, std::uint8_t fill) {
    Scroll(lines, upper, left, lower, right, fill, true);
}

void TextScreen::ScrollDown(int lines, int upper, int left, int lower, int right,
                            std::uint8_t fill) {
    Scroll(lines, upper, left, lower, right, fill, false);
}

void TextScreen::Scroll(int lines, int upper, int left, int lower, int right, std::uint8_t fill,
                        bool up) {
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    lower = std::min(lower, kRows - 1);
    right = std::min(right, kCols - 1);
    if (upper > lower || left > right) return;
    const int height = lower - upper + 1;
    if (lines <= 0 || lines >= height) lines = height;
    const Cell blank{' ', fill};
    const int width = right - left + 1;
    ++generation;
    if (width == kCols) {
        // Whole rows, as text scrolling its window moves them: the rows change places in the
        // table and only the freed ones are blanked.
        if (up && lines == 1) {
            MoveSlotsUpOne(upper, lower);
        } else {
            const auto first = rowSlot.begin() + upper;
            const auto last = rowSlot.begin() + lower + 1;
            std::rotate(first, up ? first + lines : last - lines, last);
        }
        const int freedFrom = up ? lower - lines + 1 : upper;
        for (int row = freedFrom; row < freedFrom + lines; ++row) {
            FillRow(RowCells(row), blank);
        }
        rowsInOrder = rowsInOrder && lines == height;
        return;
    }
    for (int i = 0; i < height; ++i) {
        const int row = up ? upper + i : lower - i;
        const int source = up ? row + lines : row - lines;
        const bool fromInside = up ? source <= lower : source >= upper;
        Cell* const target = RowCells(row) + left;
        if (fromInside) {
            std::copy_n(RowCells(source) + left, width, target);
        } else {
            FillCells(target, static_cast<std::size_t>(width), blank);
        }
    }
}

void TextScreen::PutRowsInOrder() const {
    // Through a buffer of plain bytes: an array of cells would be filled with blanks first.
    constexpr std::size_t kRowBytes = kCols * sizeof(Cell);
    alignas(Cell) std::uint8_t ordered[kRows * kRowBytes];
    for (int row = 0; row < kRows; ++row) {
        std::memcpy(ordered + static_cast<std::size_t>(row) * kRowBytes, RowCells(row), kRowBytes);
    }
    std::memcpy(cells.data(), ordered, sizeof ordered);
    rowSlot = kRowsInOrder;
    rowsInOrder = true;
}

void TextScreen::WriteCharTimes(std::uint8_t ch, std::uint8_t attr, int count) {
    // In screen order from the cursor, a row at a time, never past the last cell.
    int left = std::max(count, 0);
    for (int row = cursorRow, col = cursorCol; row < kRows && left > 0; ++row, col = 0) {
        const int n = std::min(left, kCols - col);
        FillCells(RowCells(row) + col, static_cast<std::size_t>(n), Cell{ch, attr});
        left -= n;
    }
    ++generation;
}

void TextScreen::Clear(std::uint8_t attr) {
    cells.fill(Cell{' ', attr});
    rowSlot = kRowsInOrder;
    rowsInOrder = true;
    ++generation;
}

}  // namespace zel
