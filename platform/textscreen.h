// The PC's 80x25 colour text screen as a value: a cell array with a hardware cursor and the
// video-BIOS operations the door uses (scroll a window, read the cell at the cursor, write a
// character n times). Every operation is bounds-checked, so no input can touch memory outside
// the array. Pure data: the painter copies it onto a real terminal; tests read it directly.
// Its owner may hold text back that is still to be drawn on it (HoldDrawing): every look at the
// screen and every change to it draws that text first, so nobody sees the screen behind.
// The rows are stored in any order behind a table of where each one is, so that scrolling the
// text window moves that table and blanks one row instead of moving every cell.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};
// The character first, as the PC's video memory holds them; the block stores rely on it.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TextScreen() { Clear(7); }
    // A copy is of the screen as drawn so far, and holds nothing back itself.
    TextScreen(const TextScreen& other) { *this = other; }
    TextScreen& operator=(const TextScreen& other) {
        if (this == &other) return *this;
        other.CatchUp();
        CatchUp();
        cells = other.cells;
        rowSlot = other.rowSlot;
        rowsInOrder = other.rowsInOrder;
        cursorRow = other.cursorRow;
        cursorCol = other.cursorCol;
        generation = other.generation;
        return *this;
    }

    // Text is waiting to be drawn: `draw(owner)` draws it at the next look or change. Until
    // then only the owner may add to what is held.
    void HoldDrawing(void (*draw)(void*), void* owner) {
        heldDraw = draw;
        heldOwner = owner;
    }
    // Draws what is held back, if anything. Cheap when nothing is: one load and a branch.
    void CatchUp() const {
        if (heldDraw != nullptr) [[unlikely]] DrawHeld();
    }

    // Rows and columns are 0-based here, as in every video BIOS call.
    // A blank outside the screen. Inline: the status row compares cells before every output.
    Cell At(int row, int col) const {
        CatchUp();
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return Cell{' ', 7};
        return RowCells(row)[col];
    }
    // Ignored outside the screen. Inline: the interpreter stores every drawn character with it.
    void Put(int row, int col, Cell cell) {
        CatchUp();
        if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
        RowCells(row)[col] = cell;
        ++generation;
    }

    // Characters in one attribute from the cell on, within its row, up to `count` of them or
    // to the first for which `Ends` says the run ends; returns how many were stored.
    // `readable` bytes at `chars` may be read, at least `count`. `Ends::At(ch)` tells of one
    // byte, `Ends::InBlock(block)` of 16 as a mask with bit i for byte i. One check of the place
    // and one change counted for the whole run. The text is read once, a block of 16 at a
    // time where the row and the text hold 16 more: a block ends the run or is stored whole,
    // and the one that ends it is stored as 16 cells in which those past the run keep what
    // they held, so that how long a run is costs no guess. Inline wherever it is called: the
    // interpreter draws nearly every run of text with it.
    template <typename Ends>
    [[gnu::always_inline]] std::size_t PutRunUntil(int row, int col, const std::uint8_t* chars,
                                                   std::size_t count, std::size_t readable,
                                                   std::uint8_t attr) {
        CatchUp();
        if (row < 0 || row >= kRows || col < 0 || col >= kCols || count == 0) return 0;
        count = std::min(count, static_cast<std::size_t>(kCols - col));
        Cell* const target = RowCells(row) + col;
        std::size_t stored = 0;
#if defined(__SSE2__)
        const auto room = static_cast<std::size_t>(kCols - col);
        while (readable - stored >= kBlock && room - stored >= kBlock) {
            const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + stored));
            const unsigned ends = Ends::InBlock(text);
            if (ends == 0 && count - stored >= kBlock) {
                StoreBlock(target + stored, text, attr);
                stored += kBlock;
                continue;
            }
            const std::size_t taken = std::min(
                ends == 0 ? kBlock : static_cast<std::size_t>(__builtin_ctz(ends)), count - stored);
            StoreBlockStart(target + stored, text, taken, attr);
            stored += taken;
            if (stored > 0) ++generation;
            return stored;
        }
#endif
        for (; stored < count && !Ends::At(chars[stored]); ++stored) {
            target[stored] = Cell{chars[stored], attr};
        }
        if (stored > 0) ++generation;
        return stored;
    }

    // `count` copies of the cell from the given one on, within its row; returns how many were
    // stored. One check of the place and one change counted.
    std::size_t PutTimes(int row, int col, std::size_t count, Cell cell) {
        CatchUp();
        if (row < 0 || row >= kRows || col < 0 || col >= kCols || count == 0) return 0;
        count = std::min(count, static_cast<std::size_t>(kCols - col));
        FillCells(RowCells(row) + col, count, cell);
        ++generation;
        return count;
    }

    // Hardware cursor (functions 02h and 03h); limited to the screen.
    void SetCursor(int row, int col);
    int CursorRow() const {
        CatchUp();
        return cursorRow;
    }
    int CursorCol() const {
        CatchUp();
        return cursorCol;
    }

    // Function 08h: the cell under the hardware cursor.
    Cell ReadCellAtCursor() const { return At(cursorRow, cursorCol); }

    // Functions 06h / 07h: scroll the rectangle up or down by `lines`, filling the freed rows
    // with blanks in `fill`; lines 0 (or more than the rectangle holds) clears it. The
    // rectangle is limited to the screen first; an empty rectangle does nothing.
    void ScrollUp(int lines, int upper, int left, int lower, int right, std::uint8_t fill);
    void ScrollDown(int lines, int upper, int left, int lower, int right, std::uint8_t fill);
    // ScrollUp(1, upper, 0, lower, kCols - 1, fill), the scroll of a line feed at the bottom of
    // a text window: the rows change places in the table in one step and the freed one is
    // blanked. Inline, as text scrolls with nearly every line of a long file.
    void ScrollRowsUpOne(int upper, int lower, std::uint8_t fill) {
        CatchUp();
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
        CatchUp();
        if (!rowsInOrder) PutRowsInOrder();
        return cells;
    }

    // Counts every change, so a painter can tell cheaply whether anything needs repainting.
    std::uint64_t Generation() const {
        CatchUp();
        return generation;
    }
    // The changes counted so far, leaving what is held back undrawn: for a writer that only
    // needs to know whether the screen has changed since it last wrote.
    std::uint64_t GenerationSoFar() const { return generation; }

private:
    void Scroll(int lines, int upper, int left, int lower, int right, std::uint8_t fill, bool up);
    Cell* RowCells(int row) const {
        return &cells[std::size_t{rowSlot[static_cast<std::size_t>(row)]} * kCols];
    }
    void PutRowsInOrder() const;
    // Rows upper to lower - 1 take the slots of the rows below them, row `lower` the one that
    // row `upper` had, which is returned (read back from the table just stored, it would wait
    // for the store): all 32 entries of the table at once, each taking its old, its next or
    // the freed slot, so that the cost does not grow with the window.
    std::size_t MoveSlotsUpOne(int upper, int lower) {
        const std::uint8_t freedSlot = rowSlot[static_cast<std::size_t>(upper)];
#if defined(__SSE2__)
        auto* const table = reinterpret_cast<__m128i*>(rowSlot.data());
        const __m128i low = _mm_load_si128(table);
        const __m128i high = _mm_load_si128(table + 1);
        const __m128i freed = _mm_set1_epi8(static_cast<char>(freedSlot));
        const __m128i aboveUpper = _mm_set1_epi8(static_cast<char>(upper - 1));
        const __m128i atLower = _mm_set1_epi8(static_cast<char>(lower));
        const auto place = [&](__m128i old, __m128i next, __m128i index) {
            const __m128i moved = _mm_and_si128(_mm_cmpgt_epi8(index, aboveUpper),
                                                _mm_cmpgt_epi8(atLower, index));
            const __m128i last = _mm_cmpeq_epi8(index, atLower);
            const __m128i fresh =
                _mm_or_si128(_mm_and_si128(moved, next), _mm_and_si128(last, freed));
            return _mm_or_si128(fresh, _mm_andnot_si128(_mm_or_si128(moved, last), old));
        };
        const __m128i nextLow = _mm_or_si128(_mm_srli_si128(low, 1), _mm_slli_si128(high, 15));
        _mm_store_si128(table, place(low, nextLow, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                                 11, 12, 13, 14, 15)));
        _mm_store_si128(table + 1,
                        place(high, _mm_srli_si128(high, 1),
                              _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                            29, 30, 31)));
#else
        const auto first = rowSlot.begin() + upper;
        std::rotate(first, first + 1, rowSlot.begin() + lower + 1);
#endif
        return freedSlot;
    }
    // A whole row of copies of the cell, in stores laid out in full.
    static void FillRow(Cell* target, Cell cell) {
#if defined(__SSE2__)
        static_assert(kCols % 8 == 0);
        const __m128i eight = _mm_set1_epi16(static_cast<short>(cell.attr << 8 | cell.ch));
#pragma GCC unroll 10
        for (std::size_t done = 0; done < kCols; done += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + done), eight);
        }
#else
        std::fill(target, target + kCols, cell);
#endif
    }
    // `count` copies of the cell, 8 at a time where there are that many.
    static void FillCells(Cell* target, std::size_t count, Cell cell) {
        std::size_t done = 0;
#if defined(__SSE2__)
        const __m128i eight = _mm_set1_epi16(static_cast<short>(cell.attr << 8 | cell.ch));
        for (; done + 8 <= count; done += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + done), eight);
        }
#endif
        std::fill(target + done, target + count, cell);
    }
#if defined(__SSE2__)
    static constexpr std::size_t kBlock = 16;
    // 16 characters as 16 cells in `attr`.
    static void StoreBlock(Cell* target, __m128i text, std::uint8_t attr) {
        const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
        auto* const cells = reinterpret_cast<__m128i*>(target);
        _mm_storeu_si128(cells, _mm_unpacklo_epi8(text, attrs));
        _mm_storeu_si128(cells + 1, _mm_unpackhi_epi8(text, attrs));
    }
    // The first `count` of 16 characters as cells in `attr`, the other cells of the 16 as
    // they are.
    static void StoreBlockStart(Cell* target, __m128i text, std::size_t count,
                                std::uint8_t attr) {
        const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
        const __m128i run = _mm_set1_epi16(static_cast<short>(count));
        const __m128i firstHalf = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i secondHalf = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
        auto* const cells = reinterpret_cast<__m128i*>(target);
        const auto merge = [](__m128i fresh, __m128i old, __m128i take) {
            return _mm_or_si128(_mm_and_si128(take, fresh), _mm_andnot_si128(take, old));
        };
        _mm_storeu_si128(cells, merge(_mm_unpacklo_epi8(text, attrs), _mm_loadu_si128(cells),
                                      _mm_cmplt_epi16(firstHalf, run)));
        _mm_storeu_si128(cells + 1,
                         merge(_mm_unpackhi_epi8(text, attrs), _mm_loadu_si128(cells + 1),
                               _mm_cmplt_epi16(secondHalf, run)));
    }
#endif

    // Mutable: putting the rows in order for a look changes no cell of the screen.
    mutable std::array<Cell, kRows * kCols> cells{};
    // Where each row of the screen is stored in `cells`, as a row number there.
    // 32 entries, those past the last row unused, so that the table is two blocks of 16.
    using RowTable = std::array<std::uint8_t, 32>;
    static constexpr RowTable kRowsInOrder = [] {
        RowTable slots{};
        for (std::size_t row = 0; row < slots.size(); ++row)
            slots[row] = static_cast<std::uint8_t>(row);
        return slots;
    }();
    alignas(16) mutable RowTable rowSlot = kRowsInOrder;
    mutable bool rowsInOrder = true;
    int cursorRow = 0;
    int cursorCol = 0;
    std::uint64_t generation = 0;
    // What is held back; mutable, as a look at the screen draws it.
    mutable void (*heldDraw)(void*) = nullptr;
    mutable void* heldOwner = nullptr;
    void DrawHeld() const;
};

}  // namespace zel
