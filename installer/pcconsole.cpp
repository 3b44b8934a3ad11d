#include "installer/pcconsole.h"

namespace zel {

void PcConsole::ClearScreen() {
    screen.Clear(attribute);
    screen.SetCursor(0, 0);
}

void PcConsole::SetColor(int foreground, int background) {
    attribute = static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void PcConsole::SetCursor(int row, int col) { screen.SetCursor(row - 1, col - 1); }

void PcConsole::Write(std::string_view text) {
    for (const char ch : text) {
        screen.Put(screen.CursorRow(), screen.CursorCol(),
                   Cell{static_cast<std::uint8_t>(ch), attribute});
        if (screen.CursorCol() + 1 < TextScreen::kCols) {
            screen.SetCursor(screen.CursorRow(), screen.CursorCol() + 1);
        } else {
            NextRow();
        }
    }
}

void PcConsole::WriteLine(std::string_view text) {
    Write(text);
    LineBreak();
}

void PcConsole::LineBreak() { NextRow(); }

void PcConsole::StepBack() {
    if (screen.CursorCol() > 0) {
        screen.SetCursor(screen.CursorRow(), screen.CursorCol() - 1);
    } else if (screen.CursorRow() > 0) {
        screen.SetCursor(screen.CursorRow() - 1, TextScreen::kCols - 1);
    }
}

void PcConsole::BlankAtCursor() {
    screen.Put(screen.CursorRow(), screen.CursorCol(), Cell{' ', attribute});
}

// Past the bottom row the screen scrolls up one row, the new row blank in the current colours.
void PcConsole::NextRow() {
    const int last = TextScreen::kRows - 1;
    if (screen.CursorRow() < last) {
        screen.SetCursor(screen.CursorRow() + 1, 0);
        return;
    }
    screen.ScrollUp(1, 0, 0, last, TextScreen::kCols - 1, attribute);
    screen.SetCursor(last, 0);
}

}  // namespace zel
