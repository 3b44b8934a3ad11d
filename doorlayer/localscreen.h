// The local screen interpreter: turns the bytes sent to the caller (ANSI sequences, AVATAR
// codes, CP437 text) into cells of the text screen. It knows only the cell array: no clock, no
// link, no globals. Its state survives between calls, so a sequence split over two texts draws
// as one. Called by the output path, and directly for text meant for the sysop alone.
//
// ANSI finals understood, in the order they are tested: m, H/f, A, B, C, D, s, u, J, K. Any
// other byte after ESC joins the open sequence. AVATAR (after 22): 1 attribute, 2 blink, 3-6
// cursor moves, 7 clear to end of line, 8 position, 10/11 scroll area, 12 clear area, 13 fill
// area, 14 delete character; 25 repeats a character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace zel {

// The number at the start of a text: blanks skipped, "&H" hexadecimal, "-" sign, decimal digits;
// 32-bit arithmetic that wraps. " 12", "1;33", ";5", "-3" and "&H1F" give 12, 1, 0, -3 and 31.
std::int32_t ParseNumber(std::string_view text);

// The parameters of an escape sequence, read as its bytes arrive instead of collected and read
// again at its final: the number at the start of each ";"-separated piece, as ParseNumber reads
// it from there to the end of the sequence. Only the first kMaxBytes bytes after ESC count; the
// first of them (normally the "[") is no parameter.
class SequenceParameters {
public:
    static constexpr std::size_t kMaxBytes = 256;
    static constexpr std::size_t kMaxPieces = kMaxBytes;  // ";;;" is three empty pieces

    void Start();
    // One byte of the open sequence (any byte but its final).
    void Feed(std::uint8_t ch);
    // Feeds the bytes from `pos` on up to the first final letter (the finals listed above) and
    // returns where it stands, or `size` when the text ends first.
    std::size_t FeedUntilFinal(const std::uint8_t* text, std::size_t pos, std::size_t size);

    // How many pieces the parameters hold (a ";" at the end opens none).
    std::size_t Count() const { return count; }
    // The number of piece `index`; 0 for a piece that is not there.
    std::int32_t Number(std::size_t index) const {
        return index < count ? static_cast<std::int32_t>(numbers[index]) : 0;
    }
    // A ";" opens the next piece, or stands last with the next piece not begun.
    bool HasSeparator() const { return count >= 2 || (count == 1 && pieceOpen); }

private:
    // How the latest piece is being read: blanks first, then a sign or digits; a piece that
    // starts with "&" is hexadecimal, which takes every byte to the end of the sequence (a ";"
    // too), so such pieces stay open in a list of their own.
    enum class Phase : std::uint8_t { Blanks, Decimal, HexLeadIn, Ended };

    // Feed's steps: the bound, the hexadecimal pieces open, the piece the byte is in.
    void Take(std::uint8_t ch);
    void ReadInLatest(std::uint8_t ch);

    std::size_t bytes = 0;
    std::size_t count = 0;
    bool pieceOpen = false;  // the next byte begins a piece
    Phase phase = Phase::Ended;
    bool negative = false;   // the latest piece began with "-": its digits count down
    std::array<std::uint32_t, kMaxPieces> numbers{};  // as 32-bit values that wrap
    std::array<std::uint16_t, kMaxPieces> hexPieces{};
    std::size_t hexCount = 0;
};

class LocalScreen {
public:
    explicit LocalScreen(TextScreen& screen) : screen(screen) {}

    // Draws the text, then places the hardware cursor on (row - 1, col - 1).
    void ShowLocal(std::string_view text);

    // The console's own clear: all 25 rows, the status rows too, blank in light grey on black,
    // with both cursors home. The attribute is left as it is. For the shell and the end of a
    // local visit; nothing of it reaches the caller.
    void ClearWholeScreen();

    // The last row of the scrolling text window (1-based); the rows below are the status area.
    int windowLastRow = 24;

    // Cursor and attribute, 1-based; other parts set row and col directly (the shell).
    std::int16_t row = 1;
    std::int16_t col = 1;
    std::uint16_t attribute = 7;

    // Characters of an open escape sequence count up to this many; the sequence stays open
    // beyond it, but hostile input cannot grow memory.
    static constexpr std::size_t kMaxSequence = SequenceParameters::kMaxBytes;

private:
    // Where the next byte goes. The AVATAR states name the byte they expect next.
    enum class State : std::uint8_t {
        Normal,
        Escape,
        AvatarCommand,
        AvatarAttribute,
        AvatarRow,
        AvatarColumn,
        ScrollUpParams,
        ScrollDownParams,
        ClearAreaParams,
        FillAreaParams,
        RepeatChar,
        RepeatCount,
    };

    // One byte, to the function of the state it arrives in.
    void Take(std::uint8_t ch);
    // One function per state; each takes one byte.
    void OnNormal(std::uint8_t ch);
    void OnEscape(std::uint8_t ch);
    void OnAvatarCommand(std::uint8_t ch);
    void OnAvatarAttribute(std::uint8_t ch);
    void OnAvatarRow(std::uint8_t ch);
    void OnAvatarColumn(std::uint8_t ch);
    void OnAreaParameter(std::uint8_t ch);
    void OnRepeatChar(std::uint8_t ch);
    void OnRepeatCount(std::uint8_t ch);

    // The normal state's text: the characters from `pos` on that it would put one by one,
    // put a row's worth at a time; returns where the first other byte stands, or `size`.
    std::size_t PutText(const std::uint8_t* bytes, std::size_t pos, std::size_t size);

    // Writes one character at the cursor (or obeys CR, LF, BS) and advances, wrapping at
    // column 80 and scrolling the window past its last row.
    void PutCell(std::uint8_t ch);
    // The cursor one row down, scrolling the window when it passes its last row.
    void LineFeed();
    // `count` copies of a character above 13, as as many PutCell calls would write them.
    void Repeat(std::uint8_t ch, int count);

    // The ANSI finals, each over the sequence's parameters.
    void SetColours();
    void SetCursorPosition(std::int32_t newRow, std::int32_t newCol);
    void CursorUp(std::int32_t n);
    void CursorDown(std::int32_t n);
    void CursorRight(std::int32_t n);
    void CursorLeft(std::int32_t n);
    void SaveCursor();
    void RestoreCursor();
    void ClearWindow();
    void ClearToEndOfLine();

    // The AVATAR commands of one byte; the area commands, once all their parameter bytes
    // have arrived.
    void ActOnOneByteAvatarCode(std::uint8_t code);
    void ScrollArea(bool up);
    void ClearArea();
    void FillAreaCommand();
    void DeleteCharacter();

    // Scroll (or, with lines 0, clear) a 0-based rectangle in the current attribute; never
    // below the text window, and limited to the screen whatever the numbers.
    void Scroll(int left, int upper, int right, int lower, int lines, bool up);

    // Writes ch across the 0-based rectangle in the current attribute; the cursor stays.
    void FillArea(int left, int upper, int right, int lower, std::uint8_t ch);

    // The window's last row, 1-based, kept on the screen whatever windowLastRow holds.
    int WindowLastRow() const;

    TextScreen& screen;
    State state = State::Normal;

    SequenceParameters sequence;

    std::array<std::int16_t, 5> params{};
    std::size_t paramCount = 0;
    std::uint8_t repeatChar = 0;

    std::int16_t savedRow = 0;  // 0: nothing saved
    std::int16_t savedCol = 0;

    // Colours as the last colour sequence left them (fg bit 3 bright, bg bit 3 blink); an
    // AVATAR attribute does not change them, so the next colour sequence rebuilds from these.
    std::uint8_t sgrFg = 0;
    std::uint8_t sgrBg = 0;
};

}  // namespace zel
