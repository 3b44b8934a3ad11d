// The local screen interpreter's state machine and its actions. Calls only TextScreen: one Put
// per drawn character, the scroll and fill operations for areas, the hardware cursor once per
// text. Every number that comes with the bytes is limited before a cell is touched.
#include "doorlayer/localscreen.h"

#include <algorithm>

namespace zel {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;

constexpr std::uint8_t kAvatarLeadIn = 22;
constexpr std::uint8_t kAvatarRepeat = 25;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kFormFeed = 12;

// Bytes that the normal state simply draws: above 13, and none of the three lead-ins.
constexpr bool IsPlainText(std::uint8_t ch) {
    return ch > 13 && ch != kAvatarLeadIn && ch != kAvatarRepeat && ch != kEscape;
}

// The letters that end an escape sequence; every other byte joins it.
constexpr bool IsFinal(std::uint8_t ch) {
    switch (ch) {
    case 'm': case 'H': case 'f': case 'A': case 'B': case 'C': case 'D': case 's': case 'u':
    case 'J': case 'K': return true;
    default: return false;
    }
}

// ANSI colour order to PC colour numbers.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// What follows the sequence's first character (normally the "["), which no action looks at.
std::string_view Parameters(std::string_view sequence) {
    return sequence.empty() ? sequence : sequence.substr(1);
}

int Clamp(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

}  // namespace

std::int32_t ParseNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // Unsigned arithmetic wraps as the 32-bit sum is meant to.
    std::uint32_t value = 0;
    if (pos < text.size() && text[pos] == '&') {
        for (pos += 2; pos < text.size(); ++pos) {
            int digit = static_cast<std::uint8_t>(text[pos]) - 0x30;
            if (digit > 9) digit = (digit & 0x1F) - 7;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(value);
    }
    const bool negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

void LocalScreen::ShowLocal(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (state == State::Normal) {
            pos = DrawPlainRun(text, pos);
        } else if (state == State::Escape) {
            pos = CollectSequence(text, pos);
        }
        if (pos == text.size()) break;
        const auto ch = static_cast<std::uint8_t>(text[pos++]);
        switch (state) {
        case State::Normal: OnNormal(ch); break;
        case State::Escape: OnEscape(ch); break;
        case State::AvatarCommand: OnAvatarCommand(ch); break;
        case State::AvatarAttribute: OnAvatarAttribute(ch); break;
        case State::AvatarRow: OnAvatarRow(ch); break;
        case State::AvatarColumn: OnAvatarColumn(ch); break;
        case State::ScrollUpParams:
        case State::ScrollDownParams:
        case State::ClearAreaParams:
        case State::FillAreaParams: OnAreaParameter(ch); break;
        case State::RepeatChar: OnRepeatChar(ch); break;
        case State::RepeatCount: OnRepeatCount(ch); break;
        }
    }
    screen.SetCursor(row - 1, col - 1);
}

// The fast path for text: the same steps as PutCell for characters above 13, a piece of a row
// at a time, so that the inner loop does nothing but store cells.
std::size_t LocalScreen::DrawPlainRun(std::string_view text, std::size_t pos) {
    const auto attr = static_cast<std::uint8_t>(attribute);
    const int lastRow = WindowLastRow();
    while (pos < text.size()) {
        const int room = std::max(1, kCols - col + 1);
        const std::size_t pieceEnd = std::min(text.size(), pos + static_cast<std::size_t>(room));
        // Locals only in the loop: a store into a cell could otherwise alias any member.
        TextScreen& target = screen;
        const int r = row - 1;
        std::size_t next = pos;
        for (int c = col - 1; next < pieceEnd; ++next, ++c) {
            const auto ch = static_cast<std::uint8_t>(text[next]);
            if (!IsPlainText(ch)) break;
            target.Put(r, c, Cell{ch, attr});
        }
        if (next == pos) break;
        col = static_cast<std::int16_t>(col + static_cast<int>(next - pos));
        const bool stopped = next < pieceEnd;
        pos = next;
        if (col > kCols) {
            col = 1;
            ++row;
            if (row > lastRow) {
                ScrollUp(0, 0, kCols - 1, lastRow - 1, 1);
                row = static_cast<std::int16_t>(lastRow);
            }
        }
        if (stopped) break;
    }
    return pos;
}

// The fast path for an open sequence: collects the bytes up to the next final letter.
std::size_t LocalScreen::CollectSequence(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); ++pos) {
        const auto ch = static_cast<std::uint8_t>(text[pos]);
        if (IsFinal(ch)) break;
        AppendToSequence(ch);
    }
    return pos;
}

// Past kMaxSequence the bytes are dropped, so a stream without a final costs no memory.
void LocalScreen::AppendToSequence(std::uint8_t ch) {
    if (sequenceLength < kMaxSequence) sequence[sequenceLength++] = static_cast<char>(ch);
}

void LocalScreen::OnNormal(std::uint8_t ch) {
    switch (ch) {
    case kAvatarLeadIn: state = State::AvatarCommand; break;
    case kEscape:
        state = State::Escape;
        sequenceLength = 0;
        break;
    case kFormFeed: ClearWindow(); break;
    case kAvatarRepeat: state = State::RepeatChar; break;
    default: PutCell(ch); break;
    }
}

void LocalScreen::OnEscape(std::uint8_t ch) {
    const std::string_view seq = Sequence();
    switch (ch) {
    case 'm': SetColours(seq); break;
    case 'H':
    case 'f': SetCursorPosition(seq); break;
    case 'A': CursorUp(ParseNumber(Parameters(seq))); break;
    case 'B': CursorDown(ParseNumber(Parameters(seq))); break;
    case 'C': CursorRight(ParseNumber(Parameters(seq))); break;
    case 'D': CursorLeft(ParseNumber(Parameters(seq))); break;
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    case 'J': ClearWindow(); break;
    case 'K': ClearToEndOfLine(); break;
    default:
        // Not a final: the sequence stays open.
        AppendToSequence(ch);
        return;
    }
    state = State::Normal;
    sequenceLength = 0;
}

void LocalScreen::OnAvatarCommand(std::uint8_t ch) {
    state = State::Normal;
    switch (ch) {
    case 1: state = State::AvatarAttribute; break;
    case 2: attribute |= 0x80; break;
    case 3: CursorUp(1); break;
    case 4: CursorDown(1); break;
    case 5: CursorLeft(1); break;
    case 6: CursorRight(1); break;
    case 7: ClearToEndOfLine(); break;
    case 8: state = State::AvatarRow; break;
    case 10: state = State::ScrollUpParams; break;
    case 11: state = State::ScrollDownParams; break;
    case 12: state = State::ClearAreaParams; break;
    case 13: state = State::FillAreaParams; break;
    case 14: DeleteCharacter(); break;
    default: break;  // not a command: ignored
    }
    paramCount = 0;
}

void LocalScreen::OnAvatarAttribute(std::uint8_t ch) {
    attribute = ch;
    state = State::Normal;
}

void LocalScreen::OnAvatarRow(std::uint8_t ch) {
    row = static_cast<std::int16_t>(std::clamp(ch & 0x7F, 1, kRows));
    state = State::AvatarColumn;
}

void LocalScreen::OnAvatarColumn(std::uint8_t ch) {
    col = static_cast<std::int16_t>(std::clamp(ch & 0x7F, 1, kCols));
    state = State::Normal;
}

void LocalScreen::OnAreaParameter(std::uint8_t ch) {
    params[paramCount++] = ch;
    const std::size_t needed = state == State::ClearAreaParams  ? 3
                               : state == State::FillAreaParams ? 4
                                                                : 5;
    if (paramCount < needed) return;
    switch (state) {
    case State::ScrollUpParams: ScrollArea(true); break;
    case State::ScrollDownParams: ScrollArea(false); break;
    case State::ClearAreaParams: ClearArea(); break;
    default: FillAreaCommand(); break;
    }
    state = State::Normal;
    paramCount = 0;
}

void LocalScreen::OnRepeatChar(std::uint8_t ch) {
    repeatChar = ch;
    state = State::RepeatCount;
}

void LocalScreen::OnRepeatCount(std::uint8_t ch) {
    for (int i = 0; i < ch; ++i) PutCell(repeatChar);
    state = State::Normal;
}

void LocalScreen::ClearWholeScreen() {
    screen.Clear(7);
    screen.SetCursor(0, 0);
    row = 1;
    col = 1;
}

void LocalScreen::PutCell(std::uint8_t ch) {
    const int rowBefore = row;
    if (ch > 13) {
        screen.Put(row - 1, col - 1, Cell{ch, static_cast<std::uint8_t>(attribute)});
        ++col;
    } else if (ch == 13) {
        col = 1;
    } else if (ch == 10) {
        ++row;
    } else if (ch == 8) {
        col = static_cast<std::int16_t>(std::max(col - 1, 1));
    }
    if (col > kCols) {
        ++row;
        col = 1;
    }
    // Only a move down past the window scrolls it: text that a sequence placed on a status
    // row writes over that row, and its line end or wrap then scrolls the window.
    const int lastRow = WindowLastRow();
    if (row > lastRow && row > rowBefore) {
        ScrollUp(0, 0, kCols - 1, lastRow - 1, 1);
        row = static_cast<std::int16_t>(lastRow);
    }
}

void LocalScreen::SetColours(std::string_view seq) {
    // Each entry is read from its start; whatever follows the number up to ";" is skipped.
    const std::string_view list = Parameters(seq);
    std::size_t pos = 0;
    while (pos < list.size()) {
        ApplyColourNumber(ParseNumber(list.substr(pos)));
        while (pos < list.size() && list[pos] != ';') ++pos;
        ++pos;
    }
    attribute = static_cast<std::uint16_t>(sgrBg * 16 + sgrFg);
}

void LocalScreen::ApplyColourNumber(std::int32_t n) {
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
        sgrFg = static_cast<std::uint8_t>((sgrFg & 0x18) | kPcColour[n - 30]);
    } else if (n >= 40 && n <= 47) {
        sgrBg = kPcColour[n - 40];
    }
}

void LocalScreen::SetCursorPosition(std::string_view seq) {
    const std::string_view rest = Parameters(seq);
    const std::size_t separator = rest.find(';');
    const std::int32_t newRow = ParseNumber(rest);
    const std::int32_t newCol =
        separator == std::string_view::npos ? 1 : ParseNumber(rest.substr(separator + 1));
    row = static_cast<std::int16_t>(Clamp(newRow, 1, kRows));
    col = static_cast<std::int16_t>(Clamp(newCol, 1, kCols));
}

// The moves count at least one; 64-bit sums keep a huge count from overflowing.
void LocalScreen::CursorUp(std::int32_t n) {
    row = static_cast<std::int16_t>(Clamp(std::int64_t{row} - std::max(n, 1), 1, kRows));
}

void LocalScreen::CursorDown(std::int32_t n) {
    row = static_cast<std::int16_t>(Clamp(std::int64_t{row} + std::max(n, 1), 1, kRows));
}

void LocalScreen::CursorRight(std::int32_t n) {
    col = static_cast<std::int16_t>(Clamp(std::int64_t{col} + std::max(n, 1), 1, kCols));
}

void LocalScreen::CursorLeft(std::int32_t n) {
    col = static_cast<std::int16_t>(Clamp(std::int64_t{col} - std::max(n, 1), 1, kCols));
}

void LocalScreen::SaveCursor() {
    savedRow = row;
    savedCol = col;
}

void LocalScreen::RestoreCursor() {
    if (savedRow <= 0) return;
    row = savedRow;
    col = savedCol;
}

void LocalScreen::ClearWindow() {
    ScrollUp(0, 0, kCols - 1, WindowLastRow() - 1, 0);
    row = 1;
    col = 1;
}

void LocalScreen::ClearToEndOfLine() { ScrollUp(col - 1, row - 1, kCols - 1, row - 1, 0); }

// Parameters: lines, upper row, left column, lower row, right column, all 1-based.
void LocalScreen::ScrollArea(bool up) {
    const int lines = params[0];
    const int upper = params[1] - 1;
    const int left = params[2] - 1;
    const int lower = params[3] - 1;
    const int right = params[4] - 1;
    if (up) {
        ScrollUp(left, upper, right, lower, lines);
    } else {
        ScrollDown(left, upper, right, lower, lines);
    }
}

// Parameters: attribute, rows, columns; the rectangle's top left corner is the cursor, and the
// attribute stays the current one.
void LocalScreen::ClearArea() {
    attribute = static_cast<std::uint16_t>(params[0]);
    ScrollUp(col - 1, row - 1, col + params[2] - 2, row + params[1] - 2, 0);
}

// Parameters: attribute, character, rows, columns; as ClearArea, then the character over the
// same rectangle, down to the window's last row at most.
void LocalScreen::FillAreaCommand() {
    attribute = static_cast<std::uint16_t>(params[0]);
    const int left = col - 1;
    const int upper = row - 1;
    const int right = col + params[3] - 2;
    const int lower = row + params[2] - 2;
    ScrollUp(left, upper, right, lower, 0);
    FillArea(left, upper, right, std::min(lower, WindowLastRow() - 1),
             static_cast<std::uint8_t>(params[1]));
}

// Shifts the rest of the cursor's row one column left through the read-cell call, each cell
// keeping its attribute; column 80 becomes a blank in the attribute last read. Nothing scrolls.
void LocalScreen::DeleteCharacter() {
    const int r = row - 1;
    std::uint8_t lastAttr = static_cast<std::uint8_t>(attribute);
    for (int k = col + 1; k <= kCols; ++k) {
        screen.SetCursor(r, k - 1);
        const Cell cell = screen.ReadCellAtCursor();
        lastAttr = cell.attr;
        screen.Put(r, k - 2, cell);
    }
    screen.Put(r, kCols - 1, Cell{' ', lastAttr});
}

void LocalScreen::ScrollUp(int left, int upper, int right, int lower, int lines) {
    Scroll(left, upper, right, lower, lines, true);
}

void LocalScreen::ScrollDown(int left, int upper, int right, int lower, int lines) {
    Scroll(left, upper, right, lower, lines, false);
}

void LocalScreen::Scroll(int left, int upper, int right, int lower, int lines, bool up) {
    // More lines than the rectangle holds clear it rather than scroll it.
    if (lower - upper < lines) lines = 0;
    // No scroll or clear reaches the status rows.
    lower = std::min(lower, WindowLastRow() - 1);
    // Numbers from AVATAR parameters may lie off the screen: keep the rectangle on it.
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    if (upper > lower || left > right) return;
    const auto fill = static_cast<std::uint8_t>(attribute);
    if (up) {
        screen.ScrollUp(lines, upper, left, lower, right, fill);
    } else {
        screen.ScrollDown(lines, upper, left, lower, right, fill);
    }
}

void LocalScreen::FillArea(int left, int upper, int right, int lower, std::uint8_t ch) {
    upper = std::max(upper, 0);
    left = std::max(left, 0);
    right = std::min(right, kCols - 1);
    lower = std::min(lower, kRows - 1);
    if (left > right) return;
    const auto attr = static_cast<std::uint8_t>(attribute);
    for (int r = upper; r <= lower; ++r) {
        screen.SetCursor(r, left);
        screen.WriteCharTimes(ch, attr, right - left + 1);
    }
}

int LocalScreen::WindowLastRow() const { return std::clamp(windowLastRow, 1, kRows); }

}  // namespace zel
