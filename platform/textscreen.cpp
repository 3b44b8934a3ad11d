#include "platform/textscreen.h"

#include <algorithm>

namespace zel {

void TextScreen::DrawHeld() const {
    // Let go first: the drawing itself looks at and changes the screen.
    auto* const draw = heldDraw;
    void* const owner = heldOwner;
    heldDraw = nullptr;
    heldOwner = nullptr;
    draw(owner);
}

void TextScreen::SetCursor(int row, int col) {
    CatchUp();
    row = std::clamp(row, 0, kRows - 1);
    col = std::clamp(col, 0, kCols - 1);
    // Placing the cursor where it stands is no change: an idle pass must not cost a repaint.
    if (row == cursorRow && col == cursorCol) return;
    cursorRow = row;
    cursorCol = col;
    ++generation;
}

void TextScreen::ScrollUp(int lines, int upper, int left, int lower, int right, std::uint8_t fill) {
    CatchUp();
    Scroll(lines, upper, left, lower, right, fill, true);
}

void TextScreen::ScrollDown(int lines, int upper, int left, int lower, int right,
                            std::uint8_t fill) {
    CatchUp();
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
    for (int i = 0; i < height; ++i) {
        const int row = up ? upper + i : lower - i;
        const int source = up ? row + lines : row - lines;
        const bool fromInside = up ? source <= lower : source >= upper;
        // Whole row pieces at a time: scrolling the window is the commonest thing text does.
        const auto target = cells.begin() + row * kCols + left;
        if (fromInside) {
            std::copy_n(cells.begin() + source * kCols + left, width, target);
        } else {
            std::fill_n(target, width, blank);
        }
    }
    ++generation;
}

void TextScreen::WriteCharTimes(std::uint8_t ch, std::uint8_t attr, int count) {
    CatchUp();
    const int start = cursorRow * kCols + cursorCol;
    const int end = std::min(start + std::max(count, 0), kRows * kCols);
    for (int i = start; i < end; ++i) cells[static_cast<std::size_t>(i)] = Cell{ch, attr};
    ++generation;
}

void TextScreen::Clear(std::uint8_t attr) {
    CatchUp();
    cells.fill(Cell{' ', attr});
    ++generation;
}

}  // namespace zel
