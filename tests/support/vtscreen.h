// A real terminal emulator for end-to-end tests: the bytes a terminal receives (the sysop's
// painted screen, or what the caller receives) go in, and the cells come out as text and
// colours, so tests compare what a person at that terminal would see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace zel::test {

class VtScreen {
public:
    // utf8: the stream is UTF-8 (a curses terminal); otherwise each byte is one character.
    VtScreen(int rows, int cols, bool utf8);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void Feed(std::string_view bytes);
    // The terminal's new size, as a resized window has it.
    void Resize(int rows, int cols);
    int Rows() const { return rows; }

    // Row 1-based, as UTF-8 text of all columns (blanks for empty cells).
    std::string RowText(int row) const;
    // The character code (Unicode) of one cell, 1-based.
    std::uint32_t CharAt(int row, int col) const;
    // The PC attribute a cell shows: the indexed colours mapped back to the PC order, bright
    // from bold or from colours 8-15, blink.
    std::uint8_t PcAttributeAt(int row, int col) const;
    int CursorRow() const;  // 1-based
    int CursorCol() const;

private:
    VTerm* vt;
    VTermScreen* screen;
    int rows, cols;
};

// Rows 1 to 24 of both screens: the same characters in the same colours. Row 25 is the
// sysop's status row, which the caller never receives. Empty when they agree, else the first
// difference, for a failure message.
std::string ScreenDifference(const VtScreen& caller, const VtScreen& sysop);

}  // namespace zel::test
