// The local screen interpreter: tables of bytes in and cells, cursor and attribute out. Every
// row runs twice, as one text and one byte per text, and both runs must leave the same screen.
// Also ParseNumber's table, the bound on open sequences, and screendump's whole-screen dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel {
namespace {

// The caller gives everything after the escape byte, bracket included: Esc("[0m") is the four
// bytes ESC, [, 0 and m.
std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// Codes are ints so that values above 127 can be written plainly, and each is appended as one
// byte, so zeros survive: Bytes({22, 8, 0, 0}) is four bytes long, where a C string would end at
// the first zero.
std::string Bytes(std::initializer_list<int> codes) {
    std::string out;
    for (int code : codes) out += static_cast<char>(code);
    return out;
}

// A run of cells that must hold `text`, all in `attr`; 1-based like the interpreter.
struct CellRun {
    int row;
    int col;
    std::string text;
    int attr;  // -1: any
};

// The tables fill these members by position, so a change of order changes the meaning of every
// row. The row and column are where the cursor must end, counted from 1.
struct ScreenCase {
    const char* name;
    std::string in;
    int row;
    int col;
    int attribute;
    std::vector<CellRun> cells;
    // Last and with a default, so that only the cases about a shorter window name it, after their
    // cell list.
    int windowLastRow = 24;
};

// A fresh screen with the door's start-up settings.
struct Interpreter {
    // Must stay declared before local: members are built in this order, and local is constructed
    // from the screen it draws on.
    TextScreen screen;
    LocalScreen local{screen};
};

std::unique_ptr<Interpreter> RunWhole(const ScreenCase& test) {
    auto it = std::make_unique<Interpreter>();
    // Set before any text is shown, because scrolling and clearing both depend on the window's
    // last row.
    it->local.windowLastRow = test.windowLastRow;
    it->local.ShowLocal(test.in);
    return it;
}

// Cuts the input at every possible point, so an open sequence, or an AVATAR command still waiting
// for its bytes, has to be carried over from one ShowLocal call to the next.
std::unique_ptr<Interpreter> RunByteByByte(const ScreenCase& test) {
    auto it = std::make_unique<Interpreter>();
    it->local.windowLastRow = test.windowLastRow;
    // The length is given explicitly because a lone char has no terminator and may itself be zero,
    // as in the repeat count of Bytes({25, 65, 0}).
    for (char ch : test.in) it->local.ShowLocal(std::string_view(&ch, 1));
    return it;
}

// Text below the window: a sequence places the cursor there and the text writes over the row.
std::string BelowWindow(int row, int col, std::string_view text) {
    // Row and column count from 1 and go into the sequence unchanged: (21, 1, "low") gives
    // ESC[21;1Hlow. The cursor is left after the text, so callers place it again before going on.
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + std::string(text);
}

// Position and attribute use EXPECT, so all of them are reported, but the first differing cell
// ends the comparison: one shifted row would otherwise report a failure for nearly every cell. The
// ASSERT leaves only this helper, and ExpectCase then carries on with the table's values.
void ExpectSameScreen(const Interpreter& a, const Interpreter& b, const char* name) {
    EXPECT_EQ(a.local.row, b.local.row) << name;
    EXPECT_EQ(a.local.col, b.local.col) << name;
    EXPECT_EQ(a.local.attribute, b.local.attribute) << name;
    EXPECT_EQ(a.screen.CursorRow(), b.screen.CursorRow()) << name;
    EXPECT_EQ(a.screen.CursorCol(), b.screen.CursorCol()) << name;
    for (int r = 0; r < TextScreen::kRows; ++r) {
        for (int c = 0; c < TextScreen::kCols; ++c) {
            ASSERT_EQ(a.screen.At(r, c), b.screen.At(r, c))
                << name << ": split run differs at row " << r + 1 << ", col " << c + 1;
        }
    }
}

// Only the whole run is held against the expected values. The split run is covered by having to
// equal it, so a failure in both checks points to the splitting and a failure in the second alone
// to the interpretation.
void ExpectCase(const ScreenCase& test) {
    const auto whole = RunWhole(test);
    const auto split = RunByteByByte(test);
    ExpectSameScreen(*whole, *split, test.name);

    const LocalScreen& local = whole->local;
    EXPECT_EQ(local.row, test.row) << test.name;
    EXPECT_EQ(local.col, test.col) << test.name;
    EXPECT_EQ(local.attribute, test.attribute) << test.name;
    // TextScreen counts rows and columns from 0 and LocalScreen from 1, hence the subtraction here
    // and in the At calls below.
    EXPECT_EQ(whole->screen.CursorRow(), test.row - 1) << test.name << ": hardware cursor";
    EXPECT_EQ(whole->screen.CursorCol(), test.col - 1) << test.name << ": hardware cursor";
    // Cells that no run names are compared only between the two runs, so a case must list each
    // cell that is expected to stay untouched.
    for (const CellRun& run : test.cells) {
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const int c = run.col + static_cast<int>(i);
            const Cell cell = whole->screen.At(run.row - 1, c - 1);
            // A plain char may be signed, so without the cast a character above 127 would compare
            // as a negative number.
            EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(run.text[i]))
                << test.name << ": character at row " << run.row << ", col " << c;
            // Needed where one run of text spans several colours, as with "ABC" in the
            // delete-character table, whose letters are 0x04, 0x02 and 0x06.
            if (run.attr >= 0) {
                EXPECT_EQ(cell.attr, run.attr)
                    << test.name << ": attribute at row " << run.row << ", col " << c;
            }
        }
    }
}

void ExpectTable(const std::vector<ScreenCase>& table) {
    for (const ScreenCase& test : table) ExpectCase(test);
}

// As wide as the screen, so that a single leftover character or wrong attribute anywhere in the
// row fails the case.
const std::string kBlankRow(80, ' ');

// In the attribute byte the low four bits are the foreground, with 8 for bright, the next three
// the background, and 0x80 is blink. The colour numbers of sequences are ordered differently: 33
// becomes 6 and 44 becomes 1, so 1;33;44 gives 6 + 8 on 1, which is 0x1E.
TEST(LocalScreenColours, SequencesSetTheAttributeFromTheRememberedPair) {
    // Sequences work on a remembered colour pair, not on the current attribute. At the start that
    // pair is black although text is drawn in 7, so a lone ESC[1m gives 0x08, and after ESC[0m it
    // gives 0x0F. An AVATAR attribute leaves the pair alone: after ESC[1;31m and AVATAR 0x20, an
    // empty ESC[m brings back 0x0C.
    ExpectTable({
        {"bold yellow on blue", Esc("[0m") + Esc("[1;33;44m") + "AB", 1, 3, 0x1E,
         {{1, 1, "AB", 0x1E}}},
        {"41 drops the blink of 5", Esc("[0m") + Esc("[5;41m"), 1, 1, 0x47, {}},
        {"5 after 41 keeps the blink", Esc("[0m") + Esc("[41;5m"), 1, 1, 0xC7, {}},
        {"7 is black on grey", Esc("[0m") + Esc("[7m"), 1, 1, 0x70, {}},
        {"7 after bold is still black on grey", Esc("[0m") + Esc("[1m") + Esc("[7m"), 1, 1,
         0x70, {}},
        {"bold as the first sequence starts from black", Esc("[1m"), 1, 1, 0x08, {}},
        {"30 then bold", Esc("[0m") + Esc("[30;1m"), 1, 1, 0x08, {}},
        {"bold then 30", Esc("[0m") + Esc("[1;30m"), 1, 1, 0x08, {}},
        {"2 turns bright off", Esc("[0m") + Esc("[1;36m") + Esc("[2m"), 1, 1, 0x03, {}},
        {"8 is black on black", Esc("[0m") + Esc("[8m"), 1, 1, 0x00, {}},
        {"other numbers are ignored", Esc("[0m") + Esc("[3;99;36;49m"), 1, 1, 0x03, {}},
        {"an empty entry counts as 0", Esc("[1;44m") + Esc("[;31m"), 1, 1, 0x04, {}},
        {"an empty list rebuilds the pair", Esc("[1;31m") + Bytes({22, 1, 0x20}) + Esc("[m"),
         1, 1, 0x0C, {}},
        {"AVATAR attribute replaced by bold", Esc("[0m") + Bytes({22, 1, 0x4E}) + "a" +
                                                  Esc("[1m") + "b",
         1, 3, 0x0F, {{1, 1, "a", 0x4E}, {1, 2, "b", 0x0F}}},
        {"ESC inside an open sequence is collected", Esc("[1") + Esc("[31m"), 1, 1, 0x08, {}},
    });
}

// Positions are limited to rows 1 to 25 and columns 1 to 80, so a sequence can reach the status
// row below the window. A move count of 0 or less counts as one: 4294967295 wraps to -1 in 32 bits
// and moves one column. The count 2147483647 must still stop at row 25, so adding it to the row
// must not overflow.
TEST(LocalScreenCursor, PositionsAndMovesStayOnTheScreen) {
    // In the last case the small h does not end a sequence, so it stays open until the H of
    // "Hello", which sends the cursor home. Only "ello" is drawn, from row 1, column 1, and the
    // cursor ends in column 5.
    ExpectTable({
        {"column beyond 80", Esc("[10;90H"), 10, 80, 7, {}},
        {"row and column 0", Esc("[5;5H") + Esc("[0;0H"), 1, 1, 7, {}},
        {"no parameters go home", Esc("[5;5H") + Esc("[H"), 1, 1, 7, {}},
        {"f without a column", Esc("[12f"), 12, 1, 7, {}},
        {"row beyond 25", Esc("[99;3H"), 25, 3, 7, {}},
        {"down past the last row", Esc("[20;1H") + Esc("[30B"), 25, 1, 7, {}},
        {"up with no count moves one", Esc("[5;5H") + Esc("[A"), 4, 5, 7, {}},
        {"up past the top", Esc("[5;5H") + Esc("[9A"), 1, 5, 7, {}},
        {"right past column 80", Esc("[5;75H") + Esc("[10C"), 5, 80, 7, {}},
        {"left with 0 moves one", Esc("[5;5H") + Esc("[0D"), 5, 4, 7, {}},
        {"left past column 1", Esc("[5;5H") + Esc("[9D"), 5, 1, 7, {}},
        {"the largest count", Esc("[2147483647B"), 25, 1, 7, {}},
        {"a count that wraps negative moves one", Esc("[4294967295C"), 1, 2, 7, {}},
        {"save and restore", Esc("[5;7H") + Esc("[s") + Esc("[1;1H") + Esc("[u"), 5, 7, 7,
         {}},
        {"restore with nothing saved", Esc("[5;7H") + Esc("[u"), 5, 7, 7, {}},
        {"unsupported sequence swallows text up to H", Esc("[3;3H") + Esc("[?7hHello"), 1, 5,
         7, {{1, 1, "ello", 7}, {3, 3, " ", 7}}},
    });
}

// Wrapping happens as soon as column 80 is written, not with the next character: 80 characters on
// row 24 scroll at once and leave the cursor at row 24, column 1. A bare line feed keeps the
// column, and a backspace only moves, so "AB\b\bC" leaves "CB".
TEST(LocalScreenText, ControlCodesWrapAndScroll) {
    // Leaves the cursor on row 25, so the cases that use it place the cursor again before they
    // draw.
    const std::string status = Esc("[25;1H") + "S";  // a mark on the status row
    // Row 25 lies below the window: text there is written in place, but a line end or a wrap from
    // column 80 scrolls the window and puts the cursor on row 24. The cases ending in 20 set a
    // shorter window, where row 21 has to survive scrolls and clears just as row 25 does.
    ExpectTable({
        {"CR LF", "AB\r\nC", 2, 2, 7, {{1, 1, "AB", 7}, {2, 1, "C", 7}}},
        {"BEL and TAB draw nothing", "A\x07\tB", 1, 3, 7, {{1, 1, "AB ", 7}}},
        {"BS in column 1 stays", "\b", 1, 1, 7, {}},
        {"BS overwrites", "AB\b\bC\b\b", 1, 1, 7, {{1, 1, "CB", 7}}},
        {"the 81st position wraps", Esc("[3;79H") + "ABC", 4, 2, 7,
         {{3, 79, "AB", 7}, {4, 1, "C", 7}}},
        {"80th character of row 24 scrolls", status + Esc("[1;1H") + "Top" + Esc("[24;1H") +
                                                 std::string(80, 'x'),
         24, 1, 7,
         {{1, 1, "   ", 7}, {23, 1, std::string(80, 'x'), 7}, {24, 1, kBlankRow, 7},
          {25, 1, "S", 7}}},
        {"LF on row 24 scrolls and keeps the column",
         status + Esc("[2;1H") + "Top" + Esc("[24;7H") + "AB\n", 24, 9, 7,
         {{1, 1, "Top", 7}, {23, 7, "AB", 7}, {24, 1, kBlankRow, 7}, {25, 1, "S", 7}}},
        {"the scroll adds a line in the current attribute",
         Esc("[24;1H") + Esc("[0;44m") + "\n", 24, 1, 0x17, {{24, 1, kBlankRow, 0x17}}},
        {"text on row 25 writes over the status row without scrolling",
         Esc("[2;1H") + "Top" + Esc("[25;1H") + "AB", 25, 3, 7,
         {{2, 1, "Top", 7}, {25, 1, "AB", 7}}},
        {"a line end on row 25 scrolls the window",
         Esc("[2;1H") + "Top" + Esc("[25;1H") + "AB\r\n", 24, 1, 7,
         {{1, 1, "Top", 7}, {2, 1, "   ", 7}, {25, 1, "AB", 7}}},
        {"wrap from column 80 of row 25", Esc("[25;80H") + "X", 24, 1, 7,
         {{25, 80, "X", 7}, {24, 1, kBlankRow, 7}}},
        {"a shorter window scrolls above its last row",
         BelowWindow(21, 1, "low") + Esc("[1;1H") + "Top" + Esc("[20;1H") + "\n", 20, 1, 7,
         {{1, 1, "   ", 7}, {19, 1, kBlankRow, 7}, {20, 1, kBlankRow, 7}, {21, 1, "low", 7}},
         20},
        {"text below a shorter window writes there", Esc("[2;1H") + "Top" + Esc("[22;1H") + "ab",
         22, 3, 7, {{2, 1, "Top", 7}, {22, 1, "ab", 7}}, 20},
        {"a shorter window clears down to its last row",
         BelowWindow(21, 1, "low") + Esc("[20;1H") + "up" + Esc("[2J"), 1, 1, 7,
         {{20, 1, "  ", 7}, {21, 1, "low", 7}}, 20},
    });
}

// Blanks take the current attribute. ESC[1;44m without a reset before it is bright black on blue,
// hence 0x18. Clearing the window with J or a form feed also sends the cursor home, while K leaves
// it where it was.
TEST(LocalScreenClear, ClearsStopAtTheStatusRow) {
    // Checked as "S " in attribute 7 after a clear, so a clear that coloured the status row would
    // show in the blank beside the mark.
    const std::string status = Esc("[25;1H") + "S";
    ExpectTable({
        {"ESC[2J clears the window in the current attribute",
         status + Esc("[5;5H") + "x" + Esc("[1;44m") + Esc("[2J"), 1, 1, 0x18,
         {{1, 1, kBlankRow, 0x18}, {5, 1, kBlankRow, 0x18}, {24, 1, kBlankRow, 0x18},
          {25, 1, "S ", 7}}},
        {"any parameter of J clears", Esc("[5;5H") + "x" + Esc("[1J"), 1, 1, 7,
         {{5, 5, " ", 7}}},
        {"FF clears the window", status + Esc("[5;5H") + "x" + Esc("[1;44m") + "\f", 1, 1,
         0x18, {{5, 1, kBlankRow, 0x18}, {24, 1, kBlankRow, 0x18}, {25, 1, "S ", 7}}},
        {"K clears from the cursor", "ABCDEF" + Esc("[1;3H") + Esc("[1;44m") + Esc("[K"), 1,
         3, 0x18, {{1, 1, "AB", 7}, {1, 3, std::string(78, ' '), 0x18}}},
        {"K on the status row clears nothing",
         Esc("[25;5H") + "Z" + Esc("[25;1H") + Esc("[1;44m") + Esc("[K"), 25, 1, 0x18,
         {{25, 5, "Z", 7}}},
        {"a sequence split after ESC", "AB\x1b" "[2J", 1, 1, 7, {{1, 1, "  ", 7}}},
    });
}

// The byte-by-byte runs never have text and the escape byte in one call. Here ordinary characters
// are drawn first and the same text ends in the middle of a sequence.
TEST(LocalScreenClear, TextEndingAfterEscFinishesWithTheNextText) {
    Interpreter it;
    it.local.ShowLocal("Hello\x1b");
    it.local.ShowLocal("[2J");
    EXPECT_EQ(it.screen.At(0, 0), (Cell{' ', 7}));
    EXPECT_EQ(it.local.row, 1);
    EXPECT_EQ(it.local.col, 1);
}

// The shell's part sets the cursor directly; one it left past the last column must not stall
// the text: the first character goes nowhere and wraps, the rest is drawn on the next row.
TEST(LocalScreenText, TextAfterACursorPastTheLastColumnWrapsToTheNextRow) {
    Interpreter it;
    it.local.col = 81;
    it.local.ShowLocal("abc");
    EXPECT_EQ(it.local.row, 2);
    EXPECT_EQ(it.local.col, 3);
    EXPECT_EQ(it.screen.At(1, 0), (Cell{'b', 7}));
    EXPECT_EQ(it.screen.At(1, 1), (Cell{'c', 7}));
    EXPECT_EQ(it.screen.At(0, 79), (Cell{' ', 7}));
}

// Byte 22 leads a command and its parameters, 25 a character and a count. Position bytes lose
// their top bit before the limits apply: 0x85 is 5 and 0x8A is 10, while 127 is cut to 25 and 80.
// A repeated control code acts each time, so 8 twice is two backspaces, but a repeated 27 is drawn
// and opens no sequence. Unknown commands take no parameters, so the next byte is ordinary text.
TEST(LocalScreenAvatar, CommandsMoveColourAndRepeat) {
    ExpectTable({
        {"position", Bytes({22, 8, 5, 10}), 5, 10, 7, {}},
        {"position 0 goes to row and column 1", Esc("[5;5H") + Bytes({22, 8, 0, 0}), 1, 1, 7,
         {}},
        {"position beyond the screen", Bytes({22, 8, 127, 127}), 25, 80, 7, {}},
        {"position takes seven bits", Bytes({22, 8, 0x85, 0x8A}), 5, 10, 7, {}},
        {"repeat", Bytes({25, 65, 3}), 1, 4, 7, {{1, 1, "AAA ", 7}}},
        {"repeat 0 writes nothing", Bytes({25, 65, 0}) + "B", 1, 2, 7, {{1, 1, "B ", 7}}},
        {"repeat wraps", Esc("[1;79H") + Bytes({25, 'x', 4}), 2, 3, 7,
         {{1, 79, "xx", 7}, {2, 1, "xx", 7}}},
        {"repeat of a control code", "AB" + Bytes({25, 8, 2}) + "C", 1, 2, 7,
         {{1, 1, "CB", 7}}},
        {"repeated ESC is drawn", Bytes({25, 27, 2}), 1, 3, 7, {{1, 1, "\x1b\x1b", 7}}},
        {"set attribute", Bytes({22, 1, 0x4E}) + "A", 1, 2, 0x4E, {{1, 1, "A", 0x4E}}},
        {"blink on", Esc("[0m") + Bytes({22, 2}), 1, 1, 0x87, {}},
        {"up", Esc("[5;5H") + Bytes({22, 3}), 4, 5, 7, {}},
        {"down", Esc("[5;5H") + Bytes({22, 4}), 6, 5, 7, {}},
        {"left", Esc("[5;5H") + Bytes({22, 5}), 5, 4, 7, {}},
        {"right", Esc("[5;5H") + Bytes({22, 6}), 5, 6, 7, {}},
        {"moves stop at the edges", Bytes({22, 3, 22, 5}) + Esc("[25;80H") + Bytes({22, 4, 22, 6}),
         25, 80, 7, {}},
        {"clear to end of line", "ABCDEF" + Esc("[1;3H") + Esc("[1;44m") + Bytes({22, 7}), 1,
         3, 0x18, {{1, 1, "AB", 7}, {1, 3, std::string(78, ' '), 0x18}}},
        {"9 is ignored", Bytes({22, 9}) + "A", 1, 2, 7, {{1, 1, "A", 7}}},
        {"ESC as a command is ignored", Bytes({22, 27}) + "A", 1, 2, 7, {{1, 1, "A", 7}}},
        {"a second 22 is an ignored command", Bytes({22, 22}) + "A", 1, 2, 7,
         {{1, 1, "A", 7}}},
    });
}

// Clear takes attribute, rows and columns from the cursor; fill has the character after the
// attribute. Both leave the cursor in place and make their attribute current, even for an area of
// 0 rows. Scroll takes lines, upper, left, lower and right, and uses the current attribute for its
// blanks.
TEST(LocalScreenAvatar, AreaCommands) {
    // Ten characters reach past both sides of the areas used: five columns from column 4 cover 4
    // to 8, so columns 1 to 3 and 9 to 10 must still hold x.
    const std::string rows34 = Esc("[3;1H") + "xxxxxxxxxx" + Esc("[4;1H") + "xxxxxxxxxx";
    // Each row has its own digit, so a moved row can be recognised. The scrolls cover rows 2 to 4
    // and columns 1 to 2; column 3 and row 5 must stay. One line up turns 111, 222, 333 into
    // "221", "332" and "  3".
    const std::string column1to3 = Esc("[2;1H") + "111" + Esc("[3;1H") + "222" +
                                   Esc("[4;1H") + "333" + Esc("[5;1H") + "444";
    ExpectTable({
        {"clear area", rows34 + Esc("[3;4H") + Bytes({22, 12, 31, 2, 5}), 3, 4, 31,
         {{3, 1, "xxx", 7}, {3, 4, "     ", 31}, {3, 9, "xx", 7},
          {4, 1, "xxx", 7}, {4, 4, "     ", 31}, {4, 9, "xx", 7}, {5, 4, " ", 7}}},
        {"clear area of 0 rows clears nothing", rows34 + Esc("[3;4H") + Bytes({22, 12, 31, 0, 5}),
         3, 4, 31, {{3, 1, "xxxxxxxxxx", 7}}},
        {"fill area", rows34 + Esc("[3;4H") + Bytes({22, 13, 0x2E, '#', 2, 3}), 3, 4, 0x2E,
         {{3, 1, "xxx", 7}, {3, 4, "###", 0x2E}, {3, 7, "xxxx", 7},
          {4, 4, "###", 0x2E}, {4, 7, "x", 7}, {5, 4, " ", 7}}},
        {"scroll area up", column1to3 + Bytes({22, 10, 1, 2, 1, 4, 2}), 5, 4, 7,
         {{2, 1, "221", 7}, {3, 1, "332", 7}, {4, 1, "  3", 7}, {5, 1, "444", 7}}},
        {"scroll area down", column1to3 + Bytes({22, 11, 1, 2, 1, 4, 2}), 5, 4, 7,
         {{2, 1, "  1", 7}, {3, 1, "112", 7}, {4, 1, "223", 7}, {5, 1, "444", 7}}},
        {"scroll area by its height less one", column1to3 + Bytes({22, 10, 2, 2, 1, 4, 2}), 5,
         4, 7, {{2, 1, "331", 7}, {3, 1, "  2", 7}, {4, 1, "  3", 7}}},
        {"scroll area by more lines clears it", column1to3 + Bytes({22, 10, 5, 2, 1, 4, 2}), 5,
         4, 7, {{2, 1, "  1", 7}, {3, 1, "  2", 7}, {4, 1, "  3", 7}, {5, 1, "444", 7}}},
        {"scroll area clears in the current attribute",
         column1to3 + Esc("[0;44m") + Bytes({22, 10, 1, 2, 1, 4, 2}), 5, 4, 0x17,
         {{4, 1, "  ", 0x17}}},
        {"scroll area never reaches the status row",
         Esc("[25;1H") + "S" + Esc("[2;1H") + "Top" + Bytes({22, 10, 1, 1, 1, 25, 80}), 2, 4,
         7, {{1, 1, "Top", 7}, {2, 1, "   ", 7}, {25, 1, "S", 7}}},
    });
}

// Deleting at column 2 pulls C into column 2 and Z from column 80 to 79, and the blank in column
// 80 keeps Z's 0x16. In column 80 itself no cell is read, so the blank takes the current attribute
// instead.
TEST(LocalScreenAvatar, DeleteCharacterShiftsTheRowLeft) {
    // Writing Z in column 80 wraps the cursor to row 3, so the cases must move back to row 2
    // before deleting.
    const std::string row2 = Esc("[2;1H") + Esc("[0;31m") + "A" + Esc("[32m") + "B" +
                             Esc("[33m") + "C" + Esc("[2;80H") + Esc("[44m") + "Z";
    ExpectTable({
        {"cells keep their attributes, column 80 blank in the last one read",
         row2 + Esc("[0m") + Esc("[2;2H") + Bytes({22, 14}), 2, 2, 7,
         {{2, 1, "A", 0x04}, {2, 2, "C", 0x06}, {2, 3, " ", 7}, {2, 79, "Z", 0x16},
          {2, 80, " ", 0x16}}},
        {"in column 80 the blank takes the current attribute",
         row2 + Esc("[2;80H") + Esc("[1;42m") + Bytes({22, 14}), 2, 80, 0x2E,
         {{2, 1, "ABC", -1}, {2, 80, " ", 0x2E}}},
        {"on the window's last row nothing scrolls",
         Esc("[23;1H") + "up" + Esc("[24;1H") + "AB" + Esc("[24;1H") + Bytes({22, 14}), 24, 1,
         7, {{23, 1, "up", 7}, {24, 1, "B ", 7}}},
    });
}

// Numbers from outside the screen: every rectangle is limited to the screen and the window.
TEST(LocalScreenAvatar, HostileParametersStayOnTheScreenAndOffTheStatusRow) {
    // Eleven characters fill columns 70 to 80 exactly. The last one wraps from row 25 and scrolls
    // the window, so this has to come before anything else a case draws.
    const std::string status = BelowWindow(25, 70, "SSSSSSSSSSS");
    // Areas are cut, not refused: 255 by 255 from row 20, column 70 becomes 5 rows of 11 cells. An
    // area starting on row 25 has no rows left, yet its attribute still becomes current. In the
    // last case 27, 22 and 25 are parameters, meaning attribute 0x1B, 22 rows and 25 columns, and
    // must not open a sequence or command of their own.
    ExpectTable({
        {"clear area of 255 by 255", status + Esc("[20;70H") + Bytes({22, 12, 0x1F, 255, 255}),
         20, 70, 0x1F,
         {{20, 69, " ", 7}, {20, 70, std::string(11, ' '), 0x1F},
          {24, 70, std::string(11, ' '), 0x1F}, {21, 1, " ", 7}, {25, 70, "SSSSSSSSSSS", 7}}},
        {"fill area of 255 by 255 does not spill into the next row",
         status + Esc("[23;78H") + Bytes({22, 13, 0x1F, '#', 255, 255}), 23, 78, 0x1F,
         {{23, 77, " ", 7}, {23, 78, "###", 0x1F}, {24, 78, "###", 0x1F}, {24, 1, " ", 7},
          {25, 70, "SSSSSSSSSSS", 7}}},
        {"fill area from the status row fills nothing",
         status + Esc("[25;70H") + Bytes({22, 13, 0x1F, '#', 1, 5}), 25, 70, 0x1F,
         {{25, 70, "SSSSSSSSSSS", 7}, {24, 70, "     ", 7}}},
        {"fill area of 0 columns fills nothing", Bytes({22, 13, 0x1F, '#', 3, 0}), 1, 1, 0x1F,
         {{1, 1, "  ", 7}}},
        {"scroll area from row 0 to row 255 clears the window only",
         status + Esc("[3;3H") + "x" + Bytes({22, 10, 255, 0, 0, 255, 255}), 3, 4, 7,
         {{3, 3, " ", 7}, {25, 70, "SSSSSSSSSSS", 7}}},
        {"scroll area with all parameters 0 does nothing",
         "x" + Bytes({22, 11, 0, 0, 0, 0, 0}), 1, 2, 7, {{1, 1, "x", 7}}},
        {"scroll area with upper below lower does nothing",
         "x" + Bytes({22, 10, 1, 9, 1, 2, 80}), 1, 2, 7, {{1, 1, "x", 7}}},
        {"scroll area left of column 1 to beyond 80",
         Esc("[2;1H") + "ab" + Bytes({22, 11, 1, 1, 0, 2, 200}), 2, 3, 7,
         {{1, 1, "  ", 7}, {2, 1, "  ", 7}}},
        {"parameter bytes that look like lead-ins",
         "x" + Bytes({22, 12, 27, 22, 25}) + "y", 1, 3, 27,
         {{1, 1, "x", 7}, {1, 2, "y", 27}, {1, 3, " ", 27}}},
    });
}

TEST(LocalScreenSequence, OpenSequenceKeepsItsFirst256Characters) {
    // The bracket counts towards the bound and the escape byte does not: 1 + 251 + 4 = 256. One
    // more separator pushes out the last 4, so 44 is read as 4, which is ignored, and the
    // background stays black: 0x0F instead of 0x1F.
    const std::string first256 = "[" + std::string(251, ';') + "1;44";
    const std::string first257 = "[" + std::string(252, ';') + "1;44";
    // Ties the strings above to the constant, so a changed bound stops the test here and not with
    // puzzling attributes.
    ASSERT_EQ(first256.size(), LocalScreen::kMaxSequence);
    ExpectTable({
        {"a sequence of 256 characters acts whole", Esc(first256) + "m", 1, 1, 0x1F, {}},
        {"the 257th character is dropped", Esc(first257) + "m", 1, 1, 0x0F, {}},
    });
}

TEST(LocalScreenSequence, TenMegabytesWithoutAFinalThenAFinalStillActs) {
    Interpreter it;
    it.local.ShowLocal(Esc("[5;5H") + "x" + "\x1b");
    // A small x does not end a sequence, so each chunk is swallowed whole.
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 10; ++i) it.local.ShowLocal(chunk);
    EXPECT_EQ(it.screen.At(4, 4).ch, 'x') << "nothing was drawn while the sequence was open";
    EXPECT_EQ(it.local.row, 5);
    // Clears although nearly all that came before was dropped: the bound limits what is kept, not
    // the search for the final character.
    it.local.ShowLocal("J");
    EXPECT_EQ(it.screen.At(4, 4).ch, ' ');
    EXPECT_EQ(it.local.row, 1);
    EXPECT_EQ(it.local.col, 1);
    // A would move the cursor up if a sequence were still open, so seeing it drawn shows that J
    // closed it.
    it.local.ShowLocal("A");
    EXPECT_EQ(it.screen.At(0, 0).ch, 'A') << "back in the normal state";
}

// The parameters read as a sequence's bytes arrive give each piece the number ParseNumber reads
// from that piece's start to the end of the sequence: signs, blanks, hexadecimal pieces that
// run on through later pieces, empty pieces, and the 256-byte bound; fed whole and a byte at a
// time. (No H or f inside: either ends the sequence.)
TEST(SequenceParameters, EachPieceReadsAsParseNumberReadsItFromItsStart) {
    const std::string kinds[] = {
        "",
        "0;1;33;44",
        ";;5;",
        "12 3;-4;- 5;--6",
        "  7;  ;x9;1x",
        "&h1;5",
        "&h1E;&hee;3",
        "&;&h;&",
        "&x",
        "-2147483648;4294967297;99999999999",
        "?7h",
        "1;&h" + std::string(300, 'F'),
        std::string(251, ';') + "1;44",
        std::string(252, ';') + "1;44",
        std::string(400, '9'),
    };
    for (const std::string& params : kinds) {
        // The expected values are cut by the same bound as the reader, with the bracket as its
        // first byte, so at most kMaxBytes - 1 characters of parameters count.
        const std::string sequence = ("[" + params).substr(0, SequenceParameters::kMaxBytes);
        const std::string counted = sequence.substr(1);
        std::vector<std::int32_t> expected;
        // A separator at the very end starts no further piece: ";;5;" gives 0, 0 and 5, and an
        // empty list gives no piece at all.
        for (std::size_t pos = 0; pos < counted.size();) {
            // Passes everything to the end and not just the piece, because after "&h" the
            // remaining characters all count as digits, later separators included.
            expected.push_back(ParseNumber(std::string_view(counted).substr(pos)));
            const std::size_t next = counted.find(';', pos);
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        const bool separated = counted.find(';') != std::string::npos;
        for (bool byByte : {false, true}) {
            SequenceParameters read;
            // Start comes once, before the bracket is fed; the escape byte is not part of what the
            // reader sees.
            read.Start();
            // Holds the full parameters, not the cut ones, so the reader has to apply the bound
            // itself.
            const std::string all = "[" + params + "m";
            const auto* text = reinterpret_cast<const std::uint8_t*>(all.data());
            if (byByte) {
                // Stops before the m, so the numbers must already be right while the sequence is
                // still open.
                for (std::size_t i = 0; i + 1 < all.size(); ++i) read.FeedUntilFinal(text, i, i + 1);
            } else {
                // The result is the index of the final character, here the last byte.
                EXPECT_EQ(read.FeedUntilFinal(text, 0, all.size()), all.size() - 1) << params;
            }
            const std::string name = test::Printable(params.substr(0, 40)) + (byByte ? " byte by byte" : "");
            ASSERT_EQ(read.Count(), expected.size()) << name;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(read.Number(i), expected[i]) << name << ", piece " << i;
            }
            // Asking past the last piece gives 0, the same as an empty piece.
            EXPECT_EQ(read.Number(expected.size()), 0) << name;
            EXPECT_EQ(read.HasSeparator(), separated) << name;
        }
    }
}

// Leading blanks are skipped, reading stops at the first character that is no digit, and values
// wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, &HFFFFFFFF gives -1. In &H1G the G counts
// as 16, so 1 * 16 + 16 = 32.
TEST(ParseNumber, ReadsTheNumberAtTheStart) {
    const struct {
        const char* text;
        std::int32_t value;
    } table[] = {
        {" 12", 12},          {"1;33", 1},         {";5", 0},
        {"-3", -3},           {"&H1F", 31},        {"&hff", 255},
        {"&H1f", 31},         {"", 0},             {"-", 0},
        {"   ", 0},           {"abc", 0},          {"007x", 7},
        {"  -12;3", -12},     {"4294967297", 1},   {"-2147483648", INT32_MIN},
        {"&H", 0},            {"&", 0},            {"&HFFFFFFFF", -1},
        {"&H1G", 32},  // every remaining character is a digit: G counts 16
    };
    for (const auto& row : table) {
        EXPECT_EQ(ParseNumber(row.text), row.value) << '"' << row.text << '"';
    }
}

// A cell is four hexadecimal digits, character then attribute: 5A1E is Z in 0x1E. Cells not given
// are filled up to column 80 with 2007, a space in attribute 7.
std::string DumpRow(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < 80; ++i) {
        if (i > 0) line += ' ';
        line += i < cells.size() ? cells[i] : "2007";
    }
    return line + "\n";
}

// The command goes through a shell, which is what lets a caller pass redirections among the
// arguments.
std::string RunScreendump(const std::string& arguments) {
    const std::string command = std::string(ZEL_SCREENDUMP_BINARY) + " " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    // A failure is added to the output, so a comparison with the expected dump fails even when the
    // printed cells are right. The number is the raw status from pclose, not the plain exit code.
    return status == 0 ? out : out + "exit status " + std::to_string(status);
}

TEST(Screendump, PrintsTheWholeScreenAndTheCursor) {
    test::ScratchDir scratch;
    // The second line sets attribute 0x4E and repeats character 0xDB three times, so one file
    // exercises both kinds of code and leaves the cursor at row 2, column 4.
    scratch.Write("art.ans", Esc("[2J") + Esc("[1;33;44m") + "ZEL" + Esc("[0m") + "\r\n" +
                                 Bytes({22, 1, 0x4E, 25, 0xDB, 3}));
    std::string golden = DumpRow({"5A1E", "451E", "4C1E"});
    golden += DumpRow({"DB4E", "DB4E", "DB4E"});
    // Runs through row 25, so the row below the window is part of the dump too.
    for (int r = 3; r <= 25; ++r) golden += DumpRow({});
    golden += "cursor 2 4\n";

    const std::string file = (scratch.path() / "art.ans").string();
    EXPECT_EQ(RunScreendump(file), golden);
    // Reading the same bytes from standard input must give the same dump as naming the file.
    EXPECT_EQ(RunScreendump("- < " + file), golden);
    EXPECT_NE(RunScreendump(file + ".missing 2>/dev/null").find("exit status"),
              std::string::npos);
}

}  // namespace
}  // namespace zel
