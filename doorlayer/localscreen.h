// The local screen interpreter: turns the bytes sent to the caller (ANSI sequences, AVATAR
// codes, CP437 text) into cells of the text screen. It knows only the cell array: no clock, no
// link, no globals. Its state survives between calls, so a sequence split over two texts draws
// as one. Called by the output path, and directly for text meant for the sysop alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace zel {

// The number at the start of a text: blanks skipped, "&H" hexadecimal, "-" sign, decimal digits;
// 32-bit arithmetic that wraps. " 12", "1;33", ";5", "-3" and "&H1F" give 12, 1, 0, -3 and 31.
std::int32_t ParseNumber(std::string_view text);

class LocalScreen {
public:
    explicit LocalScreen(TextScreen& screen) : screen(screen) {}

    // Draws the text, then places the hardware cursor on (row - 1, col - 1).
    void ShowLocal(std::string_view text);

    // The last row of the scrolling text window (1-based); the rows below are the status area.
    int windowLastRow = 24;

    // Cursor and attribute, 1-based; other parts set row and col directly (the shell).
    std::int16_t row = 1;
    std::int16_t col = 1;
    std::uint16_t attribute = 7;

    // Collected characters of an open escape sequence are kept up to this many; the sequence
    // stays open beyond it, but hostile input cannot grow memory.
    static constexpr std::size_t kMaxSequence = 256;

    // ... interpreter state (escape / AVATAR), filled in by the interpreter's implementation.

private:
    TextScreen& screen;
};

}  // namespace zel
