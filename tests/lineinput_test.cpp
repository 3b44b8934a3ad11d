// The installer's console line input: the answer a typed line gives (blanks, quotes, commas),
// and the input itself over a scripted keyboard: "? ", echo, BS editing, Enter, the longest
// answer, and "Redo from start" with the question asked again below it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/consolekeys.h"
#include "installer/lineinput.h"
#include "installer/pcconsole.h"
#include "tests/support/fakes.h"

namespace zel {
namespace {

using test::AttrAt;
using test::RowText;

TEST(AnswerFromLine, TrimsBlanksDropsEnclosingQuotesRefusesCommasOutsideQuotes) {
    struct Row {
        const char* typed;
        std::optional<std::string> answer;
    };
    const Row rows[] = {
        {"John", "John"},
        {"   John Smith   ", "John Smith"},
        {"", ""},
        {"     ", ""},
        {"\"  John  \"", "  John  "},
        {"   \" John \"   ", " John "},
        {"\"\"", ""},
        {"\"Smith, Jr\"", "Smith, Jr"},
        {"\"Smith, Jr", "Smith, Jr"},  // a quote left open runs to the end of the line
        {"Smith, Jr", std::nullopt},
        {",", std::nullopt},
        {"45,", std::nullopt},
        {"\"a\",b", std::nullopt},
        {"O\"Neil", "O\"Neil"},
        {"say \"hi, there\"", "say \"hi, there\""},
        {"\"a\" b", "\"a\" b"},
        {"9.5", "9.5"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AnswerFromLine(row.typed), row.answer) << '[' << row.typed << ']';
    }
}

class LineInputTest : public ::testing::Test {
protected:
    test::TestPlatform tp;
    PcConsole console{tp.screen};
    ConsoleKeys keys{tp.keyboard, tp.console, tp.timeSlice, tp.endRequests};

    LineInputTest() {
        tp.keyboard.At(tp.clock.ticks + 500, [] { throw std::runtime_error("waited for a key"); });
        console.SetColor(PcColor::lightGrey, PcColor::blue);
        console.SetCursor(7, 25);
    }
    std::string Cells(int row, int col, int count) const {
        return RowText(tp.screen, row).substr(static_cast<std::size_t>(col - 1),
                                              static_cast<std::size_t>(count));
    }
};

TEST_F(LineInputTest, WritesTheQuestionEchoesTheLineAndEndsOnEnter) {
    bool sawPrompt = false;
    tp.keyboard.At(tp.clock.ticks + 1, [&] {
        sawPrompt = Cells(7, 25, 2) == "? " && tp.screen.CursorCol() + 1 == 27;
    });
    tp.keyboard.PressAt(tp.clock.ticks + 2, BiosKey{'J', 0, false});
    tp.keyboard.Type("ohn\r");
    EXPECT_EQ(LineInput(console, keys), "John");
    EXPECT_TRUE(sawPrompt);
    EXPECT_EQ(Cells(7, 25, 7), "? John ");
    for (int col = 25; col <= 30; ++col) EXPECT_EQ(AttrAt(tp.screen, 7, col), 0x17) << col;
    // Enter moved the cursor to the start of the next row.
    EXPECT_EQ(tp.screen.CursorRow() + 1, 8);
    EXPECT_EQ(tp.screen.CursorCol() + 1, 1);
}

TEST_F(LineInputTest, BackspaceErasesTheLastCharacterButNeverTheQuestion) {
    tp.keyboard.Type("\b\x7fJox");
    tp.keyboard.Press(BiosKey{8, 14, false});
    tp.keyboard.Type("hn\x7f\x7f\x7f");
    tp.keyboard.Type("hn\r");
    EXPECT_EQ(LineInput(console, keys), "Jhn");
    EXPECT_EQ(Cells(7, 25, 8), "? Jhn   ");
}

TEST_F(LineInputTest, ExtendedAndControlKeysAreNotTaken) {
    tp.keyboard.PressExtended(72);
    tp.keyboard.PressAlt(35);
    tp.keyboard.Type("A\x1b\tB\x01");
    tp.keyboard.PressExtended(83);
    tp.keyboard.Type("C\r");
    EXPECT_EQ(LineInput(console, keys), "ABC");
    EXPECT_EQ(Cells(7, 25, 6), "? ABC ");
}

TEST_F(LineInputTest, ACommaOutsideQuotesShowsRedoFromStartAndAsksAgain) {
    tp.keyboard.Type("Smith, Jr\r");
    tp.keyboard.Type("  \"Smith, Jr\"  \r");
    EXPECT_EQ(LineInput(console, keys), "Smith, Jr");
    EXPECT_EQ(Cells(7, 25, 11), "? Smith, Jr");
    EXPECT_EQ(RowText(tp.screen, 8).substr(0, 16), "Redo from start ");
    EXPECT_EQ(RowText(tp.screen, 9).substr(0, 18), "?   \"Smith, Jr\"   ");
    EXPECT_EQ(AttrAt(tp.screen, 8, 1), 0x17);
    EXPECT_EQ(tp.screen.CursorRow() + 1, 10);
}

TEST_F(LineInputTest, TakesAtMostTheLongestAnswer) {
    tp.keyboard.Type(std::string(kLongestAnswer + 20, 'x') + "\r");
    EXPECT_EQ(LineInput(console, keys), std::string(kLongestAnswer, 'x'));
}

TEST_F(LineInputTest, EchoAtTheLastCellOfTheScreenScrollsInsteadOfOverrunning) {
    console.SetCursor(25, 78);
    tp.keyboard.Type("abcd\b\b\r");
    EXPECT_EQ(LineInput(console, keys), "ab");
    // "? " filled columns 78 and 79 and "a" column 80; the screen scrolled after "a" and again
    // for Enter.
    EXPECT_EQ(RowText(tp.screen, 23).substr(77), "? a");
    EXPECT_EQ(RowText(tp.screen, 24).substr(0, 3), "b  ");
    EXPECT_EQ(RowText(tp.screen, 25), std::string(80, ' '));
    EXPECT_EQ(tp.screen.CursorRow() + 1, 25);
    EXPECT_EQ(tp.screen.CursorCol() + 1, 1);
}

TEST_F(LineInputTest, IdlesBetweenPollsAndStopsOnAnEndRequest) {
    tp.keyboard.At(tp.clock.ticks + 10, [this] { tp.endRequests.requested = true; });
    EXPECT_THROW(LineInput(console, keys), EndRequested);
    EXPECT_GE(tp.timeSlice.releases, 9);
    EXPECT_EQ(tp.console.paints, tp.timeSlice.releases);
}

}  // namespace
}  // namespace zel
