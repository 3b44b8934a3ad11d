#include "platform/linux/console.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include <curses.h>

#include "platform/cp437.h"

namespace zel {

namespace {

constexpr auto kPaintInterval = std::chrono::milliseconds(30);

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, grey) to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

// Kept out of the header, which would otherwise bring the curses macros to everything that
// includes it.
struct CursesConsole::AttributeCells {
    std::array<cchar_t, 256> cells;
};

CursesConsole::CursesConsole(const TextScreen& screen, CursesTerminal& terminal)
    : screen(screen), terminal(terminal) {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        wchar_t glyph = static_cast<wchar_t>(Cp437ToAscii(byte));
        if (terminal.Unicode()) {
            const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(byte));
            // A glyph the terminal would draw two columns wide (or not at all) would shift the
            // rest of the row, so such a code keeps its ASCII stand-in.
            if (wcwidth(unicode) == 1) glyph = unicode;
        }
        glyphs[static_cast<std::size_t>(code)] = glyph;
    }
    if (!terminal.Active()) return;
    SetUpColours();
    BuildAttributeCells();
}

CursesConsole::~CursesConsole() = default;

void CursesConsole::SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    // Cells outside the 80x25 picture, and the black-on-black cells of an 8-colour terminal,
    // use pair 0: make it black on black like the PC's screen.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
        colourMode = ColourMode::Sixteen;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 16; ++fg) {
                const short colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
                init_pair(static_cast<short>(bg * 16 + fg + 1), colour, kCursesColour[bg]);
            }
        }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colourMode = ColourMode::Eight;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 8; ++fg) {
                if (bg == 0 && fg == 0) continue;
                init_pair(static_cast<short>(bg * 8 + fg), kCursesColour[fg], kCursesColour[bg]);
            }
        }
    }
}

void CursesConsole::BuildAttributeCells() {
    attributeCells = std::make_unique<AttributeCells>();
    for (int attr = 0; attr < 256; ++attr) {
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        attr_t attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        switch (colourMode) {
            case ColourMode::Sixteen:
                pair = static_cast<short>(bg * 16 + fg + 1);
                break;
            case ColourMode::Eight:
                pair = static_cast<short>(bg * 8 + (fg & 7));
                if (fg & 8) attrs |= A_BOLD;
                break;
            case ColourMode::None:
                if (fg & 8) attrs |= A_BOLD;
                if (bg != 0) attrs |= A_REVERSE;
                break;
        }
        setcchar(&attributeCells->cells[static_cast<std::size_t>(attr)], L" ", attrs, pair, nullptr);
    }
}

void CursesConsole::DrawRow(int row, int width, const Cell* cells) {
    Cell* shown = &painted[static_cast<std::size_t>(row * TextScreen::kCols)];
    int first = 0;
    int last = width - 1;
    if (frameValid) {
        while (first < width && shown[first] == cells[first]) ++first;
        if (first == width) return;
        while (shown[last] == cells[last]) --last;
    }
    // The run from the first changed cell to the last goes to curses in one call, which takes
    // ready cells as they are; cells between that did not change are given again unchanged, and
    // curses sends the terminal only what differs from what it shows. The call leaves the
    // cursor alone, so the terminal's bottom right corner is drawn like any other cell.
    std::array<cchar_t, TextScreen::kCols> run;
    for (int col = first; col <= last; ++col) {
        cchar_t& drawn = run[static_cast<std::size_t>(col - first)];
        drawn = attributeCells->cells[cells[col].attr];
        drawn.chars[0] = glyphs[cells[col].ch];
        shown[col] = cells[col];
    }
    wmove(stdscr, row, first);
    wadd_wchnstr(stdscr, run.data(), last - first + 1);
}

void CursesConsole::PlaceCursor(int lines, int cols) {
    const int row = screen.CursorRow();
    const int col = screen.CursorCol();
    const int visible = row < lines && col < cols ? 1 : 0;
    if (visible != cursorShown) {
        curs_set(visible);
        cursorShown = visible;
    }
    if (visible) wmove(stdscr, row, col);
}

void CursesConsole::Invalidate() {
    frameValid = false;
    cursorShown = -1;
}

void CursesConsole::SetLeastSize(int rows, int cols) {
    if (rows == leastRows && cols == leastCols) return;
    leastRows = rows;
    leastCols = cols;
    noticeShown = false;
    frameValid = false;
}

void CursesConsole::ShowTooSmall(CursesTerminal::Size size) {
    if (noticeShown && noticeSize == size) return;
    // Short enough for a terminal of 40 columns; shorter on a narrower one.
    const std::string needed = std::to_string(leastCols) + "x" + std::to_string(leastRows);
    const std::string now = " (now " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ")";
    std::string notice = "Please resize to " + needed + now;
    if (static_cast<int>(notice.size()) > size.cols) notice = "Resize to " + needed + now;
    if (static_cast<int>(notice.size()) > size.cols) notice = "Resize to " + needed;
    werase(stdscr);
    clearok(curscr, TRUE);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), COLS);
    curs_set(0);
    cursorShown = 0;
    wnoutrefresh(stdscr);
    doupdate();
    noticeShown = true;
    noticeSize = size;
    frameValid = false;  // the screen is drawn whole once the terminal is large enough
}

void CursesConsole::Paint(bool force) {
    if (!terminal.Active()) return;
    const CursesTerminal::Size size = terminal.TakeSize();
    if (size.rows < leastRows || size.cols < leastCols) {
        ShowTooSmall(size);
        return;
    }
    noticeShown = false;
    const int lines = LINES;
    const int cols = COLS;
    const bool sizeChanged = lines != paintedLines || cols != paintedCols;
    if (frameValid && !sizeChanged && screen.Generation() == paintedGeneration) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && frameValid && now - lastPaint < kPaintInterval) return;

    if (!frameValid || sizeChanged) {
        // Also what lies outside the picture on a larger terminal is cleared.
        werase(stdscr);
        clearok(curscr, TRUE);
        frameValid = false;
    }
    const int rows = std::min(lines, TextScreen::kRows);
    const int width = std::min(cols, TextScreen::kCols);
    const Cell* cells = screen.Cells().data();
    for (int row = 0; row < rows; ++row) DrawRow(row, width, cells + row * TextScreen::kCols);
    PlaceCursor(lines, cols);
    wnoutrefresh(stdscr);
    doupdate();

    frameValid = true;
    paintedGeneration = screen.Generation();
    paintedLines = lines;
    paintedCols = cols;
    lastPaint = now;
}

}  // namespace zel
