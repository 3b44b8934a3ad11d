// The plain interpreter: each byte through one switch on the state, each number read again
// from the collected sequence, each cell of a scroll moved on its own.
#include "tests/support/plainscreen.h"

#include <algorithm>

#include "doorlayer/localscreen.h"

namespace zel {

namespace {

constexpr std::size_t kMostSequence = 256;
// Swaps bits 0 and 2 of the colour number, as the two schemes order red and blue differently: 31
// gives 4 and 34 gives 1.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

}  // namespace

void PlainScreen::Show(std::string_view text) {
    for (char ch : text) Take(static_cast<std::uint8_t>(ch));
    // The hardware cursor moves once per call, after the last byte, and is counted from 0 where
    // row and col count from 1.
    SetCursor(row - 1, col - 1);
}

void PlainScreen::Take(std::uint8_t ch) {
    switch (state) {
    case State::Normal:
        if (ch == 22) {
            state = State::AvatarCommand;
        } else if (ch == 27) {
            state = State::Escape;
            sequence.clear();
        } else if (ch == 12) {
            // Zero lines means clear. Only the window is cleared, so with windowLastRow at 24 row
            // 25 keeps its text.
            Scroll(0, 0, kCols - 1, WindowLastRow() - 1, 0, true);
            row = 1;
            col = 1;
        } else if (ch == 25) {
            state = State::RepeatChar;
        } else {
            PutCell(ch);
        }
        return;
    case State::Escape:
        // Every byte that is not one of these finals is collected, the "[" included, so ESC [1;31m
        // reaches Final with "[1;31" in sequence. Past 256 bytes the rest is dropped, but the
        // state still waits for a final.
        if (std::string_view("mHfABCDsuJK").find(static_cast<char>(ch)) != std::string_view::npos) {
            Final(ch);
            state = State::Normal;
        } else if (sequence.size() < kMostSequence) {
            sequence.push_back(static_cast<char>(ch));
        }
        return;
    case State::AvatarCommand: AvatarCommand(ch); return;
    case State::AvatarAttribute:
        // sgrFg and sgrBg are left alone, so the next "m" sequence rebuilds the attribute without
        // this value.
        attribute = ch;
        state = State::Normal;
        return;
    case State::AvatarRow:
        row = std::clamp(ch & 0x7F, 1, kRows);
        state = State::AvatarColumn;
        return;
    case State::AvatarColumn:
        col = std::clamp(ch & 0x7F, 1, kCols);
        state = State::Normal;
        return;
    case State::AreaParams: AreaParameter(ch); return;
    case State::RepeatChar:
        repeatChar = ch;
        state = State::RepeatCount;
        return;
    case State::RepeatCount:
        // A count of 0 prints nothing. Going straight to PutCell means a repeated 22, 25 or 27 is
        // drawn as a cell instead of starting a command.
        for (int i = 0; i < ch; ++i) PutCell(repeatChar);
        state = State::Normal;
        return;
    }
}

// The pieces begin after the sequence's first byte and after every ";" but a last one.
std::size_t PlainScreen::PieceCount() const {
    if (sequence.size() <= 1) return 0;
    const std::string_view rest = std::string_view(sequence).substr(1);
    // Leaving out the last byte keeps a closing ";" from opening an empty piece: "[1;31" has two
    // pieces, "[5;" has one.
    return 1 + static_cast<std::size_t>(std::count(rest.begin(), rest.end() - 1, ';'));
}

std::int32_t PlainScreen::Number(std::size_t index) const {
    if (index >= PieceCount()) return 0;
    std::size_t start = 1;
    // The check above guarantees that each find succeeds, so start cannot wrap round from npos.
    // ParseNumber is then handed everything from the piece to the end of the sequence.
    for (std::size_t i = 0; i < index; ++i) start = sequence.find(';', start) + 1;
    return ParseNumber(std::string_view(sequence).substr(start));
}

bool PlainScreen::HasSeparator() const {
    return sequence.size() > 1 && sequence.find(';', 1) != std::string::npos;
}

void PlainScreen::Final(std::uint8_t ch) {
    // A missing, zero or negative count moves by one.
    const auto moveBy = [this](std::size_t index) { return std::max(Number(index), 1); };
    switch (ch) {
    case 'm': {
        // With no pieces, as in ESC [m, the loop does not run and the attribute is rebuilt from
        // the colours already held.
        for (std::size_t i = 0; i < PieceCount(); ++i) {
            const auto n = static_cast<std::uint32_t>(Number(i));
            if (n == 0) {
                sgrFg = 7;
                sgrBg = 0;
            } else if (n == 1) {
                sgrFg |= 8;
            } else if (n == 2) {
                sgrFg &= 0x17;
            } else if (n == 5) {
                sgrBg |= 8;
            } else if (n == 7) {
                sgrFg = 0;
                sgrBg = 7;
            } else if (n == 8) {
                sgrFg = 0;
                sgrBg = 0;
            } else if (n >= 30 && n <= 37) {
                // The bright bit survives a change of foreground. The background below is replaced
                // whole, so a 5 given before a 40 to 47 is lost and has to follow it.
                sgrFg = (sgrFg & 0x18) | kPcColour[n - 30];
            } else if (n >= 40 && n <= 47) {
                sgrBg = kPcColour[n - 40];
            }
        }
        // Example: 0;1;33;44 takes sgrFg through 7 and 15 to 8 + 6 = 14 and sets sgrBg to 1, which
        // makes 30.
        attribute = sgrBg * 16 + sgrFg;
        return;
    }
    case 'H':
    case 'f': {
        // "[5;" has a separator but no second piece, so Number gives 0 and the clamp turns it into
        // column 1.
        const std::int32_t newCol = HasSeparator() ? Number(1) : 1;
        row = Clamp(Number(0), 1, kRows);
        col = Clamp(newCol, 1, kCols);
        return;
    }
    // The sums are made in 64 bits, so a huge count ends at the screen's edge instead of
    // overflowing.
    case 'A': row = Clamp(std::int64_t{row} - moveBy(0), 1, kRows); return;
    case 'B': row = Clamp(std::int64_t{row} + moveBy(0), 1, kRows); return;
    case 'C': col = Clamp(std::int64_t{col} + moveBy(0), 1, kCols); return;
    case 'D': col = Clamp(std::int64_t{col} - moveBy(0), 1, kCols); return;
    case 's':
        savedRow = row;
        savedCol = col;
        return;
    case 'u':
        // A savedRow of 0 means that nothing has been saved yet, and the cursor stays where it is.
        if (savedRow > 0) {
            row = savedRow;
            col = savedCol;
        }
        return;
    case 'J':
        Scroll(0, 0, kCols - 1, WindowLastRow() - 1, 0, true);
        row = 1;
        col = 1;
        return;
    // Clears from the cursor to the end of its row. On a row below the window Scroll finds an
    // empty rectangle and nothing changes.
    case 'K': Scroll(col - 1, row - 1, kCols - 1, row - 1, 0, true); return;
    default: return;
    }
}

void PlainScreen::AvatarCommand(std::uint8_t ch) {
    // Set first, so that commands without parameters and unknown bytes fall back to plain text;
    // the cases that expect more bytes override it.
    state = State::Normal;
    paramCount = 0;
    switch (ch) {
    case 1: state = State::AvatarAttribute; return;
    case 2: attribute |= 0x80; return;
    case 3: row = std::max(row - 1, 1); return;
    case 4: row = std::min(row + 1, kRows); return;
    case 5: col = std::max(col - 1, 1); return;
    case 6: col = std::min(col + 1, kCols); return;
    case 7: Scroll(col - 1, row - 1, kCols - 1, row - 1, 0, true); return;
    case 8: state = State::AvatarRow; return;
    case 10:
    case 11:
    case 12:
    case 13:
        areaCommand = ch;
        state = State::AreaParams;
        return;
    case 14: {
        // Delete a character: the rest of the row one cell left, a blank in the attribute
        // last read at column 80.
        const int r = row - 1;
        // col counts from 1, so as a 0-based index it names the cell right of the cursor. At
        // column 80 the loop does not run and the blank takes the current attribute.
        auto lastAttr = static_cast<std::uint8_t>(attribute);
        for (int c = col; c < kCols; ++c) {
            const Cell cell = At(r, c);
            lastAttr = cell.attr;
            cells[static_cast<std::size_t>(r * kCols + c - 1)] = cell;
        }
        cells[static_cast<std::size_t>(r * kCols + kCols - 1)] = Cell{' ', lastAttr};
        return;
    }
    default: return;
    }
}

void PlainScreen::AreaParameter(std::uint8_t ch) {
    params[paramCount++] = ch;
    // The largest need is five, the size of params, and paramCount returns to 0 as soon as the
    // need is met, so the store above stays in bounds.
    const std::size_t needed = areaCommand == 12 ? 3 : areaCommand == 13 ? 4 : 5;
    if (paramCount < needed) return;
    state = State::Normal;
    paramCount = 0;
    if (areaCommand == 10 || areaCommand == 11) {
        // The bytes arrive as lines, top, left, bottom, right, with the positions counted from 1.
        Scroll(params[2] - 1, params[1] - 1, params[4] - 1, params[3] - 1, params[0],
               areaCommand == 10);
        return;
    }
    // Has to come before the Scroll calls below, which blank with the current attribute.
    attribute = params[0];
    const int left = col - 1;
    const int upper = row - 1;
    if (areaCommand == 12) {
        // Height comes before width. At column 10 a width of 5 gives left 9 and right 13, which is
        // five columns.
        Scroll(left, upper, col + params[2] - 2, row + params[1] - 2, 0, true);
        return;
    }
    const int right = col + params[3] - 2;
    const int lower = row + params[2] - 2;
    Scroll(left, upper, right, lower, 0, true);
    // The fill: each row of the rectangle from its left edge, never past the last cell.
    const int top = std::max(upper, 0);
    const int from = std::max(left, 0);
    const int to = std::min(right, kCols - 1);
    const int bottom = std::min({lower, WindowLastRow() - 1, kRows - 1});
    if (from > to) return;
    for (int r = top; r <= bottom; ++r) {
        const int start = r * kCols + from;
        const int end = std::min(start + to - from + 1, kRows * kCols);
        for (int i = start; i < end; ++i) {
            cells[static_cast<std::size_t>(i)] =
                Cell{static_cast<std::uint8_t>(params[1]), static_cast<std::uint8_t>(attribute)};
        }
    }
}

void PlainScreen::PutCell(std::uint8_t ch) {
    // Lets the check at the end tell a row reached by this byte from one where a cursor command
    // had already put the cursor below the window.
    const int rowBefore = row;
    if (ch > 13) {
        cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] =
            Cell{ch, static_cast<std::uint8_t>(attribute)};
        ++col;
    } else if (ch == 13) {
        col = 1;
    } else if (ch == 10) {
        ++row;
    } else if (ch == 8) {
        col = std::max(col - 1, 1);
    }
    if (col > kCols) {
        ++row;
        col = 1;
    }
    const int lastRow = WindowLastRow();
    // A line feed on row 24 of a 24-row window scrolls and stays on 24. Text placed on row 25 does
    // not scroll until it runs past column 80, and then goes on at row 24, so row cannot pass the
    // last cell row.
    if (row > lastRow && row > rowBefore) {
        Scroll(0, 0, kCols - 1, lastRow - 1, 1, true);
        row = lastRow;
    }
}

void PlainScreen::Scroll(int left, int upper, int right, int lower, int lines, bool up) {
    // Judged on the rectangle as asked for, before it is cut to the window. For rows 5 to 8, 3
    // lines still scroll and keep one row, while 4 become 0, a clear.
    if (lower - upper < lines) lines = 0;
    lower = std::min(lower, WindowLastRow() - 1);
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    if (upper > lower || left > right) return;
    ScreenScroll(lines, upper, left, lower, right, up);
}

void ScrollFlatCells(std::array<Cell, TextScreen::kRows * TextScreen::kCols>& cells, int lines,
                     int upper, int left, int lower, int right, Cell blank, bool up) {
    constexpr int kRows = TextScreen::kRows;
    constexpr int kCols = TextScreen::kCols;
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    lower = std::min(lower, kRows - 1);
    right = std::min(right, kCols - 1);
    if (upper > lower || left > right) return;
    const int height = lower - upper + 1;
    // A shift by the full height puts every source row outside the rectangle, so the loop below
    // writes only blanks.
    if (lines <= 0 || lines >= height) lines = height;
    const auto at = [](int r, int c) { return static_cast<std::size_t>(r * kCols + c); };
    for (int i = 0; i < height; ++i) {
        // Upward scrolls run from the top row and downward ones from the bottom, so each source
        // row is read before it is overwritten.
        const int r = up ? upper + i : lower - i;
        const int source = up ? r + lines : r - lines;
        const bool inside = up ? source <= lower : source >= upper;
        for (int c = left; c <= right; ++c) cells[at(r, c)] = inside ? cells[at(source, c)] : blank;
    }
}

void PlainScreen::ScreenScroll(int lines, int upper, int left, int lower, int right, bool up) {
    ScrollFlatCells(cells, lines, upper, left, lower, right,
                    Cell{' ', static_cast<std::uint8_t>(attribute)}, up);
}

void PlainScreen::SetCursor(int r, int c) {
    cursorRow = std::clamp(r, 0, kRows - 1);
    cursorCol = std::clamp(c, 0, kCols - 1);
}

int PlainScreen::WindowLastRow() const {
    // windowLastRow is public and may hold any number, so it is limited at each use.
    return std::clamp(windowLastRow, 1, kRows);
}

}  // namespace zel
