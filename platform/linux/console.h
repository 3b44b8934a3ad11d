// The painter: copies the 80x25 cell array onto the sysop's terminal through ncursesw, code page
// 437 glyphs as Unicode and PC attributes as 16 colours with blink, the terminal's cursor at the
// screen's hardware cursor. Only cells that changed since the last paint are drawn, and nothing
// but cells ever reaches the terminal. A terminal smaller than 80x25 (or the least size its
// owner sets) shows a one-line notice asking for that size instead; on a larger one the picture
// stands in the top left corner, and on a smaller one of the least size its top left part.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace zel {

class CursesConsole final : public SysopConsole {
public:
    CursesConsole(const TextScreen& screen, CursesTerminal& terminal);
    ~CursesConsole() override;

    // Without `force` at most once per 30 ms; with it at once. Either way nothing is done when
    // neither the screen nor the terminal's size has changed since the last paint.
    void Paint(bool force) override;
    // The terminal's picture is unknown (after the command interpreter): the next paint draws
    // every cell.
    void Invalidate();
    // The smallest terminal on which the screen is painted: the screen's own 80x25 unless set;
    // what its top left part holds is then all its owner shows.
    void SetLeastSize(int rows, int cols);

private:
    enum class ColourMode { None, Eight, Sixteen };
    void SetUpColours();
    // One blank curses cell per PC attribute, in the colour mode chosen; a cell to draw is its
    // attribute's blank with the glyph put in.
    struct AttributeCells;
    void BuildAttributeCells();
    // Draws the changed cells among the first `width` of one row, `cells` being the row as the
    // screen holds it.
    void DrawRow(int row, int width, const Cell* cells);
    void PlaceCursor(int lines, int cols);
    // On a terminal smaller than the least size, one line that asks for it in place of the
    // screen's top left corner; drawn again only when the size changes.
    void ShowTooSmall(CursesTerminal::Size size);

    const TextScreen& screen;
    CursesTerminal& terminal;
    ColourMode colourMode = ColourMode::None;
    std::array<wchar_t, 256> glyphs{};
    std::unique_ptr<AttributeCells> attributeCells;  // none until the terminal is active
    std::array<Cell, TextScreen::kRows * TextScreen::kCols> painted{};
    bool frameValid = false;
    std::uint64_t paintedGeneration = 0;
    int paintedLines = 0;
    int paintedCols = 0;
    int cursorShown = -1;  // the curses cursor visibility last set; -1 unknown
    int leastRows = TextScreen::kRows;
    int leastCols = TextScreen::kCols;
    bool noticeShown = false;
    CursesTerminal::Size noticeSize;
    std::chrono::steady_clock::time_point lastPaint{};
};

// The console of a door without a sysop terminal: the screen stays in memory only.
class NoConsole final : public SysopConsole {
public:
    void Paint(bool) override {}
    bool Watched() const override { return false; }
};

}  // namespace zel
