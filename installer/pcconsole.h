// The installer's PC text console over the 80x25 cell array: clear in the current colours, set a
// colour pair, set the cursor, write text that advances the cursor (wrapping at column 80 and
// scrolling at the bottom row, as a PC console does). Knows only the TextScreen; the setup form
// and the console line input draw through it, and a SysopConsole paints the cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/textscreen.h"

namespace zel {

// The PC text colours the installer uses.
namespace PcColor {
constexpr int black = 0;
constexpr int blue = 1;
constexpr int cyan = 3;
constexpr int red = 4;
constexpr int magenta = 5;
constexpr int lightGrey = 7;
constexpr int darkGrey = 8;
}  // namespace PcColor

class PcConsole {
public:
    explicit PcConsole(TextScreen& screen) : screen(screen) {}

    // Fills every cell with a blank in the current colours and puts the cursor at row 1, col 1.
    void ClearScreen();

    // Foreground on background, as the attribute byte background * 16 + foreground.
    void SetColor(int foreground, int background);
    std::uint8_t Attribute() const { return attribute; }

    // Rows 1..25 and columns 1..80; positions outside the screen are limited to it.
    void SetCursor(int row, int col);
    int Row() const { return screen.CursorRow() + 1; }
    int Col() const { return screen.CursorCol() + 1; }

    // Writes the bytes at the cursor in the current colours; the cursor follows the text.
    void Write(std::string_view text);
    // Writes the text, then moves to column 1 of the next row.
    void WriteLine(std::string_view text);
    void LineBreak();

    // Moves the cursor one cell back, to the end of the row above from column 1; never past
    // the top left corner.
    void StepBack();
    // Puts a blank in the current colours under the cursor, which stays where it is.
    void BlankAtCursor();

    TextScreen& Screen() { return screen; }

private:
    void NextRow();

    TextScreen& screen;
    std::uint8_t attribute = 7;
};

}  // namespace zel
