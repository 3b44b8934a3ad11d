// The local screen interpreter's state machine and its actions. Calls only TextScreen: a run of
// text at a time within a row, the scroll and fill operations for areas and line feeds, the
// hardware cursor once per text. Every number that comes with the bytes is limited before a
// cell is touched.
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

// The bytes that end an escape sequence; every other byte joins it.
constexpr std::array<bool, 256> kFinals = [] {
    std::array<bool, 256> finals{};
    for (unsigned char ch : {'m', 'H', 'f', 'A', 'B', 'C', 'D', 's', 'u', 'J', 'K'}) {
        finals[ch] = true;
    }
    return finals;
}();

bool IsFinal(std::uint8_t ch) { return kFinals[ch]; }

// The bytes the normal state simply draws: above 13, but for the two AVATAR lead-ins and ESC.
bool IsText(std::uint8_t ch) {
    return ch > kEscape ||
           (ch > 13 && ch != kAvatarLeadIn && ch != kAvatarRepeat && ch != kEscape);
}

// Where a run of text ends, for TextScreen::PutRunUntil.
struct EndsOfText {
    static bool At(std::uint8_t ch) { return !IsText(ch); }
};

// ParseNumber's value of a hexadecimal digit: any byte counts, letters in either case.
std::uint32_t HexDigit(std::uint8_t ch) {
    int digit = ch - 0x30;
    if (digit > 9) digit = (digit & 0x1F) - 7;
    return static_cast<std::uint32_t>(digit);
}

// ANSI colour order to PC colour numbers.
constexpr std::array<std::uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// What a colour number does to the remembered colours: fg := (fg & keepFg) | setFg, and bg
// alike. Looked up rather than tested number by number: art changes colour every few cells,
// with numbers in no order that a chain of tests could guess.
struct ColourChange {
    std::uint8_t keepFg = 0xFF, setFg = 0, keepBg = 0xFF, setBg = 0;
};

// Numbers from here on change nothing.
constexpr std::uint32_t kNoColourChange = 48;
constexpr std::array<ColourChange, kNoColourChange> kColourChanges = [] {
    std::array<ColourChange, kNoColourChange> changes{};  // numbers not listed change nothing
    changes[0] = {0, 7, 0, 0};        // reset: light grey on black
    changes[1] = {0xFF, 8, 0xFF, 0};  // bright
    changes[2] = {0x17, 0, 0xFF, 0};  // bright off
    changes[5] = {0xFF, 0, 0xFF, 8};  // blink
    changes[7] = {0, 0, 0, 7};        // reverse: black on light grey
    changes[8] = {0, 0, 0, 0};        // hidden: black on black
    for (int i = 0; i < 8; ++i) {
        changes[30 + i] = {0x18, kPcColour[i], 0xFF, 0};  // foreground, brightness kept
        changes[40 + i] = {0xFF, 0, 0, kPcColour[i]};     // background, blink dropped
    }
    return changes;
}();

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
            value = value * 16 + HexDigit(static_cast<std::uint8_t>(text[pos]));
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

void SequenceParameters::Start() {
    bytes = 0;
    count = 0;
    pieceOpen = false;
    phase = Phase::Ended;
    hexCount = 0;
}

// ParseNumber's steps for the latest piece: blanks, then "&" and one byte more, "-", digits.
inline void SequenceParameters::ReadInLatest(std::uint8_t ch) {
    std::uint32_t& number = numbers[count - 1];
    const bool digit = ch >= '0' && ch <= '9';
    switch (phase) {
    case Phase::Decimal:
        if (digit) {
            // Kept with its sign from the start: -(n * 10 + d) is -n * 10 - d in wrapping
            // arithmetic, as ParseNumber's negation of the whole is.
            const auto value = static_cast<std::uint32_t>(ch - '0');
            number = number * 10 + (negative ? 0u - value : value);
        } else {
            phase = Phase::Ended;
        }
        return;
    case Phase::Blanks:
        if (ch == ' ') return;
        if (ch == '&') {
            phase = Phase::HexLeadIn;
        } else if (ch == '-') {
            negative = true;
            phase = Phase::Decimal;
        } else if (digit) {
            number = ch - '0';
            phase = Phase::Decimal;
        } else {
            phase = Phase::Ended;
        }
        return;
    case Phase::HexLeadIn:
        // The byte after "&" (normally "H") is passed over; every later one is a digit.
        hexPieces[hexCount++] = static_cast<std::uint16_t>(count - 1);
        phase = Phase::Ended;
        return;
    case Phase::Ended: return;
    }
}

// Defined inline before its two callers, so that the loop over a sequence's bytes makes no
// call per byte.
inline void SequenceParameters::Take(std::uint8_t ch) {
    if (bytes >= kMaxBytes) return;
    if (bytes++ == 0) {
        pieceOpen = true;  // the first byte is no parameter; the first piece begins after it
        return;
    }
    // Every byte after a hexadecimal piece's lead-in is one more digit of it.
    for (std::size_t i = 0; i < hexCount; ++i) {
        std::uint32_t& number = numbers[hexPieces[i]];
        number = number * 16 + HexDigit(ch);
    }
    if (pieceOpen) {
        numbers[count++] = 0;
        phase = Phase::Blanks;
        negative = false;
        pieceOpen = false;
    }
    ReadInLatest(ch);
    if (ch == ';') pieceOpen = true;
}

void SequenceParameters::Feed(std::uint8_t ch) { Take(ch); }

std::size_t SequenceParameters::FeedUntilFinal(const std::uint8_t* text, std::size_t pos,
                                               std::size_t size) {
    for (; pos < size && !IsFinal(text[pos]); ++pos) Take(text[pos]);
    return pos;
}

void LocalScreen::ShowLocal(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        // The two states that most bytes arrive in take theirs a run at a time: the normal
        // state its text, the escape state the parameters up to the final. A cursor that
        // another part placed off the screen takes no run: its text goes a cell at a time.
        if (state == State::Normal && IsText(bytes[pos])) {
            const std::size_t end = PutText(bytes, pos, size);
            if (end > pos) {
                pos = end;
                continue;
            }
        }
        if (state == State::Escape) {
            pos = sequence.FeedUntilFinal(bytes, pos, size);
            if (pos == size) break;
        }
        Take(bytes[pos++]);
    }
    screen.SetCursor(row - 1, col - 1);
}

void LocalScreen::Take(std::uint8_t ch) {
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

// Text: the same steps as PutCell for characters above 13, the rest of a row at a time.
std::size_t LocalScreen::PutText(const std::uint8_t* bytes, std::size_t pos, std::size_t size) {
    const auto attr = static_cast<std::uint8_t>(attribute);
    while (pos < size) {
        // The screen keeps the run within the row.
        const std::size_t put =
            screen.PutRunUntil<EndsOfText>(row - 1, col - 1, bytes + pos, size - pos, attr);
        if (put == 0) break;  // the cursor is off the screen
        pos += put;
        col = static_cast<std::int16_t>(col + static_cast<int>(put));
        if (col <= kCols) break;  // the run ended within the row
        col = 1;
        LineFeed();
    }
    return pos;
}

void LocalScreen::OnNormal(std::uint8_t ch) {
    switch (ch) {
    case kAvatarLeadIn: state = State::AvatarCommand; break;
    case kEscape:
        state = State::Escape;
        sequence.Start();
        break;
    case kFormFeed: ClearWindow(); break;
    case kAvatarRepeat: state = State::RepeatChar; break;
    default: PutCell(ch); break;
    }
}

void LocalScreen::OnEscape(std::uint8_t ch) {
    if (!IsFinal(ch)) {
        sequence.Feed(ch);  // the sequence stays open
        return;
    }
    state = State::Normal;
    switch (ch) {
    case 'm': SetColours(); break;
    case 'H':
    case 'f':
        // An empty column piece reads 0, which places the cursor in column 1 as no piece does.
        SetCursorPosition(sequence.Number(0), sequence.HasSeparator() ? sequence.Number(1) : 1);
        break;
    case 'A': CursorUp(sequence.Number(0)); break;
    case 'B': CursorDown(sequence.Number(0)); break;
    case 'C': CursorRight(sequence.Number(0)); break;
    case 'D': CursorLeft(sequence.Number(0)); break;
    case 's': SaveCursor(); break;
    case 'u': RestoreCursor(); break;
    case 'J': ClearWindow(); break;
    default: ClearToEndOfLine(); break;  // 'K', the last final
    }
}

void LocalScreen::OnAvatarCommand(std::uint8_t ch) {
    state = State::Normal;
    paramCount = 0;
    switch (ch) {
    case 1: state = State::AvatarAttribute; break;
    case 8: state = State::AvatarRow; break;
    case 10: state = State::ScrollUpParams; break;
    case 11: state = State::ScrollDownParams; break;
    case 12: state = State::ClearAreaParams; break;
    case 13: state = State::FillAreaParams; break;
    default: ActOnOneByteAvatarCode(ch); break;
    }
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
    if (repeatChar > 13) {
        Repeat(repeatChar, ch);
    } else {
        for (int i = 0; i < ch; ++i) PutCell(repeatChar);
    }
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
        screen.ScrollRowsUpOne(0, lastRow - 1, static_cast<std::uint8_t>(attribute));
        row = static_cast<std::int16_t>(lastRow);
    }
}

void LocalScreen::LineFeed() {
    ++row;
    const int lastRow = WindowLastRow();
    if (row > lastRow) {
        screen.ScrollRowsUpOne(0, lastRow - 1, static_cast<std::uint8_t>(attribute));
        row = static_cast<std::int16_t>(lastRow);
    }
}

void LocalScreen::Repeat(std::uint8_t ch, int count) {
    const Cell cell{ch, static_cast<std::uint8_t>(attribute)};
    while (count > 0) {
        const int n = std::min(count, kCols - col + 1);
        screen.PutTimes(row - 1, col - 1, static_cast<std::size_t>(n), cell);
        col = static_cast<std::int16_t>(col + n);
        count -= n;
        if (col > kCols) {
            col = 1;
            LineFeed();
        }
    }
}

void LocalScreen::SetColours() {
    for (std::size_t i = 0; i < sequence.Count(); ++i) {
        const auto number = static_cast<std::uint32_t>(sequence.Number(i));
        if (number >= kNoColourChange) continue;
        const ColourChange& change = kColourChanges[number];
        sgrFg = static_cast<std::uint8_t>((sgrFg & change.keepFg) | change.setFg);
        sgrBg = static_cast<std::uint8_t>((sgrBg & change.keepBg) | change.setBg);
    }
    attribute = static_cast<std::uint16_t>(sgrBg * 16 + sgrFg);
}

void LocalScreen::SetCursorPosition(std::int32_t newRow, std::int32_t newCol) {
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
    Scroll(0, 0, kCols - 1, WindowLastRow() - 1, 0, true);
    row = 1;
    col = 1;
}

void LocalScreen::ClearToEndOfLine() { Scroll(col - 1, row - 1, kCols - 1, row - 1, 0, true); }

// The AVATAR codes that take no bytes after their own; any other byte is no command: ignored.
void LocalScreen::ActOnOneByteAvatarCode(std::uint8_t code) {
    switch (code) {
    case 2: attribute |= 0x80; break;
    case 3: CursorUp(1); break;
    case 4: CursorDown(1); break;
    case 5: CursorLeft(1); break;
    case 6: CursorRight(1); break;
    case 7: ClearToEndOfLine(); break;
    case 14: DeleteCharacter(); break;
    default: break;
    }
}

// Parameters: lines, upper row, left column, lower row, right column, all 1-based.
void LocalScreen::ScrollArea(bool up) {
    Scroll(params[2] - 1, params[1] - 1, params[4] - 1, params[3] - 1, params[0], up);
}

// Parameters: attribute, rows, columns; the rectangle's top left corner is the cursor, and the
// attribute stays the current one.
void LocalScreen::ClearArea() {
    attribute = static_cast<std::uint16_t>(params[0]);
    Scroll(col - 1, row - 1, col + params[2] - 2, row + params[1] - 2, 0, true);
}

// Parameters: attribute, character, rows, columns; as ClearArea, then the character over the
// same rectangle, down to the window's last row at most.
void LocalScreen::FillAreaCommand() {
    attribute = static_cast<std::uint16_t>(params[0]);
    const int left = col - 1;
    const int upper = row - 1;
    const int right = col + params[3] - 2;
    const int lower = row + params[2] - 2;
    Scroll(left, upper, right, lower, 0, true);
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
