// A second local screen interpreter, written for plainness rather than speed: one byte at a time,
// an escape sequence collected whole and its numbers read with ParseNumber at its final, the
// cells in a flat array scrolled cell by cell. Tests and the fuzz target feed it the same bytes
// as LocalScreen and require the same cells, cursor and attribute, so that every fast path of
// the real interpreter and of TextScreen answers to a version that has none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace zel {

// The video BIOS scroll (functions 06h and 07h) on a flat array of 25 rows of 80 cells, cell by
// cell: the rectangle limited to the screen, lines 0 or more than it holds clear it, the freed
// rows take `blank`.
void ScrollFlatCells(std::array<Cell, TextScreen::kRows * TextScreen::kCols>& cells, int lines,
                     int upper, int left, int lower, int right, Cell blank, bool up);

class PlainScreen {
public:
    static constexpr int kRows = TextScreen::kRows;
    static constexpr int kCols = TextScreen::kCols;

    PlainScreen() { cells.fill(Cell{' ', 7}); }

    void Show(std::string_view text);

    int windowLastRow = 24;

    // As LocalScreen's: 1-based cursor, the current attribute.
    int row = 1;
    int col = 1;
    int attribute = 7;
    // The hardware cursor, 0-based.
    int cursorRow = 0;
    int cursorCol = 0;

    Cell At(int r, int c) const { return cells[static_cast<std::size_t>(r * kCols + c)]; }

private:
    enum class State {
        Normal,
        Escape,
        AvatarCommand,
        AvatarAttribute,
        AvatarRow,
        AvatarColumn,
        AreaParams,
        RepeatChar,
        RepeatCount,
    };

    void Take(std::uint8_t ch);
    void Final(std::uint8_t ch);
    void AvatarCommand(std::uint8_t ch);
    void AreaParameter(std::uint8_t ch);
    void PutCell(std::uint8_t ch);

    // The sequence's pieces as read at its final.
    std::size_t PieceCount() const;
    std::int32_t Number(std::size_t index) const;
    bool HasSeparator() const;

    // The interpreter's rectangle operations and the screen's, kept apart as they are there.
    void Scroll(int left, int upper, int right, int lower, int lines, bool up);
    void ScreenScroll(int lines, int upper, int left, int lower, int right, bool up);
    void SetCursor(int r, int c);
    int WindowLastRow() const;

    std::array<Cell, kRows * kCols> cells{};
    State state = State::Normal;
    std::string sequence;  // the bytes after ESC, at most 256
    int areaCommand = 0;
    std::array<int, 5> params{};
    std::size_t paramCount = 0;
    std::uint8_t repeatChar = 0;
    int savedRow = 0;
    int savedCol = 0;
    int sgrFg = 0;
    int sgrBg = 0;
};

}  // namespace zel
