// The output path: the exact bytes and number of sends of each operation, whether it refreshes
// the status time, the two forms of the clear screen, and local mode.
#include "doorlayer/output.h"
#include "doorlayer/plainoutput.h"

#include "doorlayer/input.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "tests/doorlayer_fixture.h"

namespace zel::test {
namespace {

// The two helpers work as a pair: a test overwrites the time field, runs one operation and asks
// whether the minutes are back. The marker is nine characters long, just as wide as columns 72 to
// 80, so no old cell remains to be mistaken for a refresh.
class OutputTest : public DoorLayerTest {
protected:
    // Marks the time field so that a test can see whether it was written again.
    void MarkTimeField() { VideoWrite(*door, "#########", 25, 72, 27); }
    bool TimeFieldRefreshed() { return Cols(25, 72, 80) == " 180 min."; }
};

// Each element of sends is one separate send, so the way the bytes are split is tested too:
// NewLines 4 must give four strings of two bytes, not one of eight.
struct OutputCase {
    const char* name;
    std::function<void(Door&)> action;
    std::vector<std::string> sends;
    bool refreshes;
};

TEST_F(OutputTest, EachOperationSendsExactlyItsBytes) {
    // Seven bytes erase one character: four backspaces with three blanks between them. The cursor
    // goes back four and forward three, so it ends one column to the left, on a blanked cell.
    const std::string erase = "\x08\x20\x08\x20\x08\x20\x08";
    // The length 6 is needed because the first literal begins with a zero byte, at which a plain
    // string constructor would stop and give an empty string.
    const std::vector<OutputCase> cases = {
        {"Print passes every byte on", [](Door& d) { Print(d, std::string("\0\xff\x1b[1m", 6)); },
         {std::string("\0\xff\x1b[1m", 6)}, true},
        {"PrintLine of three characters", [](Door& d) { PrintLine(d, "abc"); }, {"abc\r\n"}, true},
        {"NewLines 0", [](Door& d) { NewLines(d, 0); }, {}, false},
        {"NewLines -1", [](Door& d) { NewLines(d, -1); }, {}, false},
        {"NewLines 4", [](Door& d) { NewLines(d, 4); }, {"\r\n", "\r\n", "\r\n", "\r\n"}, true},
        {"EraseChars 1", [](Door& d) { EraseChars(d, 1); }, {erase}, true},
        {"EraseChars 3", [](Door& d) { EraseChars(d, 3); }, {erase, erase, erase}, true},
        {"EraseChars -2", [](Door& d) { EraseChars(d, -2); }, {}, false},
        {"PrintNoRefresh", [](Door& d) { PrintNoRefresh(d, "x"); }, {"x"}, false},
        {"SendToCaller", [](Door& d) { SendToCaller(d, "y"); }, {"y"}, false},
        {"BeepCaller", [](Door& d) { BeepCaller(d); }, {"\a"}, false},
    };
    Start();
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One door serves all the cases, so both the marker and the record of sends must be
        // renewed before each action. Otherwise a refresh or a send from the case before would
        // count for this one.
        MarkTimeField();
        Forget();
        c.action(*door);
        EXPECT_EQ(Sends(), c.sends);
        EXPECT_EQ(TimeFieldRefreshed(), c.refreshes);
    }
}

TEST_F(OutputTest, TextReachesTheLinkBeforeTheLocalScreenAndThePainter) {
    Start();
    // Starting the door may paint as well, so the count is taken afterwards and only compared with
    // itself.
    const int paints = tp.console.paints;
    Print(*door, "Hello");
    ASSERT_EQ(watching.events.size(), 1u);
    // The event holds the first row as it was at the moment of the send. Blanks there prove that
    // the link got the text before the screen did.
    EXPECT_EQ(watching.events[0].firstRow.substr(0, 5), "     ");
    EXPECT_EQ(Cols(1, 1, 5), "Hello");
    EXPECT_GT(tp.console.paints, paints);
}

TEST_F(OutputTest, SendToCallerAndBeepDrawNothingLocally) {
    Start();
    SendToCaller(*door, "Hidden");
    BeepCaller(*door);
    EXPECT_EQ(Cols(1, 1, 6), "      ");
    EXPECT_EQ(Screen().CursorRow(), 0);
    EXPECT_EQ(Screen().CursorCol(), 0);
}

struct ClearCase {
    const char* graphics;
    std::string clear;
};

TEST_F(OutputTest, OnlyColourFlagOneGetsTheAnsiClearTheRestAFormFeed) {
    const std::vector<ClearCase> cases = {
        {"1", "\x1b[0m\x1b[2J\x1b[H"}, {"0", "\f"}, {"2", "\f"}, {"", "\f"}};
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.graphics);
        // Each case needs a new platform and door, because the colour flag goes into the texts and
        // the door's start.
        TestPlatform fresh;
        Door d(fresh.platform);
        caller.graphics = c.graphics;
        const DoorText texts = BuildDoorText(DoorColor::ForGraphics(caller.graphics), caller);
        DoorInit(d, texts, config, 0, 0, 0);
        EXPECT_EQ(fresh.links.link->TakeSent(), c.clear) << "the door's first output";
        ClearScreen(d);
        // Only one clear is expected here, so the first TakeSent must also have emptied the
        // record.
        EXPECT_EQ(fresh.links.link->TakeSent(), c.clear);
    }
}

TEST_F(OutputTest, ClearScreenRedrawsTheStatusRowWithAnEmptyTimeField) {
    Start();
    Print(*door, "text");
    ASSERT_EQ(Cols(25, 72, 80), " 180 min.");
    ClearScreen(*door);
    std::string expected = StatusRowWith("Jane Doe", 2);
    expected.replace(41, 9, "2400 Baud");
    EXPECT_EQ(RowText(Screen(), 25), expected);
    EXPECT_EQ(Cols(1, 1, 4), "    ");
    Print(*door, "");
    EXPECT_EQ(Cols(25, 72, 80), " 180 min.");
}

TEST_F(OutputTest, LocalModeRefreshesAndDrawsButTouchesNoLink) {
    UseLocalMode();
    Start();
    VideoWrite(*door, "#########", 25, 72, 27);
    PrintLine(*door, "Local");
    NewLines(*door, 2);
    EraseChars(*door, 1);
    BeepCaller(*door);
    ClearScreen(*door);
    Print(*door, "Hi");
    EXPECT_FALSE(HasLine());
    EXPECT_EQ(tp.links.fossilPort, -1);
    EXPECT_EQ(tp.links.uartPort, -1);
    EXPECT_TRUE(watching.events.empty());
    EXPECT_EQ(Cols(1, 1, 2), "Hi");
    // The clear before "Hi" left this field empty, so the minutes can only come from the last
    // Print.
    EXPECT_EQ(Cols(25, 72, 80), " 180 min.");
}

// While a sysop watches, printed text is on the local screen at every look (the paint offered
// after each print draws it first), and whatever changes the screen afterwards lands on top.
TEST_F(OutputTest, PrintedTextIsOnTheLocalScreenForEveryLookAndUnderEveryLaterChange) {
    struct LookCase {
        const char* name;
        std::function<std::string(Door&, TextScreen&)> look;
        std::string expected;
    };
    // At and Put count rows and columns from 0, but VideoWrite counts from 1: its "Z" at 1, 2
    // lands on the cell At(0, 1).
    auto ch = [](Cell cell) { return std::string(1, static_cast<char>(cell.ch)); };
    const std::vector<LookCase> cases = {
        {"a cell", [&](Door&, TextScreen& s) { return ch(s.At(0, 1)); }, "B"},
        {"all cells", [&](Door&, TextScreen& s) { return ch(s.Cells()[0]); }, "A"},
        {"the cursor", [](Door&, TextScreen& s) { return std::to_string(s.CursorCol()); }, "2"},
        {"a copy", [&](Door&, TextScreen& s) { const TextScreen copy = s; return ch(copy.At(0, 1)); },
         "B"},
        {"a cell stored after",
         [&](Door&, TextScreen& s) {
             s.Put(0, 0, Cell{'X', 7});
             return ch(s.At(0, 0)) + ch(s.At(0, 1));
         },
         "XB"},
        {"a status write after",
         [&](Door& d, TextScreen& s) {
             VideoWrite(d, "Z", 1, 2, 7);
             return ch(s.At(0, 0)) + ch(s.At(0, 1));
         },
         "AZ"},
        {"the door's own drawing after",
         [&](Door& d, TextScreen& s) {
             DrawLocally(d, "C");
             return ch(s.At(0, 1)) + ch(s.At(0, 2));
         },
         "BC"},
        {"a whole clear after",
         [&](Door& d, TextScreen& s) {
             d.local.ClearWholeScreen();
             return ch(s.At(0, 0));
         },
         " "},
    };
    Start();
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        door->local.ClearWholeScreen();
        Print(*door, "A");
        Print(*door, "B");
        // The look must be the first access after the two prints. Any check placed between them
        // would itself bring the text to the screen and hide a missing draw.
        EXPECT_EQ(c.look(*door, tp.screen), c.expected);
    }
}

// While nobody watches, printed text stays held: the screen is a plain value, and no look at
// it (a cell, the cursor, a copy, its count of changes) draws anything, nor does a wait. The
// door draws it when told to, when it writes the screen itself (under what it writes), and
// before a wait once someone watches.
TEST_F(OutputTest, NoLookAtTheScreenDrawsWhatTheDoorOwesIt) {
    struct DrawCase {
        const char* name;
        std::function<void(Door&)> action;
        std::string row;  // the first four columns of row 1 afterwards
    };
    const auto look = [this](Door&) {
        const TextScreen copy = tp.screen;
        EXPECT_EQ(copy.At(0, 0).ch, ' ');
        EXPECT_EQ(tp.screen.Cells()[1].ch, ' ');
        EXPECT_EQ(tp.screen.ReadCellAtCursor().ch, ' ');
    };
    const std::vector<DrawCase> cases = {
        {"looks of every kind", look, "    "},
        {"a wait", [](Door& d) { WaitTicks(d, 1); }, "    "},
        {"DrawOwedText", [](Door& d) { EXPECT_TRUE(DrawOwedText(d)); }, "AB  "},
        {"a status write", [](Door& d) { VideoWrite(d, "Z", 1, 3, 7); }, "ABZ "},
        {"the door's own drawing", [](Door& d) { DrawLocally(d, "C"); }, "ABC "},
        {"a wait watched",
         [this](Door& d) {
             tp.console.watched = true;
             WaitTicks(d, 1);
         },
         "AB  "},
    };
    Start();
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        tp.console.watched = false;
        DrawOwedText(*door);
        door->local.ClearWholeScreen();
        RefreshTime(*door);  // the time field again, before the print
        const std::uint64_t before = tp.screen.Generation();
        Print(*door, "AB");
        EXPECT_EQ(tp.screen.Generation(), before);
        EXPECT_EQ(tp.screen.CursorCol(), 0);
        c.action(*door);
        EXPECT_EQ(RowText(tp.screen, 1).substr(0, 4), c.row);
    }
    EXPECT_FALSE(DrawOwedText(*door));
}

// A screen file that writes over the time field: the field is put right by a refresh once the
// screen has been looked at, and the door that held the text may go before anyone looks.
TEST_F(OutputTest, TheTimeFieldIsPutRightAfterHeldTextOverwroteIt) {
    Start();
    // The text goes to the time field, overwrites its nine cells and returns the cursor to the top
    // left. Print refreshes the time at once, but the held text is drawn later, over it, so the
    // next look finds the marks.
    Print(*door, "\x1b[25;72H#########\x1b[1;1H");
    EXPECT_EQ(Cols(25, 72, 80), "#########");
    Print(*door, "");
    EXPECT_EQ(Cols(25, 72, 80), " 180 min.");

    Print(*door, "Gone");
    // The screen outlives the door, so text still held must not depend on the door's lifetime.
    door.reset();
    EXPECT_EQ(Cols(1, 1, 4), "Gone");
}

}  // namespace
}  // namespace zel::test
